// What the terminal said of pictures and of its pixels at start-up, as a
// small state machine over its answers: kitty's graphics protocol (an
// answer to a query transmission that comes before the device-attributes
// reply), sixel (attribute 4 in that reply), the size of its text area and
// of a cell in pixels, and its name (XTVERSION).
//
// The questions go in at most two rounds (see round_plan.h), each ended by
// the device attributes, which every terminal answers. Once a round's
// device attributes are in, nothing later counts for that round: an answer
// that comes late is a terminal that did not answer in time.
#pragma once

#include <cstdint>
#include <string>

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
  // XTSMGRAPHICS: the largest sixel picture the terminal draws now (a
  // picture over it is not drawn at all) and its number of colour
  // registers; unknown (0) where it did not say.
  PixelSize sixel_limit;
  int sixel_registers = 0;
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
    kSixelLimit,         // ESC [ ? 2 ; 0 ; W ; H S : `size`
    kSixelRegisters,     // ESC [ ? 1 ; 0 ; N S : `count`
    kRoundSent,          // the program sent a round: `kitty` (its questions among them), `modes`
  };
  Kind kind = Kind::kKittyReply;
  std::uint32_t image_id = 0;
  bool ok = false;
  bool sixel = false;
  PixelSize size;
  int count = 0;
  std::string name;
  bool kitty = false;
  bool modes = false;
};

// The state machine's one step.
PictureAnswers NextAnswers(PictureAnswers answers, const PictureAnswer& answer);

// Whether the answers so far say kitty's protocol, or sixel: only from a
// round whose device attributes came.
bool KittyAnswered(const PictureAnswers& answers);
bool SixelAnswered(const PictureAnswers& answers);

}  // namespace vif
