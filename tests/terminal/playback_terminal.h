// Just enough of a terminal to play back what the renderer sends, for tests:
// cursor moves (CUP, CUU, CUD, CUF, CUB, CHA, VPA, CR, LF, BS, RI), colours
// (SGR in 24-bit, 256 and 16 colours), erase in display (in the pen's
// background), scroll margins, UTF-8 text with the wrap pending at the last
// column; OSC strings are skipped. And what a viewer sees in a cell, so that
// two ways of drawing the same picture compare equal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/cell_look.h"
#include "display/cp437.h"
#include "display/frame.h"
#include "terminal/terminal_output.h"

namespace vif::test {

class PlaybackTerminal : public TerminalOutput {
 public:
  // The terminal's default colours, which differ from each other and from
  // every colour the show sends.
  static constexpr std::uint32_t kOwnFg = 0xFF000001;
  static constexpr std::uint32_t kOwnBg = 0xFF000002;
  static constexpr std::uint32_t kIndexed = 0xFE000000;  // | index, for 38;5 and the 16 colours
  // What the shell left on the screen: a glyph that tells its row.
  static constexpr char32_t ShellText(int row) { return U'\u2460' + static_cast<char32_t>(row); }
  static constexpr bool IsShellText(char32_t c) { return c >= ShellText(0) && c < ShellText(100); }

  struct Cell {
    char32_t glyph = U' ';
    std::uint32_t fg = kOwnFg, bg = kOwnBg;
  };

  PlaybackTerminal(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows), bottom_(rows - 1) {
    for (int i = 0; i < columns * rows; ++i) cells_[i].glyph = ShellText(i / columns);
  }

  void Write(std::string_view bytes, std::uint64_t) override { Feed(bytes); }

  void Feed(std::string_view bytes) {
    pending_ += bytes;
    std::size_t i = 0;
    while (i < pending_.size()) {
      const std::size_t used = Step(std::string_view(pending_).substr(i));
      if (used == 0) break;
      i += used;
    }
    pending_.erase(0, i);
    EXPECT_TRUE(pending_.empty()) << "a write ends inside a sequence";
  }

  const Cell& at(int column, int row) const { return cells_[row * columns_ + column]; }
  int column() const { return column_; }
  int row() const { return row_; }
  bool cursor_shown() const { return cursor_shown_; }
  void SetCursor(int column, int row) {
    column_ = column;
    row_ = row;
  }

 private:
  std::size_t Step(std::string_view in) {
    const char c0 = in[0];
    if (c0 == '\033') {
      if (in.size() < 2) return 0;
      if (in[1] == ']') {
        const auto end = in.find("\033\\");
        return end == std::string_view::npos ? 0 : end + 2;
      }
      if (in[1] == 'M') {  // reverse index
        EXPECT_GT(row_, top_) << "a reverse index that would scroll";
        if (row_ > 0) --row_;
        wrap_pending_ = false;
        return 2;
      }
      EXPECT_EQ(in[1], '[');
      std::size_t j = 2;
      while (j < in.size() && (std::isdigit(static_cast<unsigned char>(in[j])) || in[j] == ';' || in[j] == '?')) ++j;
      if (j == in.size()) return 0;
      Csi(in.substr(2, j - 2), in[j]);
      return j + 1;
    }
    switch (c0) {
      case '\r':
        column_ = 0;
        wrap_pending_ = false;
        return 1;
      case '\b':
        EXPECT_FALSE(wrap_pending_) << "a backspace from a pending wrap";
        if (column_ > 0) --column_;
        return 1;
      case '\a':
        return 1;
      case '\n':
        if (row_ == bottom_) {
          std::copy(cells_.begin() + (top_ + 1) * columns_, cells_.begin() + (bottom_ + 1) * columns_,
                    cells_.begin() + top_ * columns_);
          std::fill(cells_.begin() + bottom_ * columns_, cells_.begin() + (bottom_ + 1) * columns_,
                    Cell{U' ', kOwnFg, bg_});
        } else if (row_ + 1 < rows_) {
          ++row_;
        }
        wrap_pending_ = false;
        return 1;
      default:
        break;
    }
    char32_t c;
    const int n = DecodeUtf8(in, c);
    EXPECT_GT(n, 0) << "not UTF-8";
    if (n <= 0) return in.size();
    EXPECT_GE(c, U' ') << "an unexpected control character";
    if (wrap_pending_) {
      column_ = 0;
      EXPECT_LT(row_ + 1, rows_) << "a wrap that would scroll";
      row_ = std::min(row_ + 1, rows_ - 1);
      wrap_pending_ = false;
    }
    cells_[row_ * columns_ + column_] = {c, fg_, bg_};
    if (column_ + 1 == columns_)
      wrap_pending_ = true;
    else
      ++column_;
    return static_cast<std::size_t>(n);
  }

