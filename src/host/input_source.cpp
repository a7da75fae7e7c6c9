#include "host/input_source.h"

#include <time.h>

namespace vif {

bool NoInput::Await(std::optional<std::uint64_t> timeout_ns) {
  // With no limit nothing could ever wake it; the host never asks for that.
  const std::uint64_t ns = timeout_ns.value_or(0);
  timespec ts{static_cast<time_t>(ns / 1'000'000'000u), static_cast<long>(ns % 1'000'000'000u)};
  nanosleep(&ts, nullptr);
  return false;
}

}  // namespace vif
