// When a program's frames reach its terminal, measured from outside it.
//
// The program runs as a process of its own on the slave side of a
// pseudo-terminal; a reader thread here plays the terminal on the master
// side: it answers the program's questions, types what it is told to, and
// notes CLOCK_MONOTONIC as each read returns. A recording of the same run
// says which bytes make each frame and the show time each frame belongs to;
// each frame's bytes are then found in what the terminal read, in order, and
// the read that brought a frame's last byte is when the frame reached the
// terminal. The show's time and the wall clock differ by an origin the
// outside cannot see (when the program started its clock): the median of
// arrival minus show time stands for it, and each frame's offset from it is
// how far off the show's timeline the frame reached the screen.
//
// Where the benchmark is built with it, a small library loaded into the
// program (bench/preload/write_times.cpp) also notes when each of its writes
// to the terminal returned: what the pseudo-terminal took to deliver a frame
// is then told apart from how late the program wrote it.
//
// Shared by the benchmarks that play the show on a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"

namespace vif::bench {

inline std::uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

// One output event of an asciicast v2 recording: its time and its bytes.
struct RecordedFrame {
  std::uint64_t time_ns = 0;
  std::string bytes;
};

namespace detail {

inline void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The JSON string that starts after the quote at `i`; `i` ends past its
// closing quote. False on a string that is not whole.
inline bool ParseJsonString(const std::string& line, std::size_t& i, std::string& out) {
  auto hex4 = [&](std::size_t at, std::uint32_t& v) {
    if (at + 4 > line.size()) return false;
    v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      const char h = line[k];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') v |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') v |= static_cast<std::uint32_t>(h - 'A' + 10);
      else return false;
    }
    return true;
  };
  while (i < line.size()) {
    const char c = line[i++];
    if (c == '"') return true;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i >= line.size()) return false;
    const char e = line[i++];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'u': {
        std::uint32_t v = 0;
        if (!hex4(i, v)) return false;
        i += 4;
        if (v >= 0xD800 && v < 0xDC00 && i + 6 <= line.size() && line[i] == '\\' && line[i + 1] == 'u') {
          std::uint32_t low = 0;
          if (hex4(i + 2, low) && low >= 0xDC00 && low < 0xE000) {
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        AppendUtf8(out, v);
        break;
      }
      default: out.push_back(e); break;  // \" \\ \/
    }
  }
  return false;
}

}  // namespace detail

// The output events of an asciicast v2 file, in order; empty if it cannot
// be read. Lines that are not output events (the header, input, resizes)
// are passed over.
inline std::vector<RecordedFrame> ReadAsciicast(const std::string& path) {
  std::vector<RecordedFrame> frames;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '[') continue;
    char* end = nullptr;
    const double seconds = std::strtod(line.c_str() + 1, &end);
    std::size_t i = static_cast<std::size_t>(end - line.c_str());
    const std::size_t kind = line.find('"', i);
    if (kind == std::string::npos || line.compare(kind, 4, "\"o\",") != 0) continue;
    i = line.find('"', kind + 4);
    if (i == std::string::npos) continue;
    ++i;
    RecordedFrame f;
    f.time_ns = static_cast<std::uint64_t>(seconds * 1e9 + 0.5);
    if (detail::ParseJsonString(line, i, f.bytes)) frames.push_back(std::move(f));
  }
  return frames;
}

// One read of the terminal's side: the stream's length after it, and
// CLOCK_MONOTONIC as it returned.
struct PtyRead {
  std::size_t end;
  std::uint64_t time_ns;
};

// The terminal's side of a pseudo-terminal, with a program run on the other.
class PtyTerminal {
 public:
  // When the program's output first holds `question`, the terminal writes
  // `reply`: typed keys and answers alike (a key typed before an answer must
  // still reach the program as a key).
  struct Answer {
    std::string question;
    std::string reply;
  };

