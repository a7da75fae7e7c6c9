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

}  // namespace

ViewDecision ChooseView(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting) {
  ViewDecision decision;
  if (wanted == TerminalView::kCells) return decision;
  const bool sized = answers.cell.known() || answers.text_area.known();
  const bool kitty = KittyAnswered(answers);
  const bool sixel = SixelAnswered(answers);
  if (wanted == TerminalView::kAuto && (setting.multiplexer || setting.sixteen_colours)) return decision;
  if (sized && kitty) {
    decision.shown_as = ShownAs::kKitty;
    decision.kitty_frames = answers.kitty_frames;
    return decision;
  }
  if (sized && sixel) {
    decision.shown_as = ShownAs::kSixel;
    return decision;
  }
  if (wanted == TerminalView::kPixels) decision.refusal = PixelsRefusal(kitty || sixel, sized, setting);
  return decision;
}

PixelSize CellPixels(const PictureAnswers& answers, int columns, int rows) {
  if (answers.cell.known()) return answers.cell;
  if (!answers.text_area.known() || columns <= 0 || rows <= 0) return {};
  const PixelSize cell{answers.text_area.width / columns, answers.text_area.height / rows};
  return cell.known() ? cell : PixelSize{};
}

}  // namespace vif
