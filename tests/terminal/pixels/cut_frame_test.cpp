// A signal can land anywhere in a frame: the hand-back then follows the
// bytes that went out, however few. Whatever string the cut left open (a
// kitty graphics command, a sixel picture, a CSI), what the hand-back writes
// closes it, and the restore bytes after it are read as themselves, by a
// terminal that reads an APC on through CAN, as kitty does, and by one that
// ends a DCS on CAN, as xterm does.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "display/dac_palette.h"
#include "host/signal_watch.h"
#include "terminal/cells/terminal_renderer.h"
#include "terminal/pixels/picture_renderer.h"

namespace vif {
namespace {

// Just the string states of a terminal's parser: which sequence a byte is
// in, and the control sequences (CSI) it took whole.
class StringStates {
 public:
  enum class State { kGround, kEscape, kCsi, kOsc, kDcs, kApc, kStringEscape };
  void Feed(std::string_view bytes) {
    for (char c : bytes) Step(static_cast<unsigned char>(c));
  }
  State state() const { return state_; }
  std::vector<std::string> taken;

 private:
  void Step(unsigned char c) {
    constexpr unsigned char kCan = 0x18, kEsc = 0x1B;
    switch (state_) {
      case State::kGround:
        if (c == kEsc) state_ = State::kEscape;
        return;
      case State::kEscape:
        state_ = c == '[' ? State::kCsi : c == ']' ? State::kOsc : c == 'P' ? State::kDcs : c == '_' ? State::kApc
                                                                                                      : State::kGround;
        csi_.clear();
        if (c == kEsc) state_ = State::kEscape;
        return;
      case State::kCsi:
        if (c == kCan) state_ = State::kGround;
        else if (c == kEsc) state_ = State::kEscape;
        else if (c >= 0x40 && c <= 0x7E) {
          taken.push_back(csi_ + static_cast<char>(c));
          state_ = State::kGround;
        } else csi_ += static_cast<char>(c);
        return;
      case State::kOsc:
      case State::kDcs:
        if (c == kCan || c == 0x07) state_ = State::kGround;
        else if (c == kEsc) Into(State::kStringEscape);
        return;
      case State::kApc:  // kitty: nothing but ST ends it
        if (c == kEsc) Into(State::kStringEscape);
        return;
      case State::kStringEscape:
        if (c == '\\') state_ = State::kGround;
        else if (string_ == State::kApc) state_ = State::kApc;
        else {
          state_ = State::kEscape;
          Step(c);
        }
        return;
    }
  }
  void Into(State s) {
    string_ = state_;
    state_ = s;
  }
  State state_ = State::kGround;
  State string_ = State::kGround;
  std::string csi_;
};

struct Collect : TerminalOutput {
  std::string bytes;
  void Write(std::string_view b, std::uint64_t) override { bytes += b; }
};

Frame TallScreen(std::uint32_t mode_sets) {
  Frame f;
  f.rows = 50;
  f.font_height = 8;
  f.mode_sets = mode_sets;
  f.time_ns = 1'000'000'000 * mode_sets;
  f.cursor_visible = false;
  for (int i = 0; i < f.columns * f.rows; ++i) {
    f.cells[i * 2] = static_cast<std::uint8_t>(0xB0 + i % 3);
    f.cells[i * 2 + 1] = static_cast<std::uint8_t>(0x10 + i % 7);
  }
  for (int n = 0; n < 16; ++n) f.colours[n] = DacPalette::Default()[kColourToDacEntry[n]];
  return f;
}

TEST(CutFrame, TheHandBackClosesWhatASignalCutAtEveryByte) {
  for (const ShownAs protocol : {ShownAs::kKitty, ShownAs::kSixel}) {
    Collect out, dos_out;
    TerminalRendererOptions ro;
    ro.live = true;
    ro.terminal.columns = 12;
    ro.terminal.rows = 6;
    TerminalRenderer dos(dos_out, ro);
    PictureRendererOptions po;
    po.protocol = protocol;
    po.columns = 12;
    po.rows = 6;
    po.cell = {8, 16};
    PictureRenderer renderer(out, dos, po);
    renderer.Show(TallScreen(0));  // the screen DOS left, in cells
    out.bytes.clear();
    renderer.Show(TallScreen(1));  // the first picture
    const std::string frame = out.bytes;
    ASSERT_GT(frame.size(), 100u);
    const std::string restore = renderer.RestoreSequence();

    StringStates alone;
    alone.Feed(restore);
    for (std::size_t cut = 0; cut <= frame.size(); ++cut) {
      StringStates terminal;
      terminal.Feed(std::string_view(frame).substr(0, cut));
      const std::size_t before = terminal.taken.size();
      terminal.Feed(kCloseCutString);
      terminal.Feed(restore);
      ASSERT_EQ(terminal.state(), StringStates::State::kGround) << (protocol == ShownAs::kKitty ? "kitty" : "sixel")
                                                                 << " cut after " << cut << " bytes";
      const std::vector<std::string> tail(terminal.taken.begin() + static_cast<std::ptrdiff_t>(before),
                                          terminal.taken.end());
      // A CSI the cut left open may end on the first byte that follows: only
      // the restore's own sequences count.
      ASSERT_GE(tail.size(), alone.taken.size()) << "cut after " << cut;
      ASSERT_TRUE(std::equal(alone.taken.rbegin(), alone.taken.rend(), tail.rbegin()))
          << (protocol == ShownAs::kKitty ? "kitty" : "sixel") << " cut after " << cut << " bytes";
    }
  }
}

}  // namespace
}  // namespace vif
