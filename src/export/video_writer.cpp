#include "export/video_writer.h"

#include "export/ffmpeg_library.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace vif {

namespace {

// The VGA's refresh, given to the encoders as the nominal rate: their rate
// control plans by it, while the time stamps say when each frame shows.
constexpr AVRational kVgaFrameRate = {70086, 1000};

// A key frame at least this often, so a player can seek.
constexpr int kKeyFrameInterval = 250;

// Threads for the encoder: four take the export of the whole show to about
// a third of its time on one; a thread for every core would hold a frame
// queue each (x264 with 16: over 400 MB) for little more speed.
constexpr int kEncoderThreads = 4;

// One colour in limited-range BT.709 YUV, the colour space HD players assume.
struct YuvColour {
  std::uint8_t y, cb, cr;
};

std::uint8_t Clamp8(double v) { return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

YuvColour ToYuv(std::uint32_t rgb) {
  const double r = (rgb >> 16 & 0xFF) / 255.0;
  const double g = (rgb >> 8 & 0xFF) / 255.0;
  const double b = (rgb & 0xFF) / 255.0;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {Clamp8(16 + 219 * y), Clamp8(128 + 224 * (b - y) / 1.8556), Clamp8(128 + 224 * (r - y) / 1.5748)};
}

std::string AvErrorText(const FfmpegLibrary& av, int av_error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av.av_strerror(av_error, text, sizeof text);
  return text;
}

}  // namespace

// Colours converted so far: a text frame has at most sixteen.
class YuvColours {
 public:
  const YuvColour& Of(std::uint32_t rgb) {
    if (rgb == last_rgb_) return *last_;
    for (std::size_t i = 0; i < rgbs_.size(); ++i) {
      if (rgbs_[i] == rgb) return Remember(rgb, i);
    }
    if (rgbs_.size() == 64) {  // many fade steps later: start again
      rgbs_.clear();
      yuvs_.clear();
    }
    rgbs_.push_back(rgb);
    yuvs_.push_back(ToYuv(rgb));
    return Remember(rgb, rgbs_.size() - 1);
  }

