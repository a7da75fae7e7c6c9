// The show as a video: H.264 in MP4 or VP9 in WebM, through Debian's FFmpeg
// libraries (libavcodec with libx264 and libvpx, libavformat), loaded when
// the first video is written (ffmpeg_library.h).
//
// Sharp text: every VGA pixel becomes a 2x2 block (1440x800) and the frames
// are 4:2:0 YUV. With 4:2:0 one chroma sample covers a 2x2 block, so after
// the doubling each VGA pixel has a chroma sample of its own and no colour
// bleeds across the edge of a 9-dot cell; and unlike 4:4:4 (H.264's High
// 4:4:4 profile, VP9 profile 1) plain 4:2:0 plays in every browser, phone
// and messenger, which is where a video of the show is sent. The encoders
// then run at a quality where the text's edges stay crisp (see the .cpp).
//
// Timing: variable frame rate. A frame is written when the screen changes
// and lasts until the next change, its time stamp the moment of the show
// rounded to the stream's clock (1/90000 s in MP4; WebM's clock is the
// millisecond), the rounding carried, so every frame is on the screen for
// its time in the show.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "export/animation_writer.h"
#include "export/frame_pacer.h"
#include "export/output_file.h"
#include "render/picture.h"

struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace vif {

class YuvColours;
struct FfmpegLibrary;

enum class VideoFormat { kMp4H264, kWebmVp9 };

class VideoWriter : public AnimationWriter {
 public:
  static constexpr int kScale = 2;
  static constexpr int kWidth = Picture::kWidth * kScale;
  static constexpr int kHeight = Picture::kHeight * kScale;

  // Ticks a second of the stream's clock for a format.
  static std::int64_t TicksPerSecond(VideoFormat format) { return format == VideoFormat::kMp4H264 ? 90'000 : 1'000; }

  // Starts the video in `file` (written through its temporary name).
  static std::unique_ptr<VideoWriter> Open(std::unique_ptr<OutputFile> file, VideoFormat format, std::string& error);
  ~VideoWriter() override;
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  void Add(const Picture& picture, std::uint64_t time_ns) override;
  bool Finish(std::uint64_t end_ns) override;
  std::string error() const override { return error_; }

  std::int64_t frames_written() const { return frames_written_; }

 private:
  VideoWriter(std::unique_ptr<OutputFile> file, VideoFormat format);
  // Loads FFmpeg and sets up the encoder, its frame and the file, its
  // header written; false with `error` if any of it fails.
  bool Start(std::string& error);
  // Its steps, in order: the muxer, stream, encoder, frame and packet
  // allocated; the encoder's picture, clock and colours; its options (a new
  // dictionary, the caller frees it) and the encoder opened, the stream
  // told; the frame's planes; the file opened and the header written.
  bool Allocate(const AVCodec* encoder, std::string& error);
  void SetUpEncoder();
  AVDictionary* EncoderOptions() const;
  bool OpenEncoder(const AVCodec* encoder, const char* encoder_name, std::string& error);
  bool SetUpFrame(std::string& error);
  bool OpenFile(std::string& error);
  // "cannot write PATH: `why`".
  std::string CannotWrite(const std::string& why) const;
  void EncodeFrame(const Picture& picture, std::int64_t start_tick, std::int64_t ticks);
  void Drain();
  void Fail(int av_error, const char* what);

  std::unique_ptr<OutputFile> file_;
  VideoFormat format_;
  const FfmpegLibrary* av_ = nullptr;  // loaded on the first video
  FramePacer pacer_;
  AVFormatContext* format_context_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool header_written_ = false;
  // Each frame's length by its time stamp: the encoder hands packets back in
  // its own order, and the muxer needs the last one's length.
  std::map<std::int64_t, std::int64_t> ticks_by_start_;
  std::unique_ptr<YuvColours> yuv_;
  std::unique_ptr<Picture> converted_;  // what the frame's planes hold
  std::int64_t frames_written_ = 0;
  std::string error_;
};

}  // namespace vif
