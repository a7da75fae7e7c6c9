/*
 * Checks the DAC's colour table in two steps: the default palette is compared directly, then a
 * Machine is driven through ports 0x3C8 (write index), 0x3C7 (read index) and 0x3C9 (colour data).
 * Data passes as red, green, blue, and the index steps on after each blue. Both directions depend
 * on that component count, so the tests also cover what restarts it and what happens at the end of
 * the table.
 */
#include "display/dac_palette.h"

#include <gtest/gtest.h>

#include "test_pc.h"

namespace vif::test {
namespace {

TEST(DacPalette, DefaultTextPaletteHasTheSixteenColoursWhereTheAttributeControllerLooks) {
  const auto& p = DacPalette::Default();
  // colour: expected 6-bit RGB of its entry
  const DacColour expected[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                  {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                  {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  // The palette is indexed by DAC entry, not by colour number, so each colour goes through
  // kColourToDacEntry first.
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(p[kColourToDacEntry[colour]], expected[colour]) << colour;
  EXPECT_EQ(p[64], (DacColour{0, 0, 0}));
  EXPECT_EQ(p[255], (DacColour{0, 0, 0}));
}

TEST(DacPalettePorts, WriteIndexThenThreeComponentsThenIndexMovesOn) {
  TestPc pc;
  Machine& m = pc.machine;
  m.Out(0x3C8, 10);
  // Values 1 to 3 fill entry 10 and 4 to 6 fill entry 11, which leaves 0x7F as the red of entry
  // 12.
  for (int v : {1, 2, 3, 4, 5, 6, 0x7F}) m.Out(0x3C9, static_cast<std::uint8_t>(v));
  EXPECT_EQ(m.dac().entry(10), (DacColour{1, 2, 3}));
  EXPECT_EQ(m.dac().entry(11), (DacColour{4, 5, 6}));
  EXPECT_EQ(m.In(0x3C8), 12);
  // The seventh write waits in the latch: entry 12 is unchanged until blue.
  EXPECT_EQ(m.dac().entry(12), DacPalette::Default()[12]);
  m.Out(0x3C9, 0x40);
  // This blue completes entry 12. Masked with 0x3F, the three bytes 0x7F, 0x40 and 0xFF become
  // 0x3F, 0x00 and 0x3F.
  m.Out(0x3C9, 0xFF);
  EXPECT_EQ(m.dac().entry(12), (DacColour{0x3F, 0x00, 0x3F}));  // six bits kept
}

TEST(DacPalettePorts, ReadIndexGivesComponentsInOrderAndMovesOn) {
  TestPc pc;
  Machine& m = pc.machine;
  m.Out(0x3C7, 62);  // yellow, then white
  std::uint8_t got[6];
  for (auto& g : got) g = m.In(0x3C9);
  EXPECT_EQ(got[0], 63);
  EXPECT_EQ(got[1], 63);
  EXPECT_EQ(got[2], 21);
  EXPECT_EQ(got[3], 63);
  EXPECT_EQ(got[4], 63);
  EXPECT_EQ(got[5], 63);
  EXPECT_EQ(m.In(0x3C7), 3);  // in read mode
  m.Out(0x3C8, 0);
  EXPECT_EQ(m.In(0x3C7), 0);
}

TEST(DacPalettePorts, NewIndexRestartsTheComponentCount) {
  TestPc pc;
  Machine& m = pc.machine;
  m.Out(0x3C8, 5);
  m.Out(0x3C9, 9);  // red only, then a new index
  m.Out(0x3C8, 6);
  for (int v : {7, 8, 9}) m.Out(0x3C9, static_cast<std::uint8_t>(v));
  // An entry is stored when its blue arrives, so the lone red 9 is dropped and does not become the
  // first component of entry 6.
  EXPECT_EQ(m.dac().entry(5), DacPalette::Default()[5]);
  EXPECT_EQ(m.dac().entry(6), (DacColour{7, 8, 9}));
  m.Out(0x3C7, 6);
  EXPECT_EQ(m.In(0x3C9), 7);
  m.Out(0x3C7, 6);  // restarts at red
  EXPECT_EQ(m.In(0x3C9), 7);
}

TEST(DacPalettePorts, IndexWrapsAfterEntry255) {
  TestPc pc;
  Machine& m = pc.machine;
  m.Out(0x3C8, 255);
  for (int v : {1, 1, 1, 2, 2, 2}) m.Out(0x3C9, static_cast<std::uint8_t>(v));
  EXPECT_EQ(m.dac().entry(255), (DacColour{1, 1, 1}));
  EXPECT_EQ(m.dac().entry(0), (DacColour{2, 2, 2}));
}

}  // namespace
}  // namespace vif::test
