#include "record/asciicast_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "encode/append_decimal.h"
#include "host/signal_watch.h"
#include "display/cp437.h"

namespace vif {

namespace {

constexpr std::string_view kReplacementCharacter = "\\ufffd";

// Seconds from the start, to the microsecond.
void AppendSeconds(std::string& out, std::uint64_t time_ns) {
  const std::uint64_t us = (time_ns + 500) / 1000;
  AppendDecimal(out, us / 1'000'000);
  out.push_back('.');
  std::uint64_t fraction = us % 1'000'000;
  char digits[6];
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  out.append(digits, 6);
}

// The JSON string body of UTF-8 text. Returns how many bytes at the end
// start a character that is not complete yet (left out of `out`).
std::size_t AppendJsonString(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (b < 0x20 || b == 0x7F) {
            out += "\\u00";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
          } else {
            out.push_back(static_cast<char>(b));
          }
      }
      ++i;
      continue;
    }
    char32_t c;
    const int size = DecodeUtf8(text.substr(i), c);
    if (size == 0) return text.size() - i;
    if (size < 0) {
      out += kReplacementCharacter;
      ++i;
      continue;
    }
    out.append(text.substr(i, static_cast<std::size_t>(size)));
    i += static_cast<std::size_t>(size);
  }
  return 0;
}

}  // namespace

std::unique_ptr<AsciicastRecorder> AsciicastRecorder::Open(const std::string& path, std::string& error) {
  // O_NONBLOCK: opening a pipe for writing waits until a program opens it
  // for reading; without one, this fails at once with ENXIO instead.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot write the recording " + path + ": " +
            (errno == ENXIO ? std::string("no program reads that pipe yet") : std::strerror(errno));
    return nullptr;
  }
  // The writes then wait for room as a file's writes do.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<AsciicastRecorder>(new AsciicastRecorder(fd, path));
}

std::unique_ptr<AsciicastRecorder> AsciicastRecorder::Open(const std::string& path, int width, int height,
                                                           const std::string& term, std::string& error) {
  auto recorder = Open(path, error);
  if (recorder && !recorder->Start(width, height, term)) {
    error = recorder->error();
    return nullptr;
  }
  return recorder;
}

bool AsciicastRecorder::Start(int width, int height, const std::string& term) {
  std::string& header = line_;
  header = "{\"version\": 2, \"width\": ";
  AppendDecimal(header, static_cast<std::uint64_t>(width));
  header += ", \"height\": ";
  AppendDecimal(header, static_cast<std::uint64_t>(height));
  header += ", \"timestamp\": ";
  AppendDecimal(header, static_cast<std::uint64_t>(std::time(nullptr)));
  header += ", \"env\": {\"TERM\": \"";
  AppendJsonString(header, term);
  header += "\"}}\n";
  return WriteLine();
}

AsciicastRecorder::~AsciicastRecorder() {
  if (!pending_.empty() && ok()) {
    // The program ended inside a character: record what it was meant to be.
    line_.assign(1, '[');
    AppendSeconds(line_, last_time_ns_);
    line_ += ", \"o\", \"";
    line_ += kReplacementCharacter;
    line_ += "\"]\n";
    WriteLine();
  }
  close(fd_);
}

void AsciicastRecorder::Write(std::string_view bytes, std::uint64_t time_ns) {
  if (!ok()) return;
  last_time_ns_ = time_ns;
  std::string_view text = bytes;
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_;
    joined += bytes;
    text = joined;
  }
  line_.assign(1, '[');
  AppendSeconds(line_, time_ns);
  line_ += ", \"o\", \"";
  const std::size_t body = line_.size();
  const std::size_t left = AppendJsonString(line_, text);
  pending_.assign(text.substr(text.size() - left));
  if (line_.size() == body) return;  // only the start of a character so far
  line_ += "\"]\n";
  if (!WriteLine()) throw OutputFailed{error_};
}

bool AsciicastRecorder::WriteLine() {
  // A signal that ends the program waits for the line: the file stays
  // valid line by line whenever the program ends.
  WholeWrite whole;
  // Where the line starts, in a file: a line the file takes only in part
  // (a full disk, the file-size limit) is taken back out, so that what is
  // there stays whole. A pipe has no such place.
  const off_t line_start = lseek(fd_, 0, SEEK_CUR);
  const char* data = line_.data();
  std::size_t left = line_.size();
  while (left > 0) {
    const ssize_t n = write(fd_, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    // Interrupted before any of the line went out: if that was a signal
    // that ends the program, end now rather than wait on a stuck reader.
    if (n < 0 && errno == EINTR) {
      if (left == line_.size() && WholeWrite::EndPending()) return true;
      continue;
    }
    const int e = n < 0 ? errno : EIO;
    if (left < line_.size() && line_start >= 0 && ftruncate(fd_, line_start) == 0) lseek(fd_, line_start, SEEK_SET);
    error_ = "cannot write the recording " + path_ + ": " + std::strerror(e);
    if (e == EPIPE) error_ += " (the program reading it has quit)";
    if (e == EFBIG) error_ += " (the file-size limit)";
    return false;
  }
  return true;
}

}  // namespace vif
