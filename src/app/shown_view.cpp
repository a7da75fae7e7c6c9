#include "app/shown_view.h"

#include "terminal/cells/size_guard.h"
#include "terminal/cells/terminal_renderer.h"
#include "terminal/fd_output.h"
#include "terminal/held_output.h"
#include "terminal/pixels/picture_renderer.h"

namespace vif {

namespace {

// The live terminal's cells: the screen DOS left is the shell's.
TerminalRendererOptions LiveCells(const ShownViewPlan& plan) {
  TerminalRendererOptions ro;
  ro.live = true;
  ro.terminal = plan.info;
  ro.startup_attribute = plan.startup_attribute;
  return ro;
}

// Each frame is drawn as soon as it is final and written at its moment; a
// frame larger than the terminal waits, with a line that says so, until the
// terminal is large enough again.
class CellView : public ShownView {
 public:
  CellView(const ShownViewPlan& plan, TerminalSession& session)
      : terminal_(plan.out_fd),
        held_(out_),
        renderer_(held_, LiveCells(plan)),
        screen_(renderer_, terminal_, plan.info.columns, plan.info.rows, plan.offer_window),
        drawn_ahead_(screen_, held_) {
    out_.Add(&terminal_);
    if (plan.cell_recording) out_.Add(plan.cell_recording);
    session.SetRestoreBytes(renderer_.RestoreSequence());
  }

  void Ready(const Frame& frame) override { drawn_ahead_.Ready(frame); }
  void Show(const Frame& frame) override { drawn_ahead_.Show(frame); }
  void Beep(std::uint64_t time_ns) override { drawn_ahead_.Beep(time_ns); }

  void Redraw(int columns, int rows, RealHost& host) override {
    screen_.Redraw(columns, rows, host.sinks().last(), host.NowNs());
  }
  void Hold() override { screen_.Hold(); }
  void Restore() override { renderer_.Restore(); }
  std::uint64_t bytes_written() const override { return renderer_.bytes_written(); }
  std::uint64_t frames_written() const override { return renderer_.frames_written(); }

 private:
  FdOutput terminal_;
  TeeOutput out_;  // the terminal, and the recording
  HeldOutput held_;
  TerminalRenderer renderer_;
  SizeGuard screen_;
  DrawnAhead drawn_ahead_;
};

// The VGA's picture at the size the text area holds, drawn ahead of its
// moment; the screen DOS left, before the first mode set, in the cells.
class PictureView : public ShownView {
 public:
  PictureView(const ShownViewPlan& plan, TerminalSession& session, TerminalInput& typed)
      : session_(session), terminal_(plan.out_fd), held_(terminal_), dos_screen_(held_, LiveCells(plan)),
        recording_(plan.tall_recording) {
    // The cells' hand-back first: the picture's replaces it from the start.
    session.SetRestoreBytes(dos_screen_.RestoreSequence());
    PictureRendererOptions po;
    po.protocol = plan.decision.shown_as;
    po.kitty_frames = plan.decision.kitty_frames;
    po.columns = plan.info.columns;
    po.rows = plan.info.rows;
    po.cell = CellPixels(plan.info.pictures, plan.info.columns, plan.info.rows);
    po.synchronized_output = plan.info.synchronized_output;
    po.restore_changed = [&session](const std::string& bytes) { session.SetRestoreBytes(bytes); };
    po.frame_ends = plan.frame_ends;
    picture_ = std::make_unique<PictureRenderer>(held_, dos_screen_, po);
    drawn_ahead_ = std::make_unique<DrawnAhead>(*picture_, held_);
    // The cursor and blinking characters blink between frames.
    typed.AttendPicture([this] { return picture_->next_redraw_ns(); },
                        [this](std::uint64_t now_ns) { picture_->Tick(now_ns); });
    if (recording_) recording_->MakeTerminal(plan.startup_attribute, TallRecording::Drawing::kAhead);
  }

  void Ready(const Frame& frame) override {
    drawn_ahead_->Ready(frame);
    if (recording_) recording_->Ready(frame);
  }
  void Show(const Frame& frame) override {
    drawn_ahead_->Show(frame);
    if (recording_) recording_->Show(frame);
  }
  void Beep(std::uint64_t time_ns) override {
    drawn_ahead_->Beep(time_ns);
    if (recording_) recording_->Beep(time_ns);
  }

  void Redraw(int columns, int rows, RealHost& host) override {
    const PixelSize area = session_.TextAreaPixels();
    const PixelSize cell = area.known() ? PixelSize{area.width / columns, area.height / rows} : PixelSize{};
    picture_->Redraw(columns, rows, cell, host.NowNs());
  }
  // Nothing is held back: the Redraw that follows the terminal's return
  // draws the picture whole.
  void Hold() override {}
  void Restore() override {
    picture_->Restore();
    if (recording_) recording_->Restore();
  }
  std::uint64_t bytes_written() const override { return dos_screen_.bytes_written() + picture_->bytes_written(); }
  std::uint64_t frames_written() const override { return dos_screen_.frames_written() + picture_->frames_written(); }

 private:
  TerminalSession& session_;
  FdOutput terminal_;
  HeldOutput held_;
  TerminalRenderer dos_screen_;
  std::unique_ptr<PictureRenderer> picture_;
  std::unique_ptr<DrawnAhead> drawn_ahead_;
  TallRecording* recording_;
};

}  // namespace

std::unique_ptr<ShownView> MakeShownView(const ShownViewPlan& plan, TerminalSession& session, TerminalInput& typed) {
  if (plan.decision.shown_as == ShownAs::kCells) return std::make_unique<CellView>(plan, session);
  return std::make_unique<PictureView>(plan, session, typed);
}

}  // namespace vif
