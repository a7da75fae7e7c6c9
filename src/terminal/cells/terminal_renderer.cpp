#include "terminal/cells/terminal_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "display/cell_look.h"
#include "terminal/cells/frame_writer.h"
#include "terminal/cells/live_dos_screen.h"
#include "terminal/cells/shown_cell.h"
#include "terminal/control_sequences.h"

namespace vif {

namespace {

using control::kBeginSynchronized;
using control::kEndSynchronized;
using control::kResetAttributes;
using control::kEraseBelow;
using control::kHideCursor;
using control::kShowCursor;

}  // namespace

struct TerminalRenderer::State {
  explicit State(const TerminalRendererOptions& o) : options(o), writer(o.terminal), dos(o.terminal) {}

  const TerminalRendererOptions& options;
  FrameWriter writer;  // what the terminal shows, and the bytes that change it
  LiveDosScreen dos;

  bool started = false;
  std::uint32_t mode_sets = 0;
  int frame_columns = 0;
  int frame_rows = 0;
  // Live, before the first mode set: the terminal as the shell left it is
  // the DOS screen. Machine row r is terminal row r + row_offset.
  bool dos_screen = false;
  int row_offset = 0;
  // The terminal must be erased before the next frame is drawn: a mode set
  // cleared the VGA's screen, or what the terminal shows was forgotten.
  bool erase_due = false;

  // The area the renderer draws: the machine's screen where the terminal has
  // room for it, and after the first mode set the rows below it down to the
  // 50th too (the black around a shorter screen).
  int area_columns = 0;
  int area_rows = 0;
  ShownCells next{};                                     // what the area should show
  std::array<std::uint8_t, kMaxCells * 2> last_cells{};  // the cells `next` was made from
  std::array<bool, Frame::kMaxRows> row_changed{};       // rows where `next` may differ from the terminal
  bool looks_stale = true;       // every cell's look must be worked out again
  bool colours_changed = false;  // only the cells whose attribute now looks different
  int looks_changed = 0;         // cells of `next` that changed to one colour in this frame

  // The colours of the frame as the terminal is told them, and what each
  // attribute byte shows with them.
  struct AttributeLook {
    std::uint32_t fg = 0, bg = 0;
    bool blink = false;
    bool own = false;  // the live DOS screen's start-up attribute: the terminal's own colours
  };
  std::array<std::uint32_t, 16> colour_codes{};
  std::array<AttributeLook, 256> attribute_looks{};
  // Which attributes look different with the new colours: as blanks (only
  // their background is seen), and as anything else.
  std::array<bool, 256> blank_looks_changed{};
  std::array<bool, 256> glyph_looks_changed{};
  std::uint32_t black = 0;  // the monitor's black around the picture

  std::optional<bool> cursor_shown;
  int cursor_column = 0;  // where the last frame left the cursor, on the terminal
  int cursor_row = 0;

  bool restored = false;
  std::uint64_t last_time_ns = 0;
  std::string out;

  int terminal_columns() const { return std::max(1, options.terminal.columns); }
  int terminal_rows() const { return std::max(1, options.terminal.rows); }
  std::uint32_t Encode(Rgb8 c) const { return EncodeColour(options.terminal.depth, c); }

  // --- Looks -----------------------------------------------------------

  void BuildAttributeLooks() {
    for (int a = 0; a < 256; ++a) {
      const CellColours c = ResolveAttribute(static_cast<std::uint8_t>(a));
      AttributeLook look{colour_codes[c.foreground], colour_codes[c.background], c.blink, false};
      if (dos_screen && dos.own_colours_known() && a == options.startup_attribute) look.own = true;
      const AttributeLook& was = attribute_looks[a];
      blank_looks_changed[a] = look.bg != was.bg || look.own != was.own;
      glyph_looks_changed[a] = blank_looks_changed[a] || look.fg != was.fg || look.blink != was.blink;
      attribute_looks[a] = look;
    }
  }

  ShownCell LookOf(std::uint8_t code, std::uint8_t attribute) const {
    if (dos_screen && LiveDosScreen::LeftBlank(code, attribute)) return kUntouchedCell;
    const AttributeLook& a = attribute_looks[attribute];
    const GlyphShape shape = kTerminalGlyphs[code].shape;
    if (a.own) return shape == GlyphShape::kBlank ? OneColour(kOwnColour) : ShownCell{kOwnColour, kOwnColour, code, false};
    if (shape == GlyphShape::kBlank || a.fg == a.bg) return OneColour(a.bg);
    if (shape == GlyphShape::kFullBlock && !a.blink) return OneColour(a.fg);
    return {a.fg, a.bg, code, a.blink};
  }

