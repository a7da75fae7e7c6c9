// The page's test mode holds the same still as `vif-intro --export F.png
// --at MS`: the same frame at the same moment, drawn by the same rasteriser.
#include "web/page_still.h"

#include <gtest/gtest.h>

#include <string>

#include "app/options.h"
#include "app/play.h"
#include "config.h"
#include "export/export_files.h"
#include "png_read.h"
#include "render/rasteriser.h"
#include "test_pc.h"

namespace vif::test {
namespace {

struct Moment {
  const char* what;
  std::vector<std::string> keys;  // --key arguments; none: Enter at 0
  std::optional<std::uint64_t> at_ms;
  bool ended;  // the show reaches its end by then
};

TEST(PageStill, HoldsThePictureTheExportWritesForTheSameMoment) {
  if (!VIF_HAVE_PNG) GTEST_SKIP() << "no libpng: nothing to export";
  const Moment moments[] = {
      {"power-on, before the first frame", {}, 0, false},
      {"the start-up line fading", {}, 300, false},
      {"the sign", {}, 10'000, false},
      {"the logo page", {}, 23'000, false},
      {"the end of the show", {}, std::nullopt, true},
      {"after the end: the cursor in its other blink phase", {}, 25'600, true},
      {"a line typed during the sign, echoed", {"15000:hello", "40000:\\r"}, 30'000, false},
      {"the closing page after a late Enter", {"15000:hello", "40000:\\r"}, std::nullopt, true},
  };
  ExportDirectory dir;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    std::vector<std::string> args = {"--export", dir.File("still.png")};
    if (m.at_ms) args.insert(args.end(), {"--at", std::to_string(*m.at_ms)});
    for (const std::string& k : m.keys) args.insert(args.end(), {"--key", k});
    std::string error;
    const auto options = ParseOptions(args, error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(PlayExport(*options), 0);
    Picture exported;
    ASSERT_TRUE(ReadPng(dir.File("still.png"), exported, error)) << error;

    const PageStill still = PlayToStill(options->keys, m.at_ms);
    Picture held;
    RasteriseFrame(still.frame, still.time_ns, held);
    EXPECT_TRUE(held == exported);
    EXPECT_EQ(still.show_ended, m.ended);
  }
}

TEST(PageStill, AScriptWithoutEnterHoldsTheScreenWhereTheShowWaits) {
  // The export refuses such a script; the page shows what a PC would: the
  // echoed line, waiting for ever.
  const PageStill still = PlayToStill(Keys({"0:hi"}), std::nullopt);
  EXPECT_FALSE(still.show_ended);
  EXPECT_EQ(still.frame.rows, 25);
  EXPECT_EQ(still.frame.character(0, 0), 'h');
  EXPECT_EQ(still.frame.character(1, 0), 'i');
  EXPECT_NEAR(static_cast<double>(still.time_ns) / 1e9, 25.0, 0.1);
}

}  // namespace
}  // namespace vif::test
