#include "terminal/questions/picture_answers.h"

namespace vif {

namespace {

using State = PictureAnswers::State;
using Kind = PictureAnswer::Kind;

// A round sent: the first from the start, the second once the first is
// answered; never two at once.
PictureAnswers AfterRoundSent(PictureAnswers answers, const PictureAnswer& sent) {
  if (answers.state != State::kUnasked && answers.state != State::kFirstAnswered) return answers;
  const bool first = answers.state == State::kUnasked;
  answers.state = first ? State::kFirstRound : State::kSecondRound;
  if (sent.kitty && answers.kitty_asked == KittyAsked::kNot)
    answers.kitty_asked = first ? KittyAsked::kFirst : KittyAsked::kSecond;
  answers.modes_asked = answers.modes_asked || sent.modes;
  return answers;
}

// kitty's answers count only in the round that asked its questions.
void TakeKittyReply(PictureAnswers& answers, const PictureAnswer& reply, bool first_round) {
  if (answers.kitty_asked != (first_round ? KittyAsked::kFirst : KittyAsked::kSecond)) return;
  if (reply.image_id == kKittyQueryImageId) answers.kitty = answers.kitty || reply.ok;
  if (reply.image_id == kKittyFrameProbeImageId) answers.kitty_frames = answers.kitty_frames || reply.ok;
}

// The device attributes end the round; sixel among them counts from the
// first, which asked everything else too.
void TakeDeviceAttributes(PictureAnswers& answers, const PictureAnswer& attributes, bool first_round) {
  if (first_round) answers.sixel = attributes.sixel;
  answers.state = first_round ? State::kFirstAnswered : State::kAnswered;
}

// The sizes and the name, which only the first round asks.
void TakeFirstRoundAnswer(PictureAnswers& answers, const PictureAnswer& answer) {
  switch (answer.kind) {
    case Kind::kTextAreaPixels:
      if (answer.size.known()) answers.text_area = answer.size;
      break;
    case Kind::kCellPixels:
      if (answer.size.known()) answers.cell = answer.size;
      break;
    case Kind::kTerminalName:
      answers.terminal_name = answer.name;
      break;
    case Kind::kSixelLimit:
      if (answer.size.known()) answers.sixel_limit = answer.size;
      break;
    case Kind::kSixelRegisters:
      if (answer.count > 0) answers.sixel_registers = answer.count;
      break;
    case Kind::kKittyReply:
    case Kind::kDeviceAttributes:
    case Kind::kRoundSent:
      break;
  }
}

}  // namespace

PictureAnswers NextAnswers(PictureAnswers answers, const PictureAnswer& answer) {
  if (answer.kind == Kind::kRoundSent) return AfterRoundSent(answers, answer);
  // Answers count only while a round is out.
  if (answers.state != State::kFirstRound && answers.state != State::kSecondRound) return answers;
  const bool first_round = answers.state == State::kFirstRound;
  switch (answer.kind) {
    case Kind::kKittyReply:
      TakeKittyReply(answers, answer, first_round);
      break;
    case Kind::kDeviceAttributes:
      TakeDeviceAttributes(answers, answer, first_round);
      break;
    case Kind::kTextAreaPixels:
    case Kind::kCellPixels:
    case Kind::kTerminalName:
    case Kind::kSixelLimit:
    case Kind::kSixelRegisters:
      if (first_round) TakeFirstRoundAnswer(answers, answer);
      break;
    case Kind::kRoundSent:
      break;
  }
  return answers;
}

bool KittyAnswered(const PictureAnswers& answers) {
  const bool first = answers.kitty_asked == KittyAsked::kFirst &&
                     (answers.state == State::kFirstAnswered || answers.state == State::kSecondRound ||
                      answers.state == State::kAnswered);
  const bool second = answers.kitty_asked == KittyAsked::kSecond && answers.state == State::kAnswered;
  return (first || second) && answers.kitty;
}

bool SixelAnswered(const PictureAnswers& answers) {
  return answers.sixel && answers.state != State::kUnasked && answers.state != State::kFirstRound;
}

}  // namespace vif
