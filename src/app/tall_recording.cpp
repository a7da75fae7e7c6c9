#include "app/tall_recording.h"

namespace vif {

namespace {

constexpr const char* kRecordingTerm = "xterm-256color";

}  // namespace

bool TallRecording::Open(const std::optional<std::string>& path, std::string& error) {
  if (!path) return true;
  recorder_ = AsciicastRecorder::Open(*path, error);
  return recorder_ != nullptr;
}

bool TallRecording::Start(std::string& error) {
  if (!recorder_ || recorder_->Start(kTallColumns, kTallRows, kRecordingTerm)) return true;
  error = recorder_->error();
  return false;
}

void TallRecording::MakeTerminal(std::uint8_t startup_attribute, Drawing drawing) {
  if (!recorder_) return;
  TerminalRendererOptions ro;
  ro.live = false;
  ro.terminal.columns = kTallColumns;
  ro.terminal.rows = kTallRows;
  ro.terminal.term = kRecordingTerm;
  ro.startup_attribute = startup_attribute;
  if (drawing == Drawing::kAtShow) {
    renderer_ = std::make_unique<TerminalRenderer>(*recorder_, ro);
    sink_ = renderer_.get();
    return;
  }
  held_ = std::make_unique<HeldOutput>(*recorder_);
  renderer_ = std::make_unique<TerminalRenderer>(*held_, ro);
  drawn_ahead_ = std::make_unique<DrawnAhead>(*renderer_, *held_);
  sink_ = drawn_ahead_.get();
}

void TallRecording::Ready(const Frame& frame) {
  if (sink_) sink_->Ready(frame);
}

void TallRecording::Show(const Frame& frame) {
  if (sink_) sink_->Show(frame);
}

void TallRecording::Beep(std::uint64_t time_ns) {
  if (sink_) sink_->Beep(time_ns);
}

void TallRecording::Restore() {
  if (renderer_) renderer_->Restore();
}

void TallRecording::Check() const {
  // A recording that could not be written to its end is a failure, even
  // when the show itself ran to its end.
  if (recorder_ && !recorder_->ok()) throw OutputFailed(recorder_->error());
}

}  // namespace vif
