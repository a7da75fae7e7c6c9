// vif-intro: reads the command line and plays the show where it asks.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "config.h"
#include "app/options.h"
#include "app/play.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = vif::ParseOptions(args, error);
  if (!options) return vif::ReportFailure(error);
  if (options->help) {
    std::fputs(vif::kUsage, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("vif-intro %s\n", VIF_VERSION);
    return 0;
  }
  try {
    return vif::Play(*options);
  } catch (const vif::ShowEnd& e) {  // an end of the show met outside a run
    return e.line().empty() ? e.exit_code() : vif::ReportFailure(e.line(), e.exit_code());
  } catch (const std::exception& e) {
    return vif::ReportFailure(e.what(), vif::kExitUnexpected);
  }
}
