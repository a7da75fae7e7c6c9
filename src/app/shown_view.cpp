#include "app/shown_view.h"

#include "terminal/cells/size_guard.h"
#include "terminal/cells/terminal_renderer.h"
#include "terminal/fd_output.h"
#include "terminal/held_output.h"
#include "terminal/pixels/picture_renderer.h"
#include "terminal/symbols/symbol_renderer.h"

namespace vif {

namespace {

// The live terminal's cells: the screen DOS left is the shell's.
TerminalRendererOptions LiveCells(const ShownViewPlan& plan) {
  TerminalRendererOptions ro;
  ro.live = true;
  ro.terminal = plan.info;
  ro.startup_attribute = plan.startup_attribute;
  ro.dos_mode_sets = plan.dos_mode_sets;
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

// A view that draws the rasteriser's picture (as pixels or as symbols) ahead
// of its moment, with the screen DOS left, before the first mode set, in the
// cells; beside it, where there is one, the recording of an 80x50 terminal.
// `Renderer` is the picture's: Show, Beep, Redraw at a size, the blink's
// next_redraw_ns and Tick, Restore and the counts.
template <typename Renderer>
class DrawnPictureView : public ShownView {
 public:
  template <typename MakeRenderer>
  DrawnPictureView(const ShownViewPlan& plan, TerminalSession& session, TerminalInput& typed, MakeRenderer make)
      : session_(session), typed_(typed), terminal_(plan.out_fd), held_(terminal_), dos_screen_(held_, LiveCells(plan)),
        recording_(plan.tall_recording) {
    // The cells' hand-back first: the picture's replaces it from the start.
    session.SetRestoreBytes(dos_screen_.RestoreSequence());
    const auto restore_changed = [&session](const std::string& bytes) { session.SetRestoreBytes(bytes); };
    picture_ = make(held_, dos_screen_, restore_changed);
    drawn_ahead_ = std::make_unique<DrawnAhead>(*picture_, held_);
    // The cursor and blinking characters blink between frames.
    typed.AttendPicture([this] { return picture_->next_redraw_ns(); },
                        [this](std::uint64_t now_ns) { picture_->Tick(now_ns); });
    if (recording_) recording_->MakeTerminal(plan.startup_attribute, TallRecording::Drawing::kAhead);
  }
  ~DrawnPictureView() override { typed_.AttendPicture({}, {}); }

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
  TerminalInput& typed_;
  FdOutput terminal_;
  HeldOutput held_;
  TerminalRenderer dos_screen_;
  std::unique_ptr<Renderer> picture_;
  std::unique_ptr<DrawnAhead> drawn_ahead_;
  TallRecording* recording_;
};

// The VGA's picture at the size the text area holds.
std::unique_ptr<ShownView> MakePictureView(const ShownViewPlan& plan, TerminalSession& session, TerminalInput& typed) {
  return std::make_unique<DrawnPictureView<PictureRenderer>>(
      plan, session, typed, [&plan](TerminalOutput& out, TerminalRenderer& dos, auto restore_changed) {
        PictureRendererOptions po;
        po.protocol = plan.decision.shown_as;
        po.kitty_frames = plan.decision.kitty_frames;
        po.columns = plan.info.columns;
        po.rows = plan.info.rows;
        po.cell = CellPixels(plan.info.pictures, plan.info.columns, plan.info.rows);
        po.synchronized_output = plan.info.synchronized_output;
        po.sixel_limit = plan.info.pictures.sixel_limit;
        po.sixel_registers = plan.info.pictures.sixel_registers;
        po.restore_changed = restore_changed;
        po.frame_ends = plan.frame_ends;
        return std::make_unique<PictureRenderer>(out, dos, po);
      });
}

// What the terminal's font is known to draw: the Linux console's has the
// half blocks of code page 437 and no quadrants; the terminals of a desktop
// draw the block elements themselves, or take them from fonts that have them.
SymbolSet SymbolsFor(const std::string& term) {
  return term == "linux" ? SymbolSet::kHalfBlocks : SymbolSet::kBlockElements;
}

// The VGA's picture drawn in the terminal's own cells, at the size they have.
std::unique_ptr<ShownView> MakeSymbolView(const ShownViewPlan& plan, TerminalSession& session, TerminalInput& typed) {
  return std::make_unique<DrawnPictureView<SymbolRenderer>>(
      plan, session, typed, [&plan](TerminalOutput& out, TerminalRenderer& dos, auto restore_changed) {
        SymbolRendererOptions so;
        so.columns = plan.info.columns;
        so.rows = plan.info.rows;
        so.cell = CellPixels(plan.info.pictures, plan.info.columns, plan.info.rows);
        so.depth = plan.info.depth;
        so.symbols = SymbolsFor(plan.info.term);
        so.erases_in_colour = plan.info.erases_in_colour;
        so.synchronized_output = plan.info.synchronized_output;
        so.dos_mode_sets = plan.dos_mode_sets;
        so.restore_changed = restore_changed;
        so.frame_ends = plan.frame_ends;
        return std::make_unique<SymbolRenderer>(out, dos, so);
      });
}

// The view that goes with the terminal's size, where it draws no pictures:
// the cells where the tall screen's 80x50 fits, else the symbols. A resize
// that changes which fits makes the other view, which draws the show's last
// frame whole. The recording goes on whichever view shows: an 80x50
// terminal's beside the symbols; a run that started in the cells records the
// cells at the size it started with.
class FollowingView : public ShownView {
 public:
  FollowingView(const ShownViewPlan& plan, TerminalSession& session, TerminalInput& typed)
      : plan_(plan), session_(session), typed_(typed), tall_(plan.tall_recording) {
    plan_.tall_recording = nullptr;  // this view feeds it, whichever shows
    if (tall_) tall_->MakeTerminal(plan.startup_attribute, TallRecording::Drawing::kAtShow);
    view_ = Make(plan_);
  }

  void Ready(const Frame& frame) override {
    if (!first_mode_sets_) first_mode_sets_ = frame.mode_sets;
    view_->Ready(frame);
  }
  void Show(const Frame& frame) override {
    if (!first_mode_sets_) first_mode_sets_ = frame.mode_sets;
    view_->Show(frame);
    if (tall_) tall_->Show(frame);
    if (cells_recorded_) cells_recorded_->Show(frame);
  }
  void Beep(std::uint64_t time_ns) override {
    view_->Beep(time_ns);
    if (tall_) tall_->Beep(time_ns);
    if (cells_recorded_) cells_recorded_->Beep(time_ns);
  }

  void Redraw(int columns, int rows, RealHost& host) override {
    const ViewDecision next = ViewAtSize(plan_.decision, {columns, rows});
    if (next.shown_as == plan_.decision.shown_as || !next.refusal.empty()) {
      view_->Redraw(columns, rows, host);
      return;
    }
    Change(next, columns, rows, host.sinks().last());
  }
  void Hold() override { view_->Hold(); }
  void Restore() override {
    view_->Restore();
    if (tall_) tall_->Restore();
    if (cells_recorded_) cells_recorded_->Restore();
  }
  std::uint64_t bytes_written() const override { return bytes_before_ + view_->bytes_written(); }
  std::uint64_t frames_written() const override { return frames_before_ + view_->frames_written(); }

 private:
  static std::unique_ptr<ShownView> Make(const ShownViewPlan& plan, TerminalSession& session, TerminalInput& typed) {
    if (plan.decision.shown_as == ShownAs::kCells) return std::make_unique<CellView>(plan, session);
    return MakeSymbolView(plan, session, typed);
  }
  std::unique_ptr<ShownView> Make(const ShownViewPlan& plan) { return Make(plan, session_, typed_); }

  void Change(const ViewDecision& next, int columns, int rows, const std::optional<Frame>& last) {
    bytes_before_ += view_->bytes_written();
    frames_before_ += view_->frames_written();
    if (plan_.cell_recording) RecordCellsApart();
    plan_.decision = next;
    plan_.info.columns = columns;
    plan_.info.rows = rows;
    plan_.dos_mode_sets = first_mode_sets_;
    view_.reset();
    view_ = Make(plan_);
    if (last) view_->Show(*last);
  }

  // The cells' recording was the cell view's own bytes: from now on it is
  // drawn apart, for the terminal it started with.
  void RecordCellsApart() {
    TerminalRendererOptions ro;
    ro.terminal = plan_.info;
    ro.startup_attribute = plan_.startup_attribute;
    cells_recorded_ = std::make_unique<TerminalRenderer>(*plan_.cell_recording, ro);
    plan_.cell_recording = nullptr;
  }

  ShownViewPlan plan_;
  TerminalSession& session_;
  TerminalInput& typed_;
  TallRecording* tall_;
  std::unique_ptr<TerminalRenderer> cells_recorded_;
  std::unique_ptr<ShownView> view_;
  std::optional<std::uint32_t> first_mode_sets_;
  std::uint64_t bytes_before_ = 0, frames_before_ = 0;
};

}  // namespace

std::unique_ptr<ShownView> MakeShownView(const ShownViewPlan& plan, TerminalSession& session, TerminalInput& typed) {
  if (plan.decision.follows_size) return std::make_unique<FollowingView>(plan, session, typed);
  switch (plan.decision.shown_as) {
    case ShownAs::kCells: return std::make_unique<CellView>(plan, session);
    case ShownAs::kSymbols: return MakeSymbolView(plan, session, typed);
    case ShownAs::kKitty:
    case ShownAs::kSixel: break;
  }
  return MakePictureView(plan, session, typed);
}

}  // namespace vif
