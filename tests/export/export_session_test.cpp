/*
 * Checks which pictures an export session passes to its writer, at what moments and with what end.
 * A recording writer stands in for an encoder and copies what it is given into a struct the test
 * owns, which can still be read whatever becomes of the writer. The frames shown are screens
 * filled with one character. A last test covers choosing the format from a path's extension.
 */
#include "export/export_session.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/cell_look.h"
#include "display/input_status.h"
#include "render/rasteriser.h"

namespace vif {
namespace {

// Takes the pictures a session hands on, with their moments.
struct Recorded {
  std::vector<std::uint64_t> times_ns;
  std::vector<Picture> pictures;
  std::uint64_t end_ns = 0;
};

class RecordingWriter : public AnimationWriter {
 public:
  // Keeps a reference, so the Recorded must be declared before the session that takes this writer.
  explicit RecordingWriter(Recorded& out) : out_(out) {}
  void Add(const Picture& picture, std::uint64_t time_ns) override {
    out_.times_ns.push_back(time_ns);
    out_.pictures.push_back(picture);
  }
  bool Finish(std::uint64_t end_ns) override {
    out_.end_ns = end_ns;
    return true;
  }
  std::string error() const override { return {}; }

 private:
  Recorded& out_;
};

Frame TextFrame(std::uint64_t time_ns, std::uint8_t code, bool cursor) {
  Frame f;
  for (int i = 0; i < f.columns * f.rows; ++i) {
    // A cell is two bytes, the character code and then its attribute; 0x07 is light grey on black.
    f.cells[static_cast<std::size_t>(i) * 2] = code;
    f.cells[static_cast<std::size_t>(i) * 2 + 1] = 0x07;
  }
  for (int c = 0; c < 16; ++c) f.colours[c] = DacPalette::Default()[kColourToDacEntry[c]];
  f.cursor_visible = cursor;
  f.time_ns = time_ns;
  return f;
}

TEST(ExportSession, AHeldFrameWithTheCursorGetsAPictureAtEveryBlinkTurn) {
  Recorded out;
  auto session = ExportSession::ForWriter(std::make_unique<RecordingWriter>(out), ExportFormat::kGif);
  const std::uint64_t second = 1'000'000'000;
  // Spaces leave the cursor as the one thing that can differ between this frame's pictures. The
  // next frame hides it, so no turns are expected after the first second.
  session->Show(TextFrame(0, ' ', true));
  session->Show(TextFrame(second, 'A', false));
  ASSERT_TRUE(session->Finish(2 * second));

  // Every 8 retraces the cursor turns on or off: 8 turns within the second.
  const std::uint64_t turn_ns = kCursorBlinkFrames * InputStatus::kFrameNs;
  std::vector<std::uint64_t> expected = {0};
  // With 8 turns the list has 10 moments: 0, the turns, and the second at which the new frame
  // arrives.
  for (std::uint64_t t = turn_ns; t < second; t += turn_ns) expected.push_back(t);
  expected.push_back(second);
  EXPECT_EQ(out.times_ns, expected);
  ASSERT_GE(out.pictures.size(), 3u);
  EXPECT_FALSE(out.pictures[0] == out.pictures[1]);  // off, then on
  EXPECT_TRUE(out.pictures[0] == out.pictures[2]);
  EXPECT_EQ(out.end_ns, 2 * second);  // a GIF ends with the show
}

TEST(ExportSession, FramesOfOneMomentReplaceEachOtherAndAVideoHoldsTheLastScreen) {
  Recorded out;
  auto session = ExportSession::ForWriter(std::make_unique<RecordingWriter>(out), ExportFormat::kMp4);
  session->Show(TextFrame(0, 'A', false));
  session->Show(TextFrame(0, 'B', false));
  session->Show(TextFrame(5'000'000, 'C', false));
  // The show ends at the very moment C appears, so without the added tail C would last no time in
  // the video.
  ASSERT_TRUE(session->Finish(5'000'000));
  ASSERT_EQ(out.times_ns, (std::vector<std::uint64_t>{0, 5'000'000}));
  Picture b;
  RasteriseFrame(TextFrame(0, 'B', false), 0, b);
  EXPECT_TRUE(out.pictures[0] == b);
  EXPECT_EQ(out.end_ns, 5'000'000 + kVideoTailNs);
}

TEST(ExportFormatOf, ReadsTheExtensionInAnyCase) {
  EXPECT_EQ(ExportFormatOf("a/show.PNG"), ExportFormat::kPng);
  EXPECT_EQ(ExportFormatOf("show.gif"), ExportFormat::kGif);
  EXPECT_EQ(ExportFormatOf("show.APNG"), ExportFormat::kApng);
  EXPECT_EQ(ExportFormatOf("show.Mp4"), ExportFormat::kMp4);
  EXPECT_EQ(ExportFormatOf("show.webm"), ExportFormat::kWebm);
  EXPECT_FALSE(ExportFormatOf("show.bmp"));
  // What counts is the last dot of the file name itself: a bare "gif" has none, and a dot in a
  // directory's name does not help.
  EXPECT_FALSE(ExportFormatOf("gif"));
  EXPECT_FALSE(ExportFormatOf("dir.gif/show"));
  EXPECT_FALSE(ExportFormatOf("show.apng.part"));
  EXPECT_EQ(ExportExtensions(), ".png, .apng, .gif, .mp4 or .webm");  // as messages name them
}

}  // namespace
}  // namespace vif