  void SetArea(const Frame& frame) {
    int columns = std::min({frame.columns, Frame::kMaxColumns, terminal_columns()});
    int rows;
    if (dos_screen) {
      row_offset = std::clamp(row_offset, 0, std::max(0, terminal_rows() - frame.rows));
      rows = std::min(frame.rows, terminal_rows() - row_offset);
    } else {
      rows = std::min(Frame::kMaxRows, terminal_rows());
    }
    if (columns != area_columns || rows != area_rows) looks_stale = true;
    area_columns = columns;
    area_rows = rows;
  }

  // Works out what each cell of the area should show: only the cells whose
  // bytes changed, or whose attribute looks different with new colours,
  // unless the screen itself is new.
  void UpdateLooks(const Frame& frame) {
    const int frame_rows_shown = std::min(frame.rows, area_rows);
    const auto row_bytes = static_cast<std::size_t>(area_columns) * 2;
    looks_changed = 0;
    for (int r = 0; r < area_rows; ++r) {
      const int base = r * kStride;
      if (r >= frame_rows_shown) {
        if (!looks_stale) continue;
        for (int c = 0; c < area_columns; ++c) next[base + c] = OneColour(black);
        row_changed[r] = true;
        looks_changed += area_columns;
        continue;
      }
      const std::uint8_t* cells = frame.cells.data() + static_cast<std::size_t>(r * frame.columns) * 2;
      std::uint8_t* last = last_cells.data() + static_cast<std::size_t>(base) * 2;
      const bool same_bytes = !looks_stale && std::memcmp(cells, last, row_bytes) == 0;
      if (same_bytes && !colours_changed) continue;
      for (int c = 0; c < area_columns; ++c) {
        const std::uint8_t code = cells[c * 2], attribute = cells[c * 2 + 1];
        if (!looks_stale && code == last[c * 2] && attribute == last[c * 2 + 1]) {
          if (!colours_changed) continue;
          const bool blank = kTerminalGlyphs[code].shape == GlyphShape::kBlank;
          if (!(blank ? blank_looks_changed[attribute] : glyph_looks_changed[attribute])) continue;
        }
        const ShownCell look = LookOf(code, attribute);
        if (!(look == next[base + c])) {
          next[base + c] = look;
          row_changed[r] = true;
          looks_changed += look.fg == kNotSeen;
        }
      }
      if (!same_bytes) std::memcpy(last, cells, row_bytes);
      if (looks_stale) row_changed[r] = true;
    }
    looks_stale = false;
    colours_changed = false;
  }

  // --- Screens ---------------------------------------------------------

  // A mode set: the screen starts over, erased and drawn whole.
  void ResetScreen(const Frame& frame) {
    dos.Leave(out);
    dos_screen = false;
    row_offset = 0;
    erase_due = true;
    looks_stale = true;
    mode_sets = frame.mode_sets;
    frame_columns = frame.columns;
    frame_rows = frame.rows;
  }

  void EnterDosScreen(const Frame& frame) {
    dos_screen = true;
    row_offset = dos.Enter(frame, writer);
  }