  void Csi(std::string_view params, char final) {
    std::vector<int> p;
    const bool private_mode = !params.empty() && params[0] == '?';
    if (private_mode) params.remove_prefix(1);
    int value = -1;
    for (char ch : params) {
      if (ch == ';') {
        p.push_back(std::max(value, 0));
        value = -1;
      } else {
        value = std::max(value, 0) * 10 + (ch - '0');
      }
    }
    if (value >= 0 || !p.empty()) p.push_back(std::max(value, 0));
    auto arg = [&](std::size_t k, int fallback) { return k < p.size() && p[k] > 0 ? p[k] : fallback; };
    if (final != 'm' && final != 'h' && final != 'l') wrap_pending_ = false;
    switch (final) {
      case 'H':
        row_ = std::min(arg(0, 1), rows_) - 1;
        column_ = std::min(arg(1, 1), columns_) - 1;
        break;
      case 'A':
        row_ = std::max(row_ - arg(0, 1), 0);
        break;
      case 'B':
        row_ = std::min(row_ + arg(0, 1), rows_ - 1);
        break;
      case 'C':
        column_ = std::min(column_ + arg(0, 1), columns_ - 1);
        break;
      case 'D':
        column_ = std::max(column_ - arg(0, 1), 0);
        break;
      case 'G':
        column_ = std::min(arg(0, 1), columns_) - 1;
        break;
      case 'd':
        row_ = std::min(arg(0, 1), rows_) - 1;
        break;
      case 'J': {
        const int from = arg(0, 0) == 2 ? 0 : row_ * columns_ + column_;
        EXPECT_TRUE(arg(0, 0) == 0 || arg(0, 0) == 2);
        std::fill(cells_.begin() + from, cells_.end(), Cell{U' ', kOwnFg, bg_});
        break;
      }
      case 'r':
        top_ = arg(0, 1) - 1;
        bottom_ = arg(1, rows_) - 1;
        row_ = column_ = 0;
        break;
      case 'h':
      case 'l':
        EXPECT_TRUE(private_mode);
        if (p == std::vector<int>{25}) cursor_shown_ = final == 'h';
        break;
      case 'm':
        if (p.empty()) p.push_back(0);
        for (std::size_t k = 0; k < p.size(); ++k) {
          const int v = p[k];
          if (v == 0) fg_ = kOwnFg, bg_ = kOwnBg;
          else if (v == 39) fg_ = kOwnFg;
          else if (v == 49) bg_ = kOwnBg;
          else if (v == 5 || v == 25) continue;
          else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            (v == 38 ? fg_ : bg_) = static_cast<std::uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
            k += 4;
          } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (v == 38 ? fg_ : bg_) = kIndexed | static_cast<std::uint32_t>(p[k + 2]);
            k += 2;
          } else if (v >= 30 && v <= 37) fg_ = kIndexed | static_cast<std::uint32_t>(v - 30);
          else if (v >= 90 && v <= 97) fg_ = kIndexed | static_cast<std::uint32_t>(v - 90 + 8);
          else if (v >= 40 && v <= 47) bg_ = kIndexed | static_cast<std::uint32_t>(v - 40);
          else if (v >= 100 && v <= 107) bg_ = kIndexed | static_cast<std::uint32_t>(v - 100 + 8);
          else ADD_FAILURE() << "unexpected SGR " << v;
        }
        break;
      default:
        ADD_FAILURE() << "unexpected CSI " << final;
    }
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  std::string pending_;
  int column_ = 0, row_ = 0;
  int top_ = 0, bottom_ = 0;
  bool wrap_pending_ = false;
  bool cursor_shown_ = true;
  std::uint32_t fg_ = kOwnFg, bg_ = kOwnBg;
};

// What a viewer sees in a cell: a glyph in its two colours, or one colour
// where the glyph shows only one (a blank shows its background, a full block
// its foreground, any glyph whose colours agree that colour).
struct SeenCell {
  char32_t glyph = U' ';
  std::uint32_t fg = 0, bg = 0;
  friend bool operator==(const SeenCell&, const SeenCell&) = default;
};

inline SeenCell Seen(char32_t glyph, std::uint32_t fg, std::uint32_t bg) {
  if (glyph == U' ' || fg == bg) return {U' ', 0, bg};
  if (glyph == U'\u2588') return {U' ', 0, fg};
  return {glyph, fg, bg};
}

inline SeenCell Seen(const PlaybackTerminal::Cell& c) { return Seen(c.glyph, c.fg, c.bg); }

inline std::uint32_t Rgb(Rgb8 c) { return static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b); }

// What cell (column, row) of the frame shows on a VGA, its colours as
// `colour` turns them into the terminal's (24-bit by default).
template <typename ColourMap>
SeenCell Seen(const Frame& f, int column, int row, ColourMap colour) {
  const CellLook look = LookOfCell(f, column, row);
  return Seen(kCp437ToUnicode[look.code], colour(look.foreground), colour(look.background));
}
inline SeenCell Seen(const Frame& f, int column, int row) { return Seen(f, column, row, Rgb); }

inline std::ostream& operator<<(std::ostream& os, const SeenCell& c) {
  return os << "U+" << std::hex << static_cast<std::uint32_t>(c.glyph) << " fg " << c.fg << " bg " << c.bg << std::dec;
}

}  // namespace vif::test
