// The terminal's answers and the program's rounds as the state machine of
// the start-up questions takes them, for tests that play whole exchanges.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "terminal/questions/picture_answers.h"
#include "terminal/questions/round_plan.h"

namespace vif::test {

inline PictureAnswer Of(PictureAnswer::Kind kind) {
  PictureAnswer a;
  a.kind = kind;
  return a;
}
inline PictureAnswer Kitty(std::uint32_t id, bool ok) {
  PictureAnswer a = Of(PictureAnswer::Kind::kKittyReply);
  a.image_id = id;
  a.ok = ok;
  return a;
}
inline PictureAnswer KittyOk(std::uint32_t id) { return Kitty(id, true); }
inline PictureAnswer KittyError(std::uint32_t id) { return Kitty(id, false); }
inline PictureAnswer Attributes(bool sixel) {
  PictureAnswer a = Of(PictureAnswer::Kind::kDeviceAttributes);
  a.sixel = sixel;
  return a;
}
inline PictureAnswer Sized(PictureAnswer::Kind kind, int w, int h) {
  PictureAnswer a = Of(kind);
  a.size = {w, h};
  return a;
}
inline PictureAnswer Cell(int w, int h) { return Sized(PictureAnswer::Kind::kCellPixels, w, h); }
inline PictureAnswer Area(int w, int h) { return Sized(PictureAnswer::Kind::kTextAreaPixels, w, h); }
inline PictureAnswer Name(const char* name) {
  PictureAnswer a = Of(PictureAnswer::Kind::kTerminalName);
  a.name = name;
  return a;
}
inline PictureAnswer Sent(bool kitty, bool modes = false) { return RoundSent({kitty, modes}); }

inline PictureAnswers With(PictureAnswers a, const std::function<void(PictureAnswers&)>& change) {
  change(a);
  return a;
}

// The answers after these events, one step at a time from `start`.
inline PictureAnswers AfterRound(const std::vector<PictureAnswer>& answers, PictureAnswers start = {}) {
  for (const PictureAnswer& a : answers) start = NextAnswers(start, a);
  return start;
}

}  // namespace vif::test