  // Brings the terminal to `next`: on the DOS screen, its scroll first.
  void DrawArea() {
    const bool any_row_changed = std::find(row_changed.begin(), row_changed.end(), true) != row_changed.end();
    if (dos_screen && any_row_changed) {
      if (const int n = LiveDosScreen::ScrolledRows(writer.shown(), next, area_columns, area_rows)) {
        LiveDosScreen::Scroll(writer, out, n, row_offset, area_rows);
        row_changed.fill(true);
      }
    }
    const FrameTarget target{.cells = next,
                             .row_changed = row_changed,
                             .columns = area_columns,
                             .rows = area_rows,
                             .row_offset = row_offset,
                             .black = black,
                             .erase_due = erase_due,
                             .keep_the_rest = dos_screen,
                             .cells_to_one_colour = looks_changed};
    writer.Draw(target, out);
    row_changed.fill(false);
    erase_due = false;
  }
};

TerminalRenderer::TerminalRenderer(TerminalOutput& out, TerminalRendererOptions options)
    : out_(out), options_(std::move(options)), state_(std::make_unique<State>(options_)) {}

TerminalRenderer::~TerminalRenderer() = default;

void TerminalRenderer::Show(const Frame& frame) {
  State& s = *state_;
  s.out.clear();
  s.last_time_ns = frame.time_ns;
  const bool synchronized = options_.terminal.synchronized_output;
  if (synchronized) s.out += kBeginSynchronized;
  const std::size_t body = s.out.size();

  if (!s.started) {
    s.started = true;
    s.mode_sets = frame.mode_sets;
    s.frame_columns = frame.columns;
    s.frame_rows = frame.rows;
    if (options_.live && frame.mode_sets == options_.dos_mode_sets.value_or(frame.mode_sets))
      s.EnterDosScreen(frame);
    else
      s.ResetScreen(frame);
  } else if (frame.mode_sets != s.mode_sets || frame.columns != s.frame_columns || frame.rows != s.frame_rows) {
    s.ResetScreen(frame);
  }

  if (s.dos_screen) s.dos.Fade(FadeDepth(frame), s.out);
  std::array<std::uint32_t, 16> codes;
  for (int n = 0; n < 16; ++n) codes[n] = s.Encode(ToRgb8(frame.colours[n]));
  if (codes != s.colour_codes) {
    s.colour_codes = codes;
    s.colours_changed = true;
  }
  s.black = s.Encode({0, 0, 0});
  if (s.looks_stale || s.colours_changed) s.BuildAttributeLooks();

  // Hidden before the cells are drawn, shown after: the cursor never
  // travels visibly across the screen.
  if (!frame.cursor_visible && s.cursor_shown != false) {
    s.out += kHideCursor;
    s.cursor_shown = false;
  }

  s.SetArea(frame);
  s.UpdateLooks(frame);
  s.DrawArea();

  if (s.area_columns > 0 && s.area_rows > 0) {
    const int column = std::clamp(frame.cursor_column, 0, s.area_columns - 1);
    const int row = std::clamp(frame.cursor_row, 0, std::min(frame.rows, s.area_rows) - 1);
    s.writer.MoveTo(s.out, column, row + s.row_offset, row, false);
    s.cursor_column = column;
    s.cursor_row = row + s.row_offset;
  }
  if (frame.cursor_visible && s.cursor_shown != true) {
    s.out += kShowCursor;
    s.cursor_shown = true;
  }

  if (s.out.size() == body) return;
  if (synchronized) s.out += kEndSynchronized;
  out_.Write(s.out, frame.time_ns);
  bytes_written_ += s.out.size();
  ++frames_written_;
}

void TerminalRenderer::ForgetScreen(int columns, int rows) {
  State& s = *state_;
  options_.terminal.columns = columns;
  options_.terminal.rows = rows;
  if (!s.started) return;
  s.writer.pen().known = false;
  s.writer.cursor().known = false;
  s.writer.cursor().wrap_pending = false;
  s.cursor_shown.reset();
  s.looks_stale = true;
  ShownCells& shown = s.writer.shown();
  if (s.dos_screen) {
    // The shell's text stays the shell's; what the show wrote is drawn again.
    for (ShownCell& cell : shown)
      if (!(cell == kUntouchedCell)) cell = kForgottenCell;
  } else {
    shown.fill(kForgottenCell);
    s.erase_due = true;
  }
}

void TerminalRenderer::Beep(std::uint64_t time_ns) {
  state_->last_time_ns = std::max(state_->last_time_ns, time_ns);
  out_.Write("\a", time_ns);
  bytes_written_ += 1;
}

std::string TerminalRenderer::OwnColoursBack() const { return LiveDosScreen::OwnColoursBack(options_.terminal); }

std::string TerminalRenderer::RestoreSequence() const {
  std::string seq;
  seq += kResetAttributes;
  seq += kShowCursor;
  if (options_.live) seq += LiveDosScreen::OwnColoursBack(options_.terminal);
  if (options_.terminal.synchronized_output) seq += kEndSynchronized;
  return seq;
}

void TerminalRenderer::Restore() {
  State& s = *state_;
  if (s.restored) return;
  s.restored = true;
  std::string seq;
  const bool after_mode_set = s.started && !s.dos_screen;
  if (after_mode_set) s.writer.MoveTo(seq, s.cursor_column, s.cursor_row, -1, false);
  seq += RestoreSequence();
  // The screen's mode and contents stay as the program left them (a
  // Ctrl-Break on the tall screen leaves all 50 rows). Only a screen shorter
  // than the area drawn, the 80x25 closing page above the black rows down
  // to the 50th, is handed back from the cursor down in the terminal's own
  // colours (the pen reset above), so the prompt comes up on a clean screen.
  if (after_mode_set && s.frame_rows < s.area_rows) seq += kEraseBelow;
  out_.Write(seq, s.last_time_ns);
  bytes_written_ += seq.size();
}

}  // namespace vif
