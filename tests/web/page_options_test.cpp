#include "web/page_options.h"

#include <gtest/gtest.h>

namespace vif {
namespace {

TEST(PageOptions, ReadsTheTestModeFromTheAddress) {
  std::string error;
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

TEST(PageOptions, DecodesEscapesAndKeepsMalformedOnesAsWritten) {
  EXPECT_EQ(DecodeQueryComponent("a%20b+c%5c%C3%A9"), "a b c\\\xC3\xA9");
  EXPECT_EQ(DecodeQueryComponent("100%"), "100%");
  EXPECT_EQ(DecodeQueryComponent("%zz%4"), "%zz%4");
}

}  // namespace
}  // namespace vif
