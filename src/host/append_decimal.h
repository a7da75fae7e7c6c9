// Numbers into output text by hand: the hot paths of the front ends write
// many of them, and formatting through printf costs more than the digits.
#pragma once

#include <cstdint>
#include <string>

namespace vif {

inline void AppendDecimal(std::string& out, std::uint64_t n) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) out.push_back(digits[--count]);
}

}  // namespace vif
