#include "host/input_source.h"

namespace vif {

bool NoInput::Await(std::optional<std::uint64_t> timeout_ns) {
  // With no limit nothing could ever wake it; the host never asks for that.
  const timespec ts = ToTimespec(timeout_ns.value_or(0));
  nanosleep(&ts, nullptr);
  return false;
}

}  // namespace vif
