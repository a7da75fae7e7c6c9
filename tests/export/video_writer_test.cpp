/*
 * Writes a few pictures through VideoWriter, reads the file back with libavformat and libavcodec,
 * and compares codec, size, timing and colour with what went in. Changes supplies both the timed
 * pictures and the starts expected of them, and Read turns the file into seconds and one RGB
 * picture. Pictures are added in time order, and Finish must succeed before the file is read.
 */
#include "config.h"

#if VIF_HAVE_VIDEO

#include "export/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "export_files.h"

namespace vif {
namespace {

using test::Filled;
using test::WithBlock;

constexpr std::uint64_t kMs = 1'000'000;

// A video read back with libavformat: each frame's start in seconds, the
// container's length, and the first frame's pixel at a VGA position.
struct ReadVideo {
  std::string codec;
  int width = 0, height = 0;
  std::vector<double> starts_s;
  double duration_s = 0;
  // The second frame decoded, as RGB at 1440x800 (BT.709, limited range).
  std::vector<Rgb8> second;
  // second stays empty when fewer than two frames decode, so its size is checked before the first
  // call. At(18, 32) is element 32 * 1440 + 18 = 46098.
  Rgb8 At(int x, int y) const { return second[static_cast<std::size_t>(y) * 1440 + x]; }
};

// Converted colours can land a little outside the byte's range: without the limits 260.4 would
// round to 260 and wrap to 4.
std::uint8_t Clamp(double v) { return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

std::vector<Rgb8> ToRgb(const AVFrame* f) {
  std::vector<Rgb8> rgb;
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) {
      // Rows are linesize bytes apart, which may be more than the width. Luma 16 to 235 becomes 0
      // to 1. The chroma planes are half as wide and high, so x 18 and 19 both read column 9.
      const double luma = (f->data[0][y * f->linesize[0] + x] - 16) / 219.0;
      const double cb = (f->data[1][(y / 2) * f->linesize[1] + x / 2] - 128) / 224.0;
      const double cr = (f->data[2][(y / 2) * f->linesize[2] + x / 2] - 128) / 224.0;
      const double r = luma + 1.5748 * cr;
      const double b = luma + 1.8556 * cb;
      // Green is what red and blue leave of the luma. For white, luma, r and b are 1, so g is (1 -
      // 0.2126 - 0.0722) / 0.7152 = 1.
      const double g = (luma - 0.2126 * r - 0.0722 * b) / 0.7152;
      rgb.push_back({Clamp(r * 255), Clamp(g * 255), Clamp(b * 255)});
    }
  return rgb;
}

ReadVideo Read(const std::string& path) {
  ReadVideo out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return out;
  }
  avformat_find_stream_info(format, nullptr);
  EXPECT_EQ(format->nb_streams, 1u);
  const AVStream* stream = format->streams[0];
  out.codec = avcodec_get_name(stream->codecpar->codec_id);
  out.width = stream->codecpar->width;
  out.height = stream->codecpar->height;
  out.duration_s = static_cast<double>(format->duration) / AV_TIME_BASE;
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(codec, stream->codecpar);
  EXPECT_GE(avcodec_open2(codec, decoder, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int decoded = 0;
  while (av_read_frame(format, packet) >= 0) {
    out.starts_s.push_back(static_cast<double>(packet->pts) * av_q2d(stream->time_base));
    avcodec_send_packet(codec, packet);
    while (avcodec_receive_frame(codec, frame) >= 0)
      if (++decoded == 2) out.second = ToRgb(frame);
    av_packet_unref(packet);
  }
  // A null packet makes the decoder hand out the frames it still holds. The count goes on from the
  // loop above, as the second frame may come out only here.
  avcodec_send_packet(codec, nullptr);
  while (avcodec_receive_frame(codec, frame) >= 0)
    if (++decoded == 2) out.second = ToRgb(frame);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  // Packets arrive in decoding order, which differs from the order shown if the encoder reorders
  // frames.
  std::sort(out.starts_s.begin(), out.starts_s.end());
  return out;
}

// Frames that change at uneven moments, as the show's do: a retrace-paced
// step, a long pause, two changes in one tick (the later shows).
struct Sequence {
  std::vector<std::pair<Picture, std::uint64_t>> shown;
  std::uint64_t end_ns;
  std::vector<double> starts_s;  // where the frames must start
};

// The last two pictures are 1 ns apart and share a tick, so the grey one gives way to the black
// and five pictures make four starts.
Sequence Changes() {
  const Picture black = Filled({0, 0, 0});
  const Picture yellow = WithBlock(black, 9, 16, 9, 16, {255, 255, 85});
  const Picture red = WithBlock(black, 9, 16, 9, 16, {170, 0, 0});
  const Picture grey = WithBlock(black, 0, 0, 720, 8, {85, 85, 85});
  return {{{black, 0}, {yellow, 14'268'185}, {red, 28'536'370}, {grey, 1'528'536'370}, {black, 1'528'536'371}},
          2'000 * kMs,
          {0.0, 0.014268, 0.028536, 1.528536}};
}

class VideoWriterTest : public testing::TestWithParam<VideoFormat> {};

TEST_P(VideoWriterTest, EachFrameStartsAtItsMomentAndTheLastLastsToTheEnd) {
  test::ExportDirectory dir;
  const bool mp4 = GetParam() == VideoFormat::kMp4H264;
  const std::string path = dir.File(mp4 ? "a.mp4" : "a.webm");
  std::string error;
  auto video = VideoWriter::Open(OutputFile::Create(path, error), GetParam(), error);
  ASSERT_TRUE(video) << error;
  const Sequence s = Changes();
  for (const auto& [picture, time_ns] : s.shown) video->Add(picture, time_ns);
  ASSERT_TRUE(video->Finish(s.end_ns)) << video->error();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{mp4 ? "a.mp4" : "a.webm"});

  const ReadVideo read = Read(path);
  EXPECT_EQ(read.codec, mp4 ? "h264" : "vp9");
  EXPECT_EQ(read.width, 1440);
  EXPECT_EQ(read.height, 800);
  const double tick_s = 1.0 / static_cast<double>(VideoWriter::TicksPerSecond(GetParam()));
  ASSERT_EQ(read.starts_s.size(), s.starts_s.size());
  // Rounding to the nearest tick moves a start by half a tick at most. The extra microsecond
  // covers the expected values' six decimals: 14'268'185 ns is listed as 0.014268.
  for (std::size_t i = 0; i < s.starts_s.size(); ++i)
    EXPECT_NEAR(read.starts_s[i], s.starts_s[i], tick_s / 2 + 1e-6) << "frame " << i;
  EXPECT_NEAR(read.duration_s, 2.0, tick_s / 2 + 1e-6);

  // Sharp: the yellow cell's edges stay where the VGA's pixels end; its
  // colour does not bleed into the black beside it, nor black into it.
  ASSERT_EQ(read.second.size(), 1440u * 800u);
  auto near = [](Rgb8 got, Rgb8 want) {
    return std::abs(got.r - want.r) <= 12 && std::abs(got.g - want.g) <= 12 && std::abs(got.b - want.b) <= 12;
  };
  const Rgb8 yellow{255, 255, 85}, black{0, 0, 0};
  // The video doubles the picture both ways, so the block at x 9, y 16, 9 wide and 16 high, covers
  // x 18 to 35 and y 32 to 63. The columns tested lie just inside and just outside its edges.
  for (int y : {32, 40, 63}) {
    EXPECT_TRUE(near(read.At(17, y), black)) << "x 17, y " << y;
    EXPECT_TRUE(near(read.At(18, y), yellow)) << "x 18, y " << y;
    EXPECT_TRUE(near(read.At(35, y), yellow)) << "x 35, y " << y;
    EXPECT_TRUE(near(read.At(36, y), black)) << "x 36, y " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoWriterTest, testing::Values(VideoFormat::kMp4H264, VideoFormat::kWebmVp9),
                         [](const auto& param_info) { return param_info.param == VideoFormat::kMp4H264 ? "Mp4" : "Webm"; });

}  // namespace
}  // namespace vif

#endif  // VIF_HAVE_VIDEO
