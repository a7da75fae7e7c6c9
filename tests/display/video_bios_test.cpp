#include "display/video_bios.h"

#include <gtest/gtest.h>

#include "display/input_status.h"
#include "test_pc.h"

namespace vif::test {
namespace {

Registers Call(Machine& m, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  Registers r;
  r.AX = ax;
  r.BX = bx;
  r.CX = cx;
  r.DX = dx;
  m.Intr(0x10, r);
  return r;
}

TEST(VideoBiosSetMode, BlanksHomesShowsCursorAndReloadsPalette) {
  TestPc pc;
  Machine& m = pc.machine;
  pc.console.GoToCell(10, 10);
  pc.console.TextAttribute = 0x4F;
  pc.console.WriteText("text");
  m.cell_memory().Write(20000, 0xAB);  // off the visible page too
  m.Out(0x3C8, 7);
  for (int i = 0; i < 3; ++i) m.Out(0x3C9, 0);
  Call(m, 0x0120, 0, 0x2000);  // hide the cursor
  Call(m, 0x0003);
  EXPECT_EQ(pc.Char(10, 10), ' ');
  EXPECT_EQ(pc.Attr(10, 10), 0x07);
  EXPECT_EQ(m.cell_memory().Read(20000), ' ');
  EXPECT_EQ(m.video_bios().cursor_column(), 0);
  EXPECT_EQ(m.video_bios().cursor_row(), 0);
  EXPECT_TRUE(m.video_bios().cursor_visible());
  EXPECT_EQ(m.dac().entries(), DacPalette::Default());
  EXPECT_EQ(m.video_bios().rows(), 25);
}

TEST(VideoBiosSetMode, BitSevenKeepsTheScreen) {
  TestPc pc;
  pc.console.WriteText("kept");
  Call(pc.machine, 0x0083);
  EXPECT_EQ(pc.RowText(1), "kept");
}

TEST(VideoBiosFont, EightByEightFontGivesFiftyRowsWithSameCellLayout) {
  TestPc pc;
  Call(pc.machine, 0x0003);
  Call(pc.machine, 0x1112, 0x0000);
  EXPECT_EQ(pc.machine.video_bios().rows(), 50);
  EXPECT_EQ(pc.machine.video_bios().font_height(), 8);
  EXPECT_EQ(pc.machine.Snapshot().rows, 50);
  Call(pc.machine, 0x1112, 0x0001);  // only block 0 is provided: nothing changes
  EXPECT_EQ(pc.machine.video_bios().rows(), 50);
}

TEST(VideoBiosCursor, ShapeAndPositionServices) {
  TestPc pc;
  Machine& m = pc.machine;
  Call(m, 0x0100, 0, 0x2000);
  EXPECT_FALSE(m.video_bios().cursor_visible());
  Call(m, 0x0100, 0, 0x0607);
  EXPECT_TRUE(m.video_bios().cursor_visible());
  Call(m, 0x0200, 0, 0, 0x0511);  // row 5, column 17
  const Registers r = Call(m, 0x0300);
  EXPECT_EQ(r.DH(), 5);
  EXPECT_EQ(r.DL(), 17);
  EXPECT_EQ(r.CH(), 6);
  EXPECT_EQ(r.CL(), 7);
  m.cell_memory().Write(5 * 160 + 17 * 2, 'Q');
  m.cell_memory().Write(5 * 160 + 17 * 2 + 1, 0x1E);
  const Registers at = Call(m, 0x0800);
  EXPECT_EQ(at.AL(), 'Q');
  EXPECT_EQ(at.AH(), 0x1E);
  EXPECT_EQ(Call(m, 0x0F00).AL(), 3);
}

TEST(SoftwareInterrupt, StoresAllRegistersBackFlagsIncluded) {
  TestPc pc;
  Registers r;
  r.AX = 0x0120;
  r.BX = 0x1234;
  r.CX = 0x2000;
  r.DX = 0x5678;
  r.BP = 1;
  r.SI = 2;
  r.DI = 3;
  r.DS = 4;
  r.ES = 5;
  r.Flags = 0xFFFF;
  pc.machine.Intr(0x10, r);
  EXPECT_EQ(r.AX, 0x0120);
  EXPECT_EQ(r.BX, 0x1234);
  EXPECT_EQ(r.CX, 0x2000);
  EXPECT_EQ(r.DX, 0x5678);
  EXPECT_EQ(r.ES, 5);
  EXPECT_EQ(r.Flags, 0x0202);
  Registers other = r;
  pc.machine.Intr(0x21, other);  // no handler here
  EXPECT_EQ(other.AX, r.AX);
}

TEST(InputStatus, RetraceBitOnceAFrameForTwoLines) {
  const std::uint64_t frame = InputStatus::kFrameNs;
  const std::uint64_t start = InputStatus::LineStartNs(412);
  const std::uint64_t end = InputStatus::LineStartNs(414);
  EXPECT_NEAR(static_cast<double>(frame), 1e9 / 70.086, 1.0);
  EXPECT_NEAR(static_cast<double>(end - start), 63'500, 200);
  EXPECT_EQ(InputStatus::ValueAt(0) & 8, 0);
  EXPECT_EQ(InputStatus::ValueAt(start - 1) & 8, 0);
  EXPECT_EQ(InputStatus::ValueAt(start) & 8, 8);
  EXPECT_EQ(InputStatus::ValueAt(end - 1) & 8, 8);
  EXPECT_EQ(InputStatus::ValueAt(end) & 8, 0);
  EXPECT_EQ(InputStatus::ValueAt(frame + start) & 8, 8);
  EXPECT_EQ(InputStatus::ValueAt(InputStatus::LineStartNs(400)) & 1, 1);
  EXPECT_EQ(InputStatus::ValueAt(frame) & 1, 0);
  EXPECT_EQ(InputStatus::NextRetraceStart(start), start);
  EXPECT_EQ(InputStatus::NextRetraceStart(start + 1), frame + start);
}

TEST(InputStatusPort, PollingLoopSeesTheRetraceStartAndCostsOneMicrosecondARead) {
  TestPc pc;
  Machine& m = pc.machine;
  const std::uint64_t t0 = pc.host.NowNs();
  m.In(0x3DA);
  EXPECT_EQ(pc.host.NowNs() - t0, 1000u);
  int reads = 1;
  while ((m.In(0x3DA) & 8) == 0) ++reads;
  // The read that saw the bit came at the retrace start, within the read's own microsecond.
  const std::uint64_t start = InputStatus::LineStartNs(412);
  EXPECT_GE(pc.host.NowNs(), start);
  EXPECT_LE(pc.host.NowNs(), start + 1000);
  EXPECT_LT(reads, 10);  // the polling reads waited for the edge rather than spinning
}

TEST(InputStatusPort, ReadAfterOtherWorkIsNotAWait) {
  TestPc pc;
  Machine& m = pc.machine;
  pc.console.PauseMs(1);
  m.In(0x3DA);
  m.Out(0x3C8, 1);  // something in between: the next read is a single look
  const std::uint64_t before = pc.host.NowNs();
  m.In(0x3DA);
  EXPECT_EQ(pc.host.NowNs() - before, 1000u);
}

TEST(VideoBiosCursor, EmulationFitsTheCgaShapeToTheFontHeight) {
  struct Case {
    std::uint8_t start, end;
    int font_height;
    CursorScanLines lines;
  };
  const Case cases[] = {
      {6, 7, 16, {13, 14}},   // the underline of every text mode set
      {6, 7, 14, {11, 12}},   // the EGA's 14-line cell
      {6, 7, 8, {6, 7}},      // 8-line cells take the shape as given
      {7, 7, 16, {14, 14}},   // a one-line underline keeps its height
      {5, 7, 16, {12, 14}},
      {0, 7, 16, {0, 15}},    // full block
      {2, 7, 16, {2, 15}},
      {4, 7, 16, {8, 15}},    // lower half
      {0, 3, 16, {0, 3}},     // at the top of the cell: kept
      {1, 2, 16, {1, 2}},
      {7, 6, 16, {7, 6}},     // end before start: no cursor on a VGA
      {0x20, 7, 16, {0x20, 7}},  // hidden
      {13, 14, 16, {13, 14}},  // past line 7: in the font's own terms, kept
  };
  for (const Case& c : cases)
    EXPECT_EQ(EmulateCursorShape(c.start, c.end, c.font_height), c.lines)
        << int{c.start} << "-" << int{c.end} << " in " << c.font_height << " lines";
}

}  // namespace
}  // namespace vif::test