 private:
  const YuvColour& Remember(std::uint32_t rgb, std::size_t i) {
    last_rgb_ = rgb;
    last_ = &yuvs_[i];
    return *last_;
  }
  std::vector<std::uint32_t> rgbs_;
  std::vector<YuvColour> yuvs_;
  std::uint32_t last_rgb_ = 0xFFFFFFFF;
  const YuvColour* last_ = nullptr;
};

VideoWriter::VideoWriter(std::unique_ptr<OutputFile> file, VideoFormat format)
    : file_(std::move(file)),
      format_(format),
      pacer_(TicksPerSecond(format), 1),
      yuv_(std::make_unique<YuvColours>()),
      converted_(std::make_unique<Picture>()) {}

VideoWriter::~VideoWriter() {
  if (av_ == nullptr) return;
  if (format_context_ != nullptr) {
    if (format_context_->pb != nullptr) av_->avio_closep(&format_context_->pb);
    av_->avformat_free_context(format_context_);
  }
  av_->avcodec_free_context(&codec_);
  av_->av_frame_free(&frame_);
  av_->av_packet_free(&packet_);
}

std::unique_ptr<VideoWriter> VideoWriter::Open(std::unique_ptr<OutputFile> file, VideoFormat format,
                                               std::string& error) {
  if (!file) return nullptr;  // the file's own failure is in `error` already
  std::unique_ptr<VideoWriter> writer(new VideoWriter(std::move(file), format));
  if (!writer->Start(error)) return nullptr;
  return writer;
}

std::string VideoWriter::CannotWrite(const std::string& why) const {
  return "cannot write " + file_->path() + ": " + why;
}

bool VideoWriter::Start(std::string& error) {
  std::string missing;
  av_ = LoadFfmpeg(missing);
  if (av_ == nullptr) {
    error = CannotWrite(missing);
    return false;
  }
  av_->av_log_set_level(AV_LOG_ERROR);
  const char* encoder_name = format_ == VideoFormat::kMp4H264 ? "libx264" : "libvpx-vp9";
  const AVCodec* encoder = av_->avcodec_find_encoder_by_name(encoder_name);
  if (encoder == nullptr) {
    error = CannotWrite(std::string("this FFmpeg has no ") + encoder_name + " encoder");
    return false;
  }
  if (!Allocate(encoder, error)) return false;
  SetUpEncoder();
  return OpenEncoder(encoder, encoder_name, error) && SetUpFrame(error) && OpenFile(error);
}

bool VideoWriter::Allocate(const AVCodec* encoder, std::string& error) {
  const char* muxer = format_ == VideoFormat::kMp4H264 ? "mp4" : "webm";
  const int result =
      av_->avformat_alloc_output_context2(&format_context_, nullptr, muxer, file_->temporary_path().c_str());
  if (result < 0 || format_context_ == nullptr) {
    error = CannotWrite(AvErrorText(*av_, result));
    return false;
  }
  stream_ = av_->avformat_new_stream(format_context_, nullptr);
  codec_ = av_->avcodec_alloc_context3(encoder);
  frame_ = av_->av_frame_alloc();
  packet_ = av_->av_packet_alloc();
  if (stream_ == nullptr || codec_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
    error = CannotWrite("out of memory");
    return false;
  }
  return true;
}

void VideoWriter::SetUpEncoder() {
  codec_->width = kWidth;
  codec_->height = kHeight;
  codec_->sample_aspect_ratio = {1, 1};
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  codec_->time_base = {1, static_cast<int>(TicksPerSecond(format_))};
  codec_->framerate = kVgaFrameRate;
  codec_->gop_size = kKeyFrameInterval;
  codec_->thread_count = kEncoderThreads;
  // No B-frames: frames leave the encoder in the order they show, so each
  // packet's time stamps are its frame's own and the MP4 needs no edit list
  // to start at 0. The show's frames change a few cells each; reordering
  // saved nothing here (the file came out larger with B-frames).
  codec_->max_b_frames = 0;
  codec_->color_range = AVCOL_RANGE_MPEG;
  codec_->colorspace = AVCOL_SPC_BT709;
  codec_->color_primaries = AVCOL_PRI_BT709;
  codec_->color_trc = AVCOL_TRC_BT709;
  if (format_context_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

// What each encoder is told beyond the context's fields.
AVDictionary* VideoWriter::EncoderOptions() const {
  AVDictionary* options = nullptr;
  if (format_ == VideoFormat::kMp4H264) {
    // High profile 4:2:0, the one every H.264 decoder plays. The text is
    // flat colour with hard edges: "stillimage" weakens the deblocking
    // filter, which would otherwise smooth the edges of the glyphs, and a
    // low constant rate factor keeps them from ringing. Most frames change
    // a few cells, so even at this quality the show stays small; "veryfast"
    // costs half the time of "fast" for a file a few per cent larger.
    av_->av_dict_set(&options, "profile", "high", 0);
    av_->av_dict_set(&options, "preset", "veryfast", 0);
    av_->av_dict_set(&options, "tune", "stillimage", 0);
    av_->av_dict_set(&options, "crf", "16", 0);
  } else {
    // VP9 profile 0 (4:2:0), in constant quality mode. libvpx's "good"
    // speeds take five times as long as its real-time speed 8 here for a
    // file a fifth smaller, with the same crisp text: the real-time speed
    // keeps an export of the whole show within seconds.
    av_->av_dict_set(&options, "crf", "20", 0);
    av_->av_dict_set(&options, "b", "0", 0);
    av_->av_dict_set(&options, "deadline", "realtime", 0);
    av_->av_dict_set(&options, "cpu-used", "8", 0);
    av_->av_dict_set(&options, "row-mt", "1", 0);
    av_->av_dict_set(&options, "tile-columns", "2", 0);
  }
  return options;
}

bool VideoWriter::OpenEncoder(const AVCodec* encoder, const char* encoder_name, std::string& error) {
  AVDictionary* options = EncoderOptions();
  const int result = av_->avcodec_open2(codec_, encoder, &options);
  av_->av_dict_free(&options);
  if (result < 0) {
    error = CannotWrite(std::string(encoder_name) + " refused: " + AvErrorText(*av_, result));
    return false;
  }
  av_->avcodec_parameters_from_context(stream_->codecpar, codec_);
  stream_->time_base = codec_->time_base;
  stream_->avg_frame_rate = kVgaFrameRate;
  return true;
}

bool VideoWriter::SetUpFrame(std::string& error) {
  frame_->format = codec_->pix_fmt;
  frame_->width = kWidth;
  frame_->height = kHeight;
  frame_->color_range = codec_->color_range;
  frame_->colorspace = codec_->colorspace;
  frame_->color_primaries = codec_->color_primaries;
  frame_->color_trc = codec_->color_trc;
  if (const int result = av_->av_frame_get_buffer(frame_, 0); result < 0) {
    error = CannotWrite(AvErrorText(*av_, result));
    return false;
  }
  return true;
}

bool VideoWriter::OpenFile(std::string& error) {
  int result = av_->avio_open(&format_context_->pb, file_->temporary_path().c_str(), AVIO_FLAG_WRITE);
  if (result < 0) {
    error = CannotWrite(AvErrorText(*av_, result));
    return false;
  }
  AVDictionary* muxer_options = nullptr;
  // The index at the front: a browser starts playing before the whole file is in.
  if (format_ == VideoFormat::kMp4H264) av_->av_dict_set(&muxer_options, "movflags", "+faststart", 0);
  result = av_->avformat_write_header(format_context_, &muxer_options);
  av_->av_dict_free(&muxer_options);
  if (result < 0) {
    Fail(result, "header");
    error = error_;
    return false;
  }
  header_written_ = true;
  return true;
}

void VideoWriter::Fail(int av_error, const char* what) {
  if (!error_.empty()) return;
  // A failed write of the file (a full disk, a size limit) comes back as the
  // system's error number: name it as the other writers do.
  const int system_error = AVUNERROR(av_error);
  switch (system_error) {
    case ENOSPC: case EFBIG: case EDQUOT: case EIO: case EROFS: case EACCES: case EPERM:
      file_->Fail(system_error);
      error_ = file_->error();
      return;
    default:
      break;
  }
  error_ = CannotWrite(std::string(what) + ": " + AvErrorText(*av_, av_error));
}

void VideoWriter::Add(const Picture& picture, std::uint64_t time_ns) {
  if (const auto frame = pacer_.Add(picture, time_ns)) EncodeFrame(*frame->picture, frame->start_tick, frame->ticks);
}

void VideoWriter::EncodeFrame(const Picture& picture, std::int64_t start_tick, std::int64_t ticks) {
  if (!error_.empty()) return;
  int result = av_->av_frame_make_writable(frame_);
  if (result < 0) return Fail(result, "frame");

  // Each VGA pixel to a 2x2 block of luma and one sample of each chroma
  // plane. The frame keeps what it was given last (making it writable
  // copies it if the encoder still holds it), so only rows that changed are
  // converted again: most frames of the show change a few cells.
  std::uint8_t* y_plane = frame_->data[0];
  std::uint8_t* cb_plane = frame_->data[1];
  std::uint8_t* cr_plane = frame_->data[2];
  constexpr std::size_t kRowBytes = Picture::kWidth * 3;
  for (int y = 0; y < Picture::kHeight; ++y) {
    const std::uint8_t* rgb = picture.rgb.data() + static_cast<std::size_t>(y) * kRowBytes;
    std::uint8_t* converted = converted_->rgb.data() + static_cast<std::size_t>(y) * kRowBytes;
    if (frames_written_ > 0 && std::memcmp(rgb, converted, kRowBytes) == 0) continue;
    std::memcpy(converted, rgb, kRowBytes);
    std::uint8_t* luma0 = y_plane + static_cast<std::ptrdiff_t>(2 * y) * frame_->linesize[0];
    std::uint8_t* luma1 = luma0 + frame_->linesize[0];
    std::uint8_t* cb = cb_plane + static_cast<std::ptrdiff_t>(y) * frame_->linesize[1];
    std::uint8_t* cr = cr_plane + static_cast<std::ptrdiff_t>(y) * frame_->linesize[2];
    for (int x = 0; x < Picture::kWidth; ++x, rgb += 3) {
      const YuvColour& c =
          yuv_->Of(static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2]);
      luma0[2 * x] = luma0[2 * x + 1] = luma1[2 * x] = luma1[2 * x + 1] = c.y;
      cb[x] = c.cb;
      cr[x] = c.cr;
    }
  }
  frame_->pts = start_tick;
  ticks_by_start_[start_tick] = ticks;
  if ((result = av_->avcodec_send_frame(codec_, frame_)) < 0) return Fail(result, "encoder");
  ++frames_written_;
  Drain();
}

void VideoWriter::Drain() {
  while (error_.empty()) {
    const int result = av_->avcodec_receive_packet(codec_, packet_);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    if (result < 0) return Fail(result, "encoder");
    const auto length = ticks_by_start_.find(packet_->pts);
    if (length != ticks_by_start_.end()) {
      packet_->duration = length->second;
      ticks_by_start_.erase(length);
    }
    av_->av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    const int written = av_->av_interleaved_write_frame(format_context_, packet_);
    if (written < 0) return Fail(written, "write");
  }
}

bool VideoWriter::Finish(std::uint64_t end_ns) {
  if (const auto frame = pacer_.Finish(end_ns)) EncodeFrame(*frame->picture, frame->start_tick, frame->ticks);
  if (error_.empty()) {
    const int result = av_->avcodec_send_frame(codec_, nullptr);
    if (result < 0) Fail(result, "encoder");
    Drain();
  }
  if (error_.empty() && header_written_) {
    const int result = av_->av_write_trailer(format_context_);
    if (result < 0) Fail(result, "trailer");
  }
  if (format_context_->pb != nullptr) {
    if (format_context_->pb->error < 0) Fail(format_context_->pb->error, "write");
    const int result = av_->avio_closep(&format_context_->pb);
    if (result < 0) Fail(result, "close");
  }
  if (!error_.empty()) return false;
  if (!file_->Commit()) {
    error_ = file_->error();
    return false;
  }
  return true;
}

}  // namespace vif
