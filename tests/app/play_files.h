// What the tests of the kinds of run share: files of their own, read back,
// and a recording's events decoded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "app/options.h"
#include "display/cp437.h"

namespace vif::test {

inline std::string TempPath(const std::string& name) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string test = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : test)
    if (c == '/') c = '_';
  return testing::TempDir() + "vif_" + test + "_" + std::to_string(getpid()) + "_" + name;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The longest stretch of machine time between two events of a recording.
inline double LongestGapSeconds(const std::string& recording) {
  double longest = 0, previous = -1;
  for (std::size_t at = recording.find("\n["); at != std::string::npos; at = recording.find("\n[", at + 2)) {
    const double t = std::stod(recording.substr(at + 2));
    if (previous >= 0) longest = std::max(longest, t - previous);
    previous = t;
  }
  return longest;
}

inline Options HeadlessRecording(const std::string& path) {
  Options o;
  o.headless = true;
  o.keys.push_back({0, KeyEvent::Code(13)});
  o.record_path = path;
  return o;
}

// Headless --------------------------------------------------------------------

// One output event of an asciicast v2 file: its time in microseconds and
// its bytes, the JSON string decoded.
struct CastEvent {
  std::uint64_t time_us = 0;
  std::string bytes;
};

// Reads `[seconds, "o", "text"]`; false if the line is not such an event.
inline bool ParseCastEvent(const std::string& line, CastEvent& event) {
  std::size_t i = line.find('[');
  const std::size_t dot = line.find('.', i);
  const std::size_t comma = line.find(", \"o\", \"", i);
  if (i != 0 || dot == std::string::npos || comma == std::string::npos || comma - dot != 7) return false;
  event.time_us = std::stoull(line.substr(1, dot - 1)) * 1'000'000 + std::stoull(line.substr(dot + 1, 6));
  event.bytes.clear();
  for (i = comma + 8; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      event.bytes.push_back(line[i]);
      continue;
    }
    const char e = line[++i];
    switch (e) {
      case 'n': event.bytes.push_back('\n'); break;
      case 'r': event.bytes.push_back('\r'); break;
      case 't': event.bytes.push_back('\t'); break;
      case 'b': event.bytes.push_back('\b'); break;
      case 'f': event.bytes.push_back('\f'); break;
      case 'u': {
        const auto code = static_cast<char32_t>(std::stoul(line.substr(i + 1, 4), nullptr, 16));
        i += 4;
        AppendUtf8(event.bytes, code);
        break;
      }
      default: event.bytes.push_back(e); break;
    }
  }
  return line.substr(std::min(i, line.size())) == "\"]";
}

}  // namespace vif::test
