#include "display/keyboard.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace vif {
namespace {

TEST(Keyboard, KeepsEveryKeyOfALongPasteInOrder) {
  // Far more than any BIOS buffer holds: a paste of 100,000 characters and
  // the Enter after it.
  constexpr std::size_t kPasted = 100'000;
  Keyboard keyboard;
  for (std::size_t i = 0; i < kPasted; ++i) keyboard.Press({static_cast<std::uint8_t>('a' + i % 26), 0});
  keyboard.Press({key_code::kEnter, 0});
  ASSERT_EQ(keyboard.size(), kPasted + 1);
  for (std::size_t i = 0; i < kPasted; ++i)
    ASSERT_EQ(keyboard.Take(), (Keystroke{static_cast<std::uint8_t>('a' + i % 26), 0})) << i;
  EXPECT_EQ(keyboard.Take(), (Keystroke{key_code::kEnter, 0}));
  EXPECT_FALSE(keyboard.Waiting());
}

TEST(Keyboard, BreakRaisesItsInterruptAndQueuesNothing) {
  Keyboard keyboard;
  keyboard.PressBreak();  // nobody took the interrupt over: nothing happens
  int breaks = 0;
  keyboard.break_handler = [&] { ++breaks; };
  keyboard.PressBreak();
  EXPECT_EQ(breaks, 1);
  EXPECT_FALSE(keyboard.Waiting());
}

}  // namespace
}  // namespace vif
