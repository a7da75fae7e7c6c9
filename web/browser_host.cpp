#include "web/browser_host.h"

#include <algorithm>

#include "display/keyboard.h"

namespace vif {

void BrowserHost::Deliver(Keyboard& keyboard) {
  while (!typed_.empty()) {
    typed_.front().PressOn(keyboard);
    typed_.pop_front();
  }
}

void BrowserHost::WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) {
  Deliver(keyboard);
  show_time_.AdvanceTo(deadline_ns);
  const std::uint64_t now_ns = show_time_.now_ns();
  // A deadline the page's clock has passed already (the page woke late) is
  // met at once, with no trip through the browser.
  while (RealNowNs() < now_ns) clock_.SleepUntilNs(now_ns + held_up_ns_);
  std::uint64_t late = RealNowNs() - now_ns;
  if (late > kLongestCatchUpNs) {
    held_up_ns_ += late;  // held up: the show goes on from here
    late = 0;
  }
  lateness_ns_.push_back(late);
  Deliver(keyboard);
}

void BrowserHost::WaitForKey(Keyboard& keyboard) {
  Deliver(keyboard);
  if (keyboard.Waiting()) return;
  while (typed_.empty()) clock_.SleepUntilTyped();
  // The key came when it came: the show's time is the moment it arrived.
  show_time_.AdvanceTo(RealNowNs());
  Deliver(keyboard);
}

}  // namespace vif