  PtyTerminal(int columns, int rows, std::vector<Answer> answers)
      : answers_(std::move(answers)), columns_(columns), rows_(rows) {
    answered_.assign(answers_.size(), false);
  }
  ~PtyTerminal() {
    if (reader_.joinable()) {
      stop_ = true;
      reader_.join();
    }
    if (master_ >= 0) close(master_);
  }
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Starts `argv` (argv[0] a path) on the slave as the controlling terminal
  // of a session of its own, with `env` added to this environment (an entry
  // without '=' names a variable taken out of it: the terminal this runs in
  // must not be the one the program takes itself to be in); the reader
  // starts first. False if the pseudo-terminal cannot be made.
  bool Start(const std::vector<std::string>& argv, std::vector<std::string> env = {}) {
#ifdef VIF_WRITE_TIMES_LIBRARY
    write_times_path_ = "/tmp/vif-write-times-" + std::to_string(getpid()) + ".txt";
    env.push_back(std::string("LD_PRELOAD=") + VIF_WRITE_TIMES_LIBRARY);
    env.push_back("VIF_WRITE_TIMES=" + write_times_path_);
#endif
    int slave = -1;
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns_);
    ws.ws_row = static_cast<unsigned short>(rows_);
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
      std::perror("openpty");
      return false;
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    reader_ = std::thread([this] { Read(); });
    start_ns_ = MonotonicNs();
    child_ = fork();
    if (child_ == 0) {
      login_tty(slave);  // a session of its own, the slave its terminal and stdio
      for (const std::string& e : env) {
        if (e.find('=') == std::string::npos) unsetenv(e.c_str());
        else putenv(const_cast<char*>(e.c_str()));
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      std::perror(args[0]);
      _exit(127);
    }
    close(slave);
    if (child_ < 0) {
      std::perror("fork");
      return false;
    }
    return true;
  }

  // Waits for the program to end and for the reader to drain what it wrote;
  // the exit code (128+N for signal N), its CPU time and its wall time.
  int Wait(double& cpu_seconds, double& wall_seconds) {
    int status = 0;
    rusage usage{};
    wait4(child_, &status, 0, &usage);
    wall_seconds = static_cast<double>(MonotonicNs() - start_ns_) / 1e9;
    cpu_seconds = CpuSecondsOf(usage);
    // The slave's last close makes the master's reads fail (EIO) once the
    // bytes still queued are read: the reader ends by itself.
    drain_deadline_ns_ = MonotonicNs() + 2'000'000'000u;
    reader_.join();
    if (!write_times_path_.empty()) {
      if (FILE* f = std::fopen(write_times_path_.c_str(), "r")) {
        unsigned long long end = 0, time_ns = 0;
        while (std::fscanf(f, "%llu %llu", &end, &time_ns) == 2)
          writes_.push_back({static_cast<std::size_t>(end), static_cast<std::uint64_t>(time_ns)});
        std::fclose(f);
      }
      std::remove(write_times_path_.c_str());
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Everything the program wrote, and the reads that brought it.
  const std::string& stream() const { return stream_; }
  const std::vector<PtyRead>& reads() const { return reads_; }
  std::uint64_t start_ns() const { return start_ns_; }
  // Whether the reader ran at a real-time priority, so that a loaded machine
  // delays the program but not the measurement of it.
  bool reader_real_time() const { return reader_real_time_; }

  // When the byte at `offset` of the stream reached the terminal.
  std::uint64_t ArrivalOf(std::size_t offset) const { return TimeOf(reads_, offset); }
  // When the program's write of that byte returned; 0 where not known (a
  // build without the library, a program that did not exit normally).
  std::uint64_t WrittenAt(std::size_t offset) const { return TimeOf(writes_, offset); }
  bool knows_writes() const { return !writes_.empty(); }

 private:
  static std::uint64_t TimeOf(const std::vector<PtyRead>& parts, std::size_t offset) {
    const auto it = std::upper_bound(parts.begin(), parts.end(), offset,
                                     [](std::size_t o, const PtyRead& r) { return o < r.end; });
    return it == parts.end() ? 0 : it->time_ns;
  }

  void Read() {
    sched_param sp{};
    sp.sched_priority = 1;
    reader_real_time_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
    stream_.reserve(1 << 20);
    reads_.reserve(8192);
    char buf[65536];
    while (!stop_) {
      if (drain_deadline_ns_ != 0 && MonotonicNs() > drain_deadline_ns_) break;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      const std::uint64_t now = MonotonicNs();
      if (n <= 0) break;  // EIO: the program's side is closed
      stream_.append(buf, static_cast<std::size_t>(n));
      reads_.push_back({stream_.size(), now});
      for (std::size_t i = 0; i < answers_.size(); ++i) {
        if (answered_[i] || stream_.find(answers_[i].question) == std::string::npos) continue;
        answered_[i] = true;
        (void)!write(master_, answers_[i].reply.data(), answers_[i].reply.size());
      }
    }
  }

  std::vector<Answer> answers_;
  std::vector<bool> answered_;
  int columns_ = 80, rows_ = 24;
  int master_ = -1;
  pid_t child_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> drain_deadline_ns_{0};
  std::uint64_t start_ns_ = 0;
  bool reader_real_time_ = false;

  std::string stream_;
  std::vector<PtyRead> reads_;
  std::string write_times_path_;
  std::vector<PtyRead> writes_;  // the program's writes: the stream's length after each
};

// Where each recorded frame reached the terminal: its bytes found in the
// stream in order, each search starting where the last frame ended. A frame
// whose bytes are not there (the terminal got something else) is left out.
struct FrameArrival {
  std::uint64_t show_ns;
  std::uint64_t arrival_ns;  // CLOCK_MONOTONIC
  std::size_t frame;         // index into the recording
  std::size_t end;           // where its bytes end in the stream
  std::uint64_t written_ns;  // when the program's write of its last byte returned; 0 if not known
};

inline std::vector<FrameArrival> MatchFrames(const PtyTerminal& term, const std::vector<RecordedFrame>& frames,
                                             std::size_t& unmatched) {
  std::vector<FrameArrival> out;
  unmatched = 0;
  std::size_t pos = 0;
  const std::string& s = term.stream();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string& b = frames[i].bytes;
    const std::size_t at = s.compare(pos, b.size(), b) == 0 ? pos : s.find(b, pos);
    if (b.empty() || at == std::string::npos) {
      ++unmatched;
      continue;
    }
    pos = at + b.size();
    out.push_back({frames[i].time_ns, term.ArrivalOf(pos - 1), i, pos, term.WrittenAt(pos - 1)});
  }
  return out;
}

// The frames' offsets from the show's timeline, in ms: arrival minus show
// time, less the median of that (the origin the outside cannot see).
struct TimelineOffsets {
  std::vector<double> offset_ms;  // one a frame, in the order given
  double origin_ns = 0;           // the median, CLOCK_MONOTONIC at show time 0

