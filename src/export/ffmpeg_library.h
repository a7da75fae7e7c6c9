// FFmpeg's libraries, loaded when a video is first written rather than when
// the program starts: libavcodec pulls in some 130 shared libraries (every
// codec Debian builds it with), and loading them costs 40-50 ms at every
// start, --help and a PNG still included. Loaded on demand, only a video
// export pays it, and a machine without the libraries still runs the show;
// --export to a video then says which library is missing.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <string>

namespace vif {

// The functions the video writer calls, each found in the library that has it.
#define VIF_FFMPEG_FUNCTIONS(X)                                                                          \
  X(av_log_set_level) X(av_frame_alloc) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_free) \
  X(av_dict_set) X(av_dict_free) X(av_strerror)                                                           \
  X(avcodec_find_encoder_by_name) X(avcodec_alloc_context3) X(avcodec_open2) X(avcodec_free_context)      \
  X(avcodec_parameters_from_context) X(avcodec_send_frame) X(avcodec_receive_packet) X(av_packet_alloc)   \
  X(av_packet_free) X(av_packet_rescale_ts)                                                               \
  X(avformat_alloc_output_context2) X(avformat_new_stream) X(avformat_write_header)                       \
  X(av_interleaved_write_frame) X(av_write_trailer) X(avformat_free_context) X(avio_open) X(avio_closep)

struct FfmpegLibrary {
#define VIF_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  VIF_FFMPEG_FUNCTIONS(VIF_FFMPEG_POINTER)
#undef VIF_FFMPEG_POINTER
};

// The libraries of the major versions this program was built against,
// loaded once. Null, with one line in `error`, if one cannot be loaded.
const FfmpegLibrary* LoadFfmpeg(std::string& error);

}  // namespace vif
