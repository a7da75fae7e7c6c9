#include "terminal/picture_answers.h"

#include <charconv>
#include <cstddef>

namespace vif {

PictureAnswers NextAnswers(PictureAnswers answers, const PictureAnswer& answer) {
  // After the device attributes nothing counts: the round is over.
  if (answers.state == PictureAnswers::State::kFenced) return answers;
  switch (answer.kind) {
    case PictureAnswer::Kind::kKittyReply:
      if (answer.image_id == kKittyQueryImageId) answers.kitty = answers.kitty || answer.ok;
      if (answer.image_id == kKittyFrameProbeImageId) answers.kitty_frames = answers.kitty_frames || answer.ok;
      break;
    case PictureAnswer::Kind::kDeviceAttributes:
      answers.sixel = answer.sixel;
      answers.state = PictureAnswers::State::kFenced;
      break;
    case PictureAnswer::Kind::kTextAreaPixels:
      if (answer.size.known()) answers.text_area = answer.size;
      break;
    case PictureAnswer::Kind::kCellPixels:
      if (answer.size.known()) answers.cell = answer.size;
      break;
  }
  return answers;
}

bool ListsSixel(std::string_view attributes) {
  while (!attributes.empty()) {
    const std::size_t semi = attributes.find(';');
    const std::string_view field = attributes.substr(0, semi);
    int value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec == std::errc() && end == field.data() + field.size() && value == 4) return true;
    if (semi == std::string_view::npos) break;
    attributes.remove_prefix(semi + 1);
  }
  return false;
}

PixelSize CellPixels(const PictureAnswers& answers, int columns, int rows) {
  if (answers.cell.known()) return answers.cell;
  if (!answers.text_area.known() || columns <= 0 || rows <= 0) return {};
  const PixelSize cell{answers.text_area.width / columns, answers.text_area.height / rows};
  return cell.known() ? cell : PixelSize{};
}

bool InsideMultiplexer(std::string_view term, bool tmux_variable_set) {
  return tmux_variable_set || term.substr(0, 6) == "screen" || term.substr(0, 4) == "tmux";
}

ViewDecision ChooseView(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting) {
  ViewDecision decision;
  if (wanted == TerminalView::kCells) return decision;
  const bool fenced = answers.state == PictureAnswers::State::kFenced;
  const bool sized = answers.cell.known() || answers.text_area.known();
  const bool kitty = fenced && answers.kitty;
  const bool sixel = fenced && answers.sixel;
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
  if (wanted == TerminalView::kPixels) {
    if (setting.multiplexer)
      decision.refusal = "tmux or screen passes no pictures through here; run it outside, or use --cells";
    else if ((kitty || sixel) && !sized)
      decision.refusal = "this terminal does not say its size in pixels, so no picture fits; use --cells";
    else
      decision.refusal = "this terminal draws no pictures (neither kitty's graphics nor sixel); use --cells";
  }
  return decision;
}

}  // namespace vif