  double MedianAbs() const { return Percentile(Abs(), 0.5); }
  double P99Abs() const { return Percentile(Abs(), 0.99); }
  double MaxAbs() const { return Percentile(Abs(), 1.0); }
  std::size_t Beyond(double ms) const {
    return static_cast<std::size_t>(std::count_if(offset_ms.begin(), offset_ms.end(),
                                                  [ms](double o) { return o > ms || o < -ms; }));
  }
  std::vector<double> Abs() const {
    std::vector<double> a;
    for (double o : offset_ms) a.push_back(o < 0 ? -o : o);
    return a;
  }
};

inline TimelineOffsets OffsetsOf(const std::vector<FrameArrival>& arrivals) {
  TimelineOffsets t;
  std::vector<double> raw;
  for (const FrameArrival& a : arrivals)
    raw.push_back(static_cast<double>(a.arrival_ns) - static_cast<double>(a.show_ns));
  t.origin_ns = Median(raw);
  for (double r : raw) t.offset_ms.push_back((r - t.origin_ns) / 1e6);
  return t;
}

// The same for when the program wrote each frame, on the arrivals' origin:
// how much of a frame's offset is the program's. Frames whose write time is
// not known are left out.
inline TimelineOffsets WriteOffsetsOf(const std::vector<FrameArrival>& arrivals, double origin_ns) {
  TimelineOffsets t;
  t.origin_ns = origin_ns;
  for (const FrameArrival& a : arrivals)
    if (a.written_ns != 0)
      t.offset_ms.push_back((static_cast<double>(a.written_ns) - static_cast<double>(a.show_ns) - origin_ns) / 1e6);
  return t;
}

// Of the frames more than `limit_ms` off the timeline at the terminal, those
// whose write() returned that far off too (the program wrote them late) and
// those written in time (the pseudo-terminal delivered them late). Frames
// whose write time is not known are in neither.
struct LateFrames {
  std::size_t written_late = 0;
  std::size_t delivered_late = 0;
};

inline LateFrames SplitLate(const std::vector<FrameArrival>& arrivals, const TimelineOffsets& offsets, double limit_ms) {
  LateFrames late;
  for (std::size_t i = 0; i < arrivals.size() && i < offsets.offset_ms.size(); ++i) {
    const double at_terminal_ms = offsets.offset_ms[i];
    if ((at_terminal_ms <= limit_ms && at_terminal_ms >= -limit_ms) || arrivals[i].written_ns == 0) continue;
    const double written_ms = (static_cast<double>(arrivals[i].written_ns) - static_cast<double>(arrivals[i].show_ns) -
                               offsets.origin_ns) / 1e6;
    (written_ms > limit_ms || written_ms < -limit_ms ? late.written_late : late.delivered_late) += 1;
  }
  return late;
}

}  // namespace vif::bench
