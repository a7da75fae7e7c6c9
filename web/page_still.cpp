#include "web/page_still.h"

#include "display/machine.h"
#include "display/text_console.h"
#include "host/frame_sink.h"
#include "host/virtual_host.h"
#include "show/intro/run_intro.h"
#include "show/show.h"

namespace vif {

namespace {

// Thrown to stop the show once its clock would pass the moment.
struct MomentReached {};

// The virtual host of headless runs, stopped at a moment.
class StillHost : public VirtualHost {
 public:
  StillHost(std::vector<ScriptedKey> keys, std::optional<std::uint64_t> at_ns)
      : VirtualHost(std::move(keys)), at_ns_(at_ns) {}

  void WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) override {
    if (at_ns_ && deadline_ns > *at_ns_) throw MomentReached{};
    VirtualHost::WaitUntilNs(deadline_ns, keyboard);
  }
  void NoKeyWaiting(Keyboard& keyboard) override {
    try {
      VirtualHost::NoKeyWaiting(keyboard);
    } catch (const KeyScriptEnded&) {
      throw MomentReached{};  // the sign would test for a key for ever: the screen stays
    }
  }
  void WaitForKey(Keyboard& keyboard) override {
    try {
      VirtualHost::WaitForKey(keyboard);
    } catch (const KeyScriptEnded&) {
      throw MomentReached{};  // nothing will ever be typed: the screen stays
    }
    if (at_ns_ && NowNs() > *at_ns_) throw MomentReached{};
  }

 private:
  std::optional<std::uint64_t> at_ns_;
};

// Keeps the frame on the screen at the moment: the last one shown at or
// before it (the first one shown, if the show showed none that early).
class HeldFrame : public FrameSink {
 public:
  explicit HeldFrame(std::optional<std::uint64_t> at_ns) : at_ns_(at_ns) {}
  void Show(const Frame& frame) override {
    if (!held_ || !at_ns_ || frame.time_ns <= *at_ns_) held_ = frame;
  }
  const std::optional<Frame>& held() const { return held_; }

 private:
  std::optional<std::uint64_t> at_ns_;
  std::optional<Frame> held_;
};

}  // namespace

void PlayShowOnPage(Machine& machine, TextConsole& console) {
  Show show(machine, console);
  RunIntro(show);
}

PageStill PlayToStill(const std::vector<ScriptedKey>& keys, std::optional<std::uint64_t> at_ms) {
  const std::optional<std::uint64_t> at_ns =
      at_ms ? std::optional<std::uint64_t>(*at_ms * 1'000'000) : std::nullopt;
  StillHost host(keys, at_ns);
  HeldFrame held(at_ns);
  host.AddSink(&held);
  Machine machine(host);  // a blank 80x25 screen, light grey on black, cursor top-left
  TextConsole console(machine);

  PageStill still;
  try {
    PlayShowOnPage(machine, console);
  } catch (const ProgramExit& e) {
    still.show_ended = true;
    still.exit_code = e.code;
  } catch (const MomentReached&) {
  }
  machine.Present();
  still.frame = held.held() ? *held.held() : machine.Snapshot();
  still.time_ns = at_ns.value_or(host.NowNs());
  return still;
}

}  // namespace vif
