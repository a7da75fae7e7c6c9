// The kinds of run: in a terminal or a window on the real clock, headless or
// into a file on a virtual one. Each brings its host and its outputs; the
// runner (app/runner.h) does the rest. main() and the benchmark share these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/frame_sink.h"
#include "host/show_end.h"
#include "terminal/terminal_session.h"
#include "app/options.h"
#include "app/runner.h"

namespace vif {

// What a run measured, for the benchmark.
struct PlayStats {
  std::vector<std::uint64_t> wait_lateness_ns;  // real time only
  std::uint64_t bytes_written = 0;              // to the terminal or the recording
  std::uint64_t frames_written = 0;
  std::uint64_t show_ns = 0;                    // machine time at the end
  std::uint64_t wall_origin_ns = 0;             // real time only: CLOCK_MONOTONIC at show time 0
  std::uint64_t pictures_drawn = 0;             // by the window
  std::string window_drawn_with;                // how the window's pixels reach the display
};

struct PlayHooks {
  std::vector<FrameSink*> extra_sinks;  // also shown every frame
  PlayStats* stats = nullptr;
  // For tests on a real terminal: the clock of the start-up questions, and
  // how many times as fast as the real one the machine's clock runs.
  SessionClock* session_clock = nullptr;
  std::uint32_t clock_speedup = 1;
  // The show has ended (stats are in); a window then waits for a key.
  std::function<void()> show_ended = nullptr;
};

// Plays in the terminal on `in_fd`/`out_fd`, in the view the options pick
// (--cells, --pixels). Returns the exit code; on a host that cannot show
// the show, says why on stderr in one line first.
int PlayInTerminal(int in_fd, int out_fd, const Options& options, const PlayHooks& hooks = {});
// Plays in a window on the real clock; when the show ends the window stays
// on its last screen until a key is pressed in it or it is closed. Without a
// display (or in a build without SDL2) says why on stderr in one line.
int PlayInWindow(const Options& options, const PlayHooks& hooks = {});
// Plays on a virtual clock with the options' key script (in typed order).
int PlayHeadless(const Options& options, const PlayHooks& hooks = {});
// Plays on a virtual clock into the file of --export: a still, a GIF or a
// video. With `progress_fd` a terminal, keeps a progress line there.
int PlayExport(const Options& options, const PlayHooks& hooks = {}, int progress_fd = -1);
// How long the show runs with the options' key script (0 if it never ends).
std::uint64_t ShowLengthNs(const Options& options);

// Plays the run the options ask for: a terminal's on standard input and
// output, a window's, a headless one or an export. Main's one call.
int Play(const Options& options);

}  // namespace vif
