// Numbers into output text by hand: the hot paths of the front ends write
// many of them, and formatting through printf costs more than the digits.
#pragma once

#include <cstdint>
#include <string>

namespace vif {

// Writes the digits of `n` at `at`, which has room for kDecimalMax of them;
// returns the end.
constexpr int kDecimalMax = 20;
inline char* PutDecimal(char* at, std::uint64_t n) {
  char digits[kDecimalMax];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) *at++ = digits[--count];
  return at;
}

inline void AppendDecimal(std::string& out, std::uint64_t n) {
  char digits[kDecimalMax];
  out.append(digits, PutDecimal(digits, n));
}

}  // namespace vif
