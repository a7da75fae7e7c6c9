// Whether the terminal draws pictures, from what it answers at start-up:
// kitty's graphics protocol (an answer to a query transmission that comes
// before the device-attributes reply), sixel (attribute 4 in that reply),
// and the size of its text area and of a cell in pixels. The answers run
// through a small state machine: once the device attributes, which end the
// round, are in, nothing later counts (an answer that comes late is a
// terminal that did not answer in time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/terminal_view.h"


namespace vif {

// The ids of the probe images of the start-up questions: the query
// transmission (a=q), and the one image that is stored and has a frame
// composed onto it, which tells whether the terminal composes rectangles
// onto a shown image (kitty's animation commands).
constexpr std::uint32_t kKittyQueryImageId = 7301;
constexpr std::uint32_t kKittyFrameProbeImageId = 7302;

struct PixelSize {
  int width = 0;
  int height = 0;
  bool known() const { return width > 0 && height > 0; }
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PictureAnswers {
  enum class State : std::uint8_t { kAsking, kFenced };
  State state = State::kAsking;
  bool kitty = false;         // answered OK to the query transmission
  bool kitty_frames = false;  // composed a frame onto the probe image
  bool sixel = false;         // listed attribute 4
  PixelSize text_area;        // CSI 14 t: the text area
  PixelSize cell;             // CSI 16 t: one cell
  friend bool operator==(const PictureAnswers&, const PictureAnswers&) = default;
};

// One answer the terminal gave.
struct PictureAnswer {
  enum class Kind : std::uint8_t {
    kKittyReply,         // ESC _ G i=ID ; message ESC \ : `image_id`, `ok`
    kDeviceAttributes,   // ESC [ ? ... c : `sixel`
    kTextAreaPixels,     // ESC [ 4 ; H ; W t : `size`
    kCellPixels,         // ESC [ 6 ; H ; W t : `size`
  };
  Kind kind = Kind::kKittyReply;
  std::uint32_t image_id = 0;
  bool ok = false;
  bool sixel = false;
  PixelSize size;
};

// The state machine's one step.
PictureAnswers NextAnswers(PictureAnswers answers, const PictureAnswer& answer);

// Whether the attribute list of a device-attributes reply ("62;4;22")
// names sixel (4).
bool ListsSixel(std::string_view attributes);

enum class ShownAs : std::uint8_t { kCells, kKitty, kSixel };

struct ViewDecision {
  ShownAs shown_as = ShownAs::kCells;
  bool kitty_frames = false;  // kitty: a changed rectangle is composed onto the image
  std::string refusal;        // --pixels where none can be drawn: one line why
};

// What the environment says: a terminal multiplexer (tmux, screen) between
// the program and the terminal passes no pictures through; a terminal
// whose name says 16 colours is an old or a simple one, and keeps the view
// that suits it.
struct TerminalSetting {
  bool multiplexer = false;
  bool sixteen_colours = false;
};

// kitty's protocol where it is spoken, else sixel, else the cells; pictures
// need the pixel size of a cell (from the answers, or the text area and the
// size in cells).
ViewDecision ChooseView(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting);

// One cell in pixels: as answered, else the text area's share of
// `columns` x `rows`; unknown if neither was said.
PixelSize CellPixels(const PictureAnswers& answers, int columns, int rows);

// A multiplexer: $TMUX set, or a TERM that screen or tmux set.
bool InsideMultiplexer(std::string_view term, bool tmux_variable_set);

}  // namespace vif
