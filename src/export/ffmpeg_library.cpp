/*
 * Opens FFmpeg's shared libraries at run time and fills a table of function pointers from them.
 * The first call of LoadFfmpeg runs Load, which opens the libraries and then looks up each listed
 * function; the result, good or bad, stays in a static that later calls read. Callers get a
 * pointer to that table, or null with the stored error line.
 */
#include "export/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>

namespace vif {

namespace {

#define VIF_STRINGIFY_(x) #x
// The second step lets the argument expand first: with # applied directly, the soname would end in
// the macro's name instead of its number.
#define VIF_STRINGIFY(x) VIF_STRINGIFY_(x)

// The sonames: the build's headers give the major versions (Debian 12:
// libavutil.so.57, libavcodec.so.59, libavformat.so.59), with the package
// that brings each.
struct Soname {
  const char* file;
  const char* package;
};
constexpr Soname kLibraries[] = {
    {"libavutil.so." VIF_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "libavutil" VIF_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)},
    {"libavcodec.so." VIF_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), "libavcodec" VIF_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)},
    {"libavformat.so." VIF_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
     "libavformat" VIF_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)},
};

struct Loaded {
  FfmpegLibrary library;
  std::string error;
};

Loaded Load() {
  Loaded out;
  void* handles[std::size(kLibraries)] = {};
  for (std::size_t i = 0; i < std::size(kLibraries); ++i) {
    // Kept loaded for the life of the process: the writers hold pointers in.
    handles[i] = dlopen(kLibraries[i].file, RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      out.error = std::string("FFmpeg's ") + kLibraries[i].file + " cannot be loaded (apt-get install " +
                  kLibraries[i].package + ")";
      return out;
    }
  }
  auto find = [&](const char* name) -> void* {
    for (void* handle : handles)
      if (void* symbol = dlsym(handle, name)) return symbol;
    if (out.error.empty()) out.error = std::string("FFmpeg's libraries here have no ") + name;
    return nullptr;
  };
#define VIF_FFMPEG_FIND(name) out.library.name = reinterpret_cast<decltype(&::name)>(find(#name));
  VIF_FFMPEG_FUNCTIONS(VIF_FFMPEG_FIND)
#undef VIF_FFMPEG_FIND
  return out;
}

}  // namespace

// A failure is kept as well: no later call tries again, and each gets the same line. On success
// `error` is left as it was.
const FfmpegLibrary* LoadFfmpeg(std::string& error) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace vif
