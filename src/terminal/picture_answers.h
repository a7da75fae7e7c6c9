// Whether the terminal draws pictures, from what it answers at start-up:
// kitty's graphics protocol (an answer to a query transmission that comes
// before the device-attributes reply), sixel (attribute 4 in that reply),
// and the size of its text area and of a cell in pixels.
//
// The questions go in at most two rounds, each ended by the device
// attributes, which every terminal answers. A terminal that does not know
// an application program command (ESC _) prints it as text, so kitty's
// questions go only to a terminal known to take them: one whose TERM names
// it, in the first round; else one that names itself when asked its
// version (XTVERSION, in the first round), or whose environment names it,
// in a second round. The same goes for the mode report request (DECRQM),
// whose '$' a simple parser does not know either. The answers run through a
// small state machine: once a round's device attributes are in, nothing
// later counts for that round (an answer that comes late is a terminal that
// did not answer in time).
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

// Which of the two rounds asked kitty's questions.
enum class KittyAsked : std::uint8_t { kNot, kFirst, kSecond };

struct PictureAnswers {
  enum class State : std::uint8_t {
    kUnasked,         // nothing sent yet
    kFirstRound,      // the first round's questions are out
    kFirstAnswered,   // its device attributes came; a second round may follow
    kSecondRound,     // the second round's questions are out
    kAnswered,        // the last round's device attributes came: nothing more counts
  };
  State state = State::kUnasked;
  KittyAsked kitty_asked = KittyAsked::kNot;
  bool modes_asked = false;   // the mode report request went out in a round
  bool kitty = false;         // answered OK to the query transmission
  bool kitty_frames = false;  // composed a frame onto the probe image
  bool sixel = false;         // listed attribute 4
  PixelSize text_area;        // CSI 14 t: the text area
  PixelSize cell;             // CSI 16 t: one cell
  std::string terminal_name;  // its answer to XTVERSION ("kitty(0.26.5)"), if any
  friend bool operator==(const PictureAnswers&, const PictureAnswers&) = default;
};

// One answer the terminal gave.
struct PictureAnswer {
  enum class Kind : std::uint8_t {
    kKittyReply,         // ESC _ G i=ID ; message ESC \ : `image_id`, `ok`
    kDeviceAttributes,   // ESC [ ? ... c : `sixel`
    kTextAreaPixels,     // ESC [ 4 ; H ; W t : `size`
    kCellPixels,         // ESC [ 6 ; H ; W t : `size`
    kTerminalName,       // ESC P > | name ESC \ : `name`
    kRoundSent,          // the program sent a round: `kitty` (its questions among them), `modes`
  };
  Kind kind = Kind::kKittyReply;
  std::uint32_t image_id = 0;
  bool ok = false;
  bool sixel = false;
  PixelSize size;
  std::string name;
  bool kitty = false;
  bool modes = false;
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
// that suits it. Which terminal it is: TERM is the terminal's own (ssh
// passes it on, a terminal started inside another sets its own); the
// variables a terminal sets for its shell (KITTY_WINDOW_ID, TERM_PROGRAM,
// KONSOLE_VERSION, VTE_VERSION, ...) are inherited by whatever runs in
// it, a terminal started inside it too, so they count only where the
// terminal did not name itself.
struct TerminalSetting {
  bool multiplexer = false;
  bool sixteen_colours = false;
  bool plain_console = false;          // the Linux console: the cursor and the fence only
  bool kitty_by_term = false;          // TERM names a terminal that speaks kitty's protocol
  bool modes_by_term = false;          // TERM names one that knows the mode report request
  bool kitty_by_environment = false;   // its variables name one that speaks kitty's protocol
  bool modes_by_environment = false;   // its variables name one that knows the mode request
};

// What the environment holds, for TerminalSettingFor.
struct TerminalEnvironment {
  std::string_view term;
  std::string_view term_program;  // $TERM_PROGRAM
  bool tmux = false;              // $TMUX set
  bool kitty_window_id = false;   // $KITTY_WINDOW_ID set
  bool konsole_version = false;   // $KONSOLE_VERSION set
  bool vte_version = false;       // $VTE_VERSION set (GNOME Terminal and others)
  bool wt_session = false;        // $WT_SESSION set (Windows Terminal)
  bool sixteen_colours = false;   // the colour depth TERM gives
};
TerminalSetting TerminalSettingFor(const TerminalEnvironment& environment);

// Whether a terminal's own name (its XTVERSION answer) is one that speaks
// kitty's graphics protocol: kitty, WezTerm, ghostty, Konsole.
bool NamesKittyTerminal(std::string_view terminal_name);

// What a round asks beyond the questions every round has.
struct RoundPlan {
  bool kitty = false;  // kitty's graphics questions
  bool modes = false;  // the mode report request (synchronized output)
  bool any() const { return kitty || modes; }
  friend bool operator==(const RoundPlan&, const RoundPlan&) = default;
};
// The first round: kitty's questions and the mode request where TERM names
// a terminal that takes them (no round trip more for kitty, over ssh too).
RoundPlan FirstRoundPlan(TerminalView wanted, const TerminalSetting& setting);
// After the first round's answers: what a second round asks, if anything
// (nothing where the first went unanswered, or asked it all already).
RoundPlan SecondRoundPlan(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting);
// A round's event for the state machine.
PictureAnswer RoundSent(const RoundPlan& plan);

// kitty's protocol where it is spoken, else sixel, else the cells; pictures
// need the pixel size of a cell (from the answers, or the text area and the
// size in cells).
ViewDecision ChooseView(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting);

// One cell in pixels: as answered, else the text area's share of
// `columns` x `rows`; unknown if neither was said.
PixelSize CellPixels(const PictureAnswers& answers, int columns, int rows);

// A multiplexer: $TMUX set, or a TERM that screen or tmux set.
bool InsideMultiplexer(std::string_view term, bool tmux_variable_set);

// Whether the answers so far say kitty's protocol, or sixel: only from a
// round whose device attributes came.
bool KittyAnswered(const PictureAnswers& answers);
bool SixelAnswered(const PictureAnswers& answers);

}  // namespace vif
