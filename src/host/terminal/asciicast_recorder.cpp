/*
 * Turns timed terminal output into an asciicast recording, one JSON line per event. Open writes
 * the header and Write adds the events; both build their text in line_ and hand it to WriteLine,
 * which keeps a failure in error_. Output may be cut inside a UTF-8 character, so the first bytes
 * of one wait in pending_ for the next Write or, at the latest, the destructor.
 */
#include "host/terminal/asciicast_recorder.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/append_decimal.h"
#include "display/cp437.h"

namespace vif {

namespace {

// Already in JSON's escaped form, so it is added as it stands; through AppendJsonString its
// backslash would be doubled.
constexpr std::string_view kReplacementCharacter = "\\ufffd";

// Seconds from the start, to the microsecond.
void AppendSeconds(std::string& out, std::uint64_t time_ns) {
  // Rounds to the nearest microsecond: 1,234,567,890 ns gives 1,234,568 us, written as 1.234568.
  const std::uint64_t us = (time_ns + 500) / 1000;
  AppendDecimal(out, us / 1'000'000);
  out.push_back('.');
  std::uint64_t fraction = us % 1'000'000;
  char digits[6];
  // Filled from the right so that leading zeros stay: 2,040 us is written as 0.002040.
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
    // Cut short rather than wrong: the caller gets the length of the tail to keep.
    if (size == 0) return text.size() - i;
    // Only the one bad byte is replaced, so decoding starts again at the byte after it.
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

std::unique_ptr<AsciicastRecorder> AsciicastRecorder::Open(const std::string& path, int width, int height,
                                                           const std::string& term, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot write the recording " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  // The recorder owns the file from here, so the failure return below closes it through the
  // destructor.
  std::unique_ptr<AsciicastRecorder> recorder(new AsciicastRecorder(file, path));
  std::string& header = recorder->line_;
  header = "{\"version\": 2, \"width\": ";
  AppendDecimal(header, static_cast<std::uint64_t>(width));
  header += ", \"height\": ";
  AppendDecimal(header, static_cast<std::uint64_t>(height));
  header += ", \"timestamp\": ";
  AppendDecimal(header, static_cast<std::uint64_t>(std::time(nullptr)));
  header += ", \"env\": {\"TERM\": \"";
  AppendJsonString(header, term);
  header += "\"}}\n";
  recorder->WriteLine();
  if (!recorder->ok()) {
    error = recorder->error_;
    return nullptr;
  }
  return recorder;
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
  std::fclose(file_);
}

void AsciicastRecorder::Write(std::string_view bytes, std::uint64_t time_ns) {
  if (!ok()) return;
  last_time_ns_ = time_ns;
  std::string_view text = bytes;
  // Declared outside the block below because text points into it.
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
  // If E2 94 comes first and 80 later, the first call writes nothing and the second writes the
  // whole character at its own time.
  if (line_.size() == body) return;  // only the start of a character so far
  line_ += "\"]\n";
  WriteLine();
}

void AsciicastRecorder::WriteLine() {
  // Flushing each line brings a write error out now, where buffering could hide it until later.
  if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size() || std::fflush(file_) != 0)
    error_ = "cannot write the recording " + path_ + ": " + std::strerror(errno);
}

}  // namespace vif
