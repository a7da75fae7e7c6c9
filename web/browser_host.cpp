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
  // A deadline the page's clock has passed already (the page woke late, or
  // the show is catching up after a background tab) is met at once, with no
  // trip through the browser.
  while (clock_.NowNs() < deadline_ns) clock_.SleepUntilNs(deadline_ns);
  lateness_ns_.push_back(clock_.NowNs() - deadline_ns);
  now_ns_ = std::max(now_ns_, deadline_ns);
  Deliver(keyboard);
}

void BrowserHost::WaitForKey(Keyboard& keyboard) {
  Deliver(keyboard);
  if (keyboard.Waiting()) return;
  while (typed_.empty()) clock_.SleepUntilTyped();
  // The key came when it came: the timeline moves on to that moment.
  now_ns_ = std::max(now_ns_, clock_.NowNs());
  Deliver(keyboard);
}

}  // namespace vif
