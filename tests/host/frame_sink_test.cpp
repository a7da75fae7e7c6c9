/*
 * Sends frames and a beep through a FrameFanOut to two probes and compares their shared log with
 * the full sequence expected, so a lost, doubled or swapped call shows up.
 */
#include "host/frame_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vif {
namespace {

// Writes down what it got, in a log the sinks share: the order is seen too.
struct Probe : FrameSink {
  Probe(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
  void Show(const Frame& f) override { log.push_back(name + " frame " + std::to_string(f.time_ns)); }
  void Beep(std::uint64_t t) override { log.push_back(name + " beep " + std::to_string(t)); }
  std::string name;
  std::vector<std::string>& log;
};

TEST(FrameFanOut, EverySinkGetsEveryFrameAndBeepInTheOrderAdded) {
  std::vector<std::string> log;
  Probe a("a", log), b("b", log);
  FrameFanOut fan;
  // Before the first Show there is no last frame, and last() says so with an empty optional.
  EXPECT_FALSE(fan.last().has_value());
  fan.Add(&a);
  fan.Add(&b);
  Frame f;
  f.time_ns = 1;
  fan.Show(f);
  fan.Beep(2);
  f.time_ns = 3;
  fan.Show(f);
  EXPECT_EQ(log, (std::vector<std::string>{"a frame 1", "b frame 1", "a beep 2", "b beep 2", "a frame 3", "b frame 3"}));
  ASSERT_TRUE(fan.last().has_value());
  // The beep at 2 leaves the remembered frame alone; the second Show replaces it.
  EXPECT_EQ(fan.last()->time_ns, 3u) << "the last frame, for a front end that lost its screen";
}

}  // namespace
}  // namespace vif
