/*
 * Plays a key script against a clock that jumps instead of sleeping: the waits and the poll go
 * through DeliverUpTo, which moves the clock to each due key's time before pressing it.
 */
#include "host/virtual_host.h"

#include <algorithm>

#include "display/keyboard.h"

namespace vif {

VirtualHost::VirtualHost(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) { SortKeyScript(keys_); }

void VirtualHost::DeliverUpTo(std::uint64_t time_ns, Keyboard& keyboard) {
  while (next_key_ < keys_.size() && keys_[next_key_].time_ms * 1'000'000 <= time_ns) {
    const ScriptedKey& k = keys_[next_key_++];
    clock_.AdvanceTo(k.time_ms * 1'000'000);
    k.event.PressOn(keyboard);
  }
}

void VirtualHost::WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) {
  DeliverUpTo(deadline_ns, keyboard);
  clock_.AdvanceTo(deadline_ns);
}

void VirtualHost::WaitForKey(Keyboard& keyboard) {
  PollKeys(keyboard);
  if (keyboard.Waiting()) return;
  if (next_key_ == keys_.size()) throw KeyScriptEnded{};
  // PollKeys has used up the keys already due, so this one lies ahead: at 500 ms, a key for 2000
  // ms moves the clock there.
  DeliverUpTo(std::max(clock_.now_ns(), keys_[next_key_].time_ms * 1'000'000), keyboard);
}

void VirtualHost::PollKeys(Keyboard& keyboard) { DeliverUpTo(clock_.now_ns(), keyboard); }

void VirtualHost::Present(const Frame& frame) { sinks_.Show(frame); }

void VirtualHost::Beep() { sinks_.Beep(clock_.now_ns()); }

}  // namespace vif
