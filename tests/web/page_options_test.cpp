/*
 * Checks how the query part of the page's address becomes options, or a refusal with a one-line
 * error. Accepted queries and defaults come first, then refusals, percent decoding, and the form
 * of the error text. Key scripts are also given to the command line's own parser, so that the two
 * cannot drift apart in what they refuse or how they say it.
 */
#include "web/page_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace vif {
namespace {

TEST(PageOptions, ReadsTheTestModeFromTheAddress) {
  std::string error;
  // `%5C` decodes to a backslash, so the first script is `0:\r`, one Enter. The `+` is a space, so
  // the second types three keys, all at 5000. A repeated `key=` adds to the script, an unknown
  // name is ignored, and a bare `aspect` turns it on.
  const auto o = ParsePageQuery("?virtual=1&at=10000&key=0:%5Cr&key=5000:a+b&utm_source=x&aspect", error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->virtual_time);
  EXPECT_EQ(o->at_ms, 10'000u);
  EXPECT_TRUE(o->aspect);
  EXPECT_FALSE(o->trace);
  const std::vector<ScriptedKey> keys = {
      {0, KeyEvent::Code(13)}, {5000, KeyEvent::Code('a')}, {5000, KeyEvent::Code(' ')}, {5000, KeyEvent::Code('b')}};
  EXPECT_EQ(o->keys, keys);
}

TEST(PageOptions, DefaultsToRealTimeAndEnterAtZeroInVirtualTime) {
  std::string error;
  const auto real = ParsePageQuery("", error);
  ASSERT_TRUE(real) << error;
  EXPECT_FALSE(real->virtual_time);
  EXPECT_TRUE(real->keys.empty());
  const auto virt = ParsePageQuery("virtual=true", error);
  ASSERT_TRUE(virt) << error;
  EXPECT_EQ(virt->keys, (std::vector<ScriptedKey>{{0, KeyEvent::Code(13)}}));
  EXPECT_FALSE(virt->at_ms);
}

// The twenty nines exceed what 64 bits hold, so they must be refused and not wrap to some valid
// time.
TEST(PageOptions, RefusesWhatItCannotDoWithOneLine) {
  const struct {
    const char* query;
    const char* says;
  } cases[] = {
      {"virtual=1&at=soon", "at= takes whole milliseconds"},
      {"virtual=1&at=-5", "at= takes whole milliseconds"},
      {"virtual=1&at=99999999999999999999", "at= takes whole milliseconds"},
      {"virtual=1&key=5000", "key=5000: --key wants MS:TEXT"},
      {"virtual=1&key=0:%5Cq", "escape \\q is unknown"},
      {"at=1000", "go with virtual=1"},
      {"key=0:%5Cr", "go with virtual=1"},
      {"virtual=maybe", "virtual= takes 1 or 0"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParsePageQuery(c.query, error)) << c.query;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.query << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// `%zz` has no hex digits and `%4` lacks its second, so both stay as they are.
TEST(PageOptions, DecodesEscapesAndKeepsMalformedOnesAsWritten) {
  EXPECT_EQ(DecodeQueryComponent("a%20b+c%5c%C3%A9"), "a b c\\\xC3\xA9");
  EXPECT_EQ(DecodeQueryComponent("100%"), "100%");
  EXPECT_EQ(DecodeQueryComponent("%zz%4"), "%zz%4");
}

TEST(PageOptions, RefusesAKeyScriptInTheSameLineAsTheCommandLine) {
  // What --key refuses, key= refuses, with the command line's own words.
  const struct {
    // The second query lacks `virtual=1` yet must get the script's own refusal, so the script is
    // checked before that rule.
    const char* query;
    std::vector<std::string> args;
  } cases[] = {
      {"virtual=1&key=5000:%5Cx03", {"--headless", "--key", "5000:\\x03"}},
      {"key=0:abc", {"--headless", "--key", "0:abc"}},
      {"virtual=1&key=0:hi%5Cn", {"--headless", "--key", "0:hi\\n"}},
  };
  for (const auto& c : cases) {
    std::string page_error, command_error;
    EXPECT_FALSE(ParsePageQuery(c.query, page_error)) << c.query;
    EXPECT_FALSE(ParseOptions(c.args, command_error)) << c.query;
    EXPECT_EQ(page_error, command_error) << c.query;
    // Equal messages could both be wrong; this pins down the reason.
    EXPECT_NE(page_error.find("would wait for ever"), std::string::npos) << page_error;
  }
  std::string error;
  EXPECT_TRUE(ParsePageQuery("virtual=1&key=500:%5Cx03", error)) << "a break during the first fade ends it: " << error;
}

TEST(PageOptions, AValueInTheLineHasNoNulAndIsCutShort) {
  const struct {
    // `%00` becomes a NUL only on decoding, and the error must show it as the four characters
    // `\x00`. Of 5000 sevens it quotes 40.
    std::string query;
    std::string says;
  } cases[] = {
      {"virtual=1&at=12%00345", "not '12\\x00345'"},
      {"virtual=1&at=" + std::string(5000, '7'), "not '" + std::string(40, '7') + "...'"},
      {"virtual=1&key=0:%5Cq%00x", "key=0:\\q\\x00x: --key escape \\q is unknown"},
      {"aspect=%00", "aspect= takes 1 or 0, not '\\x00'"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParsePageQuery(c.query, error)) << c.query.substr(0, 40);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\0'), std::string::npos) << error;
    EXPECT_LT(error.size(), 200u) << error;
  }
}

}  // namespace
}  // namespace vif
