#include "terminal/questions/view_choice.h"

namespace vif {

namespace {

// --pixels where no picture can be drawn: why, and the way out.
std::string PixelsRefusal(bool pictures_answered, bool sized, const TerminalSetting& setting) {
  if (setting.multiplexer) return "tmux or screen passes no pictures through here; run it outside, or use --cells";
  if (pictures_answered && !sized)
    return "this terminal does not say its size in pixels, so no picture fits; use --cells";
  return "this terminal draws no pictures (neither kitty's graphics nor sixel); use --cells";
}

bool CellsFit(CellCount size) {
  return !size.known() || (size.columns >= kCellsColumns && size.rows >= kCellsRows);
}

// The symbols, where the terminal has room for them.
ViewDecision Symbols(CellCount size, bool follows_size) {
  ViewDecision decision;
  decision.shown_as = ShownAs::kSymbols;
  decision.follows_size = follows_size;
  if (size.known() && (size.columns < kSymbolsMinColumns || size.rows < kSymbolsMinRows))
    decision.refusal = "the terminal is " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                       ", and the show needs " + std::to_string(kSymbolsMinColumns) + "x" +
                       std::to_string(kSymbolsMinRows) + " at least; enlarge it, or use --window";
  return decision;
}

}  // namespace

ViewDecision ViewAtSize(const ViewDecision& decision, CellCount size) {
  if (!decision.follows_size) return decision;
  if (!CellsFit(size)) return Symbols(size, true);
  ViewDecision cells;
  cells.follows_size = true;
  return cells;
}

ViewDecision ChooseView(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting,
                        CellCount size) {
  if (wanted == TerminalView::kCells) return {};
  if (wanted == TerminalView::kSymbols) return Symbols(size, false);
  const bool sized = answers.cell.known() || answers.text_area.known();
  const bool kitty = KittyAnswered(answers);
  const bool sixel = SixelAnswered(answers);
  // tmux and screen pass no pictures through, and a terminal of sixteen
  // colours is no place for one, unless --pixels says otherwise.
  const bool pictures_here = wanted == TerminalView::kPixels || !(setting.multiplexer || setting.sixteen_colours);
  ViewDecision decision;
  if (pictures_here && sized && (kitty || sixel)) {
    decision.shown_as = kitty ? ShownAs::kKitty : ShownAs::kSixel;
    decision.kitty_frames = kitty && answers.kitty_frames;
    return decision;
  }
  if (wanted == TerminalView::kPixels) {
    decision.refusal = PixelsRefusal(kitty || sixel, sized, setting);
    return decision;
  }
  decision.follows_size = true;
  return ViewAtSize(decision, size);
}

PixelSize CellPixels(const PictureAnswers& answers, int columns, int rows) {
  if (answers.cell.known()) return answers.cell;
  if (!answers.text_area.known() || columns <= 0 || rows <= 0) return {};
  const PixelSize cell{answers.text_area.width / columns, answers.text_area.height / rows};
  return cell.known() ? cell : PixelSize{};
}

}  // namespace vif
