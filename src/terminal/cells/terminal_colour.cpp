#include "terminal/cells/terminal_colour.h"

#include "encode/append_decimal.h"

namespace vif {

void AppendSgrColour(std::string& out, ColourDepth depth, std::uint32_t colour, bool background) {
  // Tested before the depth, as kOwnColour is no index, and its bit lies above the 24 that are
  // masked out below, where it would come out as black.
  if (colour == kOwnColour) {
    out += background ? "49" : "39";
    return;
  }
  switch (depth) {
    case ColourDepth::kTrueColour:
      out += background ? "48;2;" : "38;2;";
      AppendDecimal(out, colour >> 16 & 0xFF);
      out.push_back(';');
      AppendDecimal(out, colour >> 8 & 0xFF);
      out.push_back(';');
      AppendDecimal(out, colour & 0xFF);
      break;
    case ColourDepth::k256:
      out += background ? "48;5;" : "38;5;";
      AppendDecimal(out, colour);
      break;
    case ColourDepth::k16:
      // 30-37 and 40-47, the bright ones 90-97 and 100-107.
      AppendDecimal(out, (colour < 8 ? (background ? 40 : 30) : (background ? 100 - 8 : 90 - 8)) + colour);
      break;
  }
}

}  // namespace vif
