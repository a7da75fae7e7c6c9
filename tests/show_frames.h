// The whole show's frames, as the tests look at them: Enter typed at once
// (as --export plays it with no --key), every frame kept.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "show/intro/run_intro.h"
#include "test_pc.h"

namespace vif::test {

// Played once for the whole test program.
inline const FrameLog& ShowFrames() {
  static const FrameLog log = [] {
    FrameLog l;
    TestPc pc(Keys({"0:\\r"}));
    pc.host.AddSink(&l);
    try {
      RunIntro(pc.show);
    } catch (const ProgramExit&) {
    }
    return l;
  }();
  return log;
}

// The frame on screen at `t_ns`: the last one shown at or before it.
inline const Frame& FrameAt(const FrameLog& log, std::uint64_t t_ns) {
  auto it = std::upper_bound(log.frames.begin(), log.frames.end(), t_ns,
                             [](std::uint64_t t, const Frame& f) { return t < f.time_ns; });
  EXPECT_NE(it, log.frames.begin()) << "no frame yet at " << t_ns << " ns";
  return *std::prev(it);
}

}  // namespace vif::test
