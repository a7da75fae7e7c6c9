/*
 * Checks how key arguments of the form milliseconds, colon, text become timed key events, and how
 * the command line gathers them into a script. The parser is tried alone first, then the sorting,
 * then ParseOptions, which also supplies a default key and refuses scripts that could not end a
 * headless show.
 */
#include "host/key_script.h"

#include <gtest/gtest.h>

#include "app/options.h"

namespace vif {
namespace {

struct KeyArgCase {
  const char* arg;
  std::uint64_t time_ms;
  std::vector<KeyEvent> events;
};

TEST(KeyScript, ParsesTextAndEscapes) {
  // A doubled backslash reaches the parser as an escape to decode, while \xC3\xBC in the last but
  // one case is two raw bytes. One time serves all keys of an argument, and only the first colon
  // ends it, so "3:a:b" holds a colon key.
  const KeyArgCase cases[] = {
      {"0:\\r", 0, {KeyEvent::Code(13)}},
      {"1500:ab", 1500, {KeyEvent::Code('a'), KeyEvent::Code('b')}},
      {"7:\\e\\b\\\\", 7, {KeyEvent::Code(27), KeyEvent::Code(8), KeyEvent::Code('\\')}},
      {"0:\\x03", 0, {KeyEvent::Break()}},
      {"0:\\x81\\xfF", 0, {KeyEvent::Code(0x81), KeyEvent::Code(0xFF)}},
      {"0:\xC3\xBC\xC2\xA1", 0, {KeyEvent::Code(0x81), KeyEvent::Code(0xAD)}},  // "ü¡" as UTF-8
      {"3:a:b", 3, {KeyEvent::Code('a'), KeyEvent::Code(':'), KeyEvent::Code('b')}},
  };
  for (const auto& c : cases) {
    std::vector<ScriptedKey> keys;
    std::string error;
    ASSERT_TRUE(ParseKeyArgument(c.arg, keys, error)) << c.arg << ": " << error;
    ASSERT_EQ(keys.size(), c.events.size()) << c.arg;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].time_ms, c.time_ms) << c.arg;
      EXPECT_EQ(keys[i].event, c.events[i]) << c.arg << " key " << i;
    }
  }
}

// A refused argument must leave the key list empty, even when its time was good. The last number
// is larger than 64 bits can hold.
TEST(KeyScript, RejectsMalformedArgumentsWithOneLine) {
  for (const char* bad : {"", "\\r", ":\\r", "x:\\r", "-1:a", "12", "12:", "0:\\", "0:\\q", "0:\\x3", "0:\\xZZ",
                          "0:\xFF", "0:\xE2\x82\xAC" /* the euro sign: no PC key */,
                          "99999999999999999999:a"}) {
    std::vector<ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(ParseKeyArgument(bad, keys, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(error.find('\n'), std::string::npos) << bad;
    EXPECT_TRUE(keys.empty()) << bad;
  }
}

// Both keys at 10 must stay in the order given, or typed text would come out scrambled.
TEST(KeyScript, SortsByTimeKeepingOrderWithinATime) {
  std::vector<ScriptedKey> keys = {{50, KeyEvent::Code('c')}, {10, KeyEvent::Code('a')}, {10, KeyEvent::Code('b')}};
  SortKeyScript(keys);
  EXPECT_EQ(keys[0].event, KeyEvent::Code('a'));
  EXPECT_EQ(keys[1].event, KeyEvent::Code('b'));
  EXPECT_EQ(keys[2].event, KeyEvent::Code('c'));
}

std::optional<Options> Parse(std::vector<std::string> args, std::string& error) { return ParseOptions(args, error); }

TEST(CommandLine, HeadlessTypesEnterAtZeroByDefault) {
  std::string error;
  auto o = Parse({"--headless"}, error);
  ASSERT_TRUE(o) << error;
  ASSERT_EQ(o->keys.size(), 1u);
  EXPECT_EQ(o->keys[0].time_ms, 0u);
  EXPECT_EQ(o->keys[0].event, KeyEvent::Code(13));
  o = Parse({"--headless", "--key", "900:x", "--key=100:\\r", "--record", "a.cast"}, error);
  ASSERT_TRUE(o) << error;
  // The keys given replace the default Enter, which at time 0 would otherwise sort first. They are
  // sorted too: 100 comes before 900 though it was given later.
  EXPECT_EQ(o->keys[0].time_ms, 100u);
  EXPECT_EQ(*o->record_path, "a.cast");
}

TEST(CommandLine, BadCommandLinesAreRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"}, {"--record"}, {"--key", "1:a"},  // keys outside a headless run
      {"--headless", "--key"}, {"--headless", "--key", "1"}, {"--headless", "--key", "5:abc"},  // never Enter
      {"-x"}};
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(Parse(args, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

// A break ends the show by itself, so this script passes without an Enter, unlike "5:abc" above.
TEST(CommandLine, BreakAloneEndsAHeadlessShow) {
  std::string error;
  EXPECT_TRUE(Parse({"--headless", "--key", "0:\\x03"}, error)) << error;
}

}  // namespace
}  // namespace vif
