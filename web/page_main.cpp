// The browser page's program: the same PC and show as vif-intro, on the
// page's clock and keys, drawn into the page's canvas.
//
// The show's routines are straight lines of writes and waits. In a page,
// every wait has to give the browser its thread back, or nothing is drawn
// and no key arrives. Two ways exist: run the show in a worker that draws
// through an OffscreenCanvas, or keep it on the page's thread and let
// Asyncify unwind the stack at each wait and rewind it when the page's timer
// fires. This page uses Asyncify: the show stays on one thread with the
// canvas and the key events, as on the PC; the single-file page needs no
// worker script, and a worker could only wait by spinning or by the same
// timers, since blocking waits need a cross-origin-isolated page, which a
// file opened from disk is not.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <exception>
#include <string>

#include "display/cell_look.h"
#include "display/machine.h"
#include "display/text_console.h"
#include "host/key_script.h"
#include "host/show_end.h"
#include "show/intro/run_intro.h"
#include "show/show.h"
#include "web/browser_host.h"
#include "web/dom_keys.h"
#include "web/page_clock.h"
#include "web/page_options.h"
#include "web/page_screen.h"
#include "web/page_still.h"

namespace {

// The page's script (vifPage, in page.html) does the browser's side.
EM_JS(double, PageNowMs, (), { return performance.now(); });
EM_ASYNC_JS(void, PageSleepUntilMs, (double wake_ms), {
  await new Promise(function(resolve) { vifPage.sleepUntil(wake_ms, resolve); });
});
EM_ASYNC_JS(void, PageSleepUntilTyped, (), {
  await new Promise(function(resolve) { vifPage.awaitTyped(resolve); });
});
EM_ASYNC_JS(void, PageAwaitStart, (), {
  await new Promise(function(resolve) { vifPage.awaitStart(resolve); });
});
EM_JS(void, PageSetState, (const char* state, int exit_code), {
  vifPage.setState(UTF8ToString(state), exit_code);
});
EM_JS(void, PageRefresh, (), { vifPage.refresh(); });
EM_JS(void, PageSetAspect, (int on), { vifPage.setAspect(!!on); });
EM_JS(void, PageShowError, (const char* line), { vifPage.showError(UTF8ToString(line)); });
EM_JS(void, PageTraceFrame, (double page_ms, double show_ms, int fade_depth, int mode_sets), {
  vifPage.traceFrame(page_ms, show_ms, fade_depth, mode_sets);
});
EM_JS(void, PageTraceEnd,
      (double page_ms, double show_ms, double held_up_ms, double late_median_ms, double late_max_ms, int waits), {
  vifPage.traceEnd(page_ms, show_ms, held_up_ms, late_median_ms, late_max_ms, waits);
});

// performance.now(), from the moment the show starts.
class LiveClock : public vif::PageClock {
 public:
  void Start() { origin_ms_ = PageNowMs(); }
  std::uint64_t NowNs() override {
    const double ns = std::round((PageNowMs() - origin_ms_) * 1e6);
    return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
  }
  void SleepUntilNs(std::uint64_t wake_ns) override {
    PageSleepUntilMs(origin_ms_ + static_cast<double>(wake_ns) / 1e6);
  }
  void SleepUntilTyped() override { PageSleepUntilTyped(); }

 private:
  double origin_ms_ = 0;
};


// Every frame the machine shows, with the page's time of it.
class TraceSink : public vif::FrameSink {
 public:
  explicit TraceSink(vif::PageClock& clock) : clock_(clock) {}
  void Show(const vif::Frame& f) override {
    PageTraceFrame(static_cast<double>(clock_.NowNs()) / 1e6, static_cast<double>(f.time_ns) / 1e6, vif::FadeDepth(f),
                   static_cast<int>(f.mode_sets));
  }

 private:
  vif::PageClock& clock_;
};

// The canvas's picture, which asks the page for a refresh at each new frame.
class CanvasSink : public vif::FrameSink {
 public:
  explicit CanvasSink(vif::PageScreen& screen) : screen_(screen) {}
  void Show(const vif::Frame& f) override {
    screen_.Show(f);
    PageRefresh();
  }

 private:
  vif::PageScreen& screen_;
};

// What the page's callbacks reach: the screen, and the host while the show
// runs in real time. Made once by main(); the show's machine lives on the
// heap, apart from the stack that Asyncify unwinds at every wait.
struct Page {
  vif::PageScreen screen;
  CanvasSink canvas{screen};
  LiveClock clock;
  vif::DomKeyTranslator keys;
  vif::BrowserHost* host = nullptr;       // while keys go to the machine
  std::optional<std::uint64_t> still_ns;  // a still: the moment it is held at
};
Page* page = nullptr;

int PlayLive(const vif::PageOptions& options) {
  auto host = std::make_unique<vif::BrowserHost>(page->clock);
  auto machine = std::make_unique<vif::Machine>(*host);  // a blank 80x25 screen, as DOS left it
  auto console = std::make_unique<vif::TextConsole>(*machine);
  auto show = std::make_unique<vif::Show>(*machine, *console);
  std::unique_ptr<TraceSink> trace;
  host->AddSink(&page->canvas);
  if (options.trace) {
    trace = std::make_unique<TraceSink>(page->clock);
    host->AddSink(trace.get());
  }
  page->canvas.Show(machine->Snapshot());

  // Browsers give a page keys (and sound) only after a gesture: a click or
  // a key starts the show, and that key is not typed into it.
  PageSetState("waiting", -1);
  PageAwaitStart();
  page->clock.Start();
  page->host = host.get();
  PageSetState("running", -1);

  int code = 0;
  try {
    vif::RunIntro(*show);
  } catch (const vif::ProgramExit& e) {
    code = e.code;
  }
  page->host = nullptr;
  if (options.trace) {
    std::vector<std::uint64_t> late = host->lateness_ns();
    std::sort(late.begin(), late.end());
    const double median = late.empty() ? 0 : static_cast<double>(late[late.size() / 2]) / 1e6;
    const double most = late.empty() ? 0 : static_cast<double>(late.back()) / 1e6;
    PageTraceEnd(static_cast<double>(page->clock.NowNs()) / 1e6, static_cast<double>(host->NowNs()) / 1e6,
                 static_cast<double>(host->held_up_ns()) / 1e6, median, most, static_cast<int>(late.size()));
  }
  // The closing page stays, as it does when DOS takes over again.
  PageSetState("ended", code);
  return code;
}

}  // namespace

extern "C" {

// A key pressed or let go on the page (modifiers: 1 Ctrl, 2 Alt, 4 Shift,
// 8 Meta, 16 AltGr); true if it is a PC key, which the page then keeps from
// the browser.
EMSCRIPTEN_KEEPALIVE int vif_page_key_down(const char* code, const char* key, int modifiers) {
  if (!page || !page->host) return 0;
  vif::DomKey k;
  k.code = code;
  k.key = key;
  k.ctrl = modifiers & 1;
  k.alt = modifiers & 2;
  k.shift = modifiers & 4;
  k.meta = modifiers & 8;
  k.altgr = modifiers & 16;
  const auto r = page->keys.KeyDown(k);
  if (r.typed) page->host->Type(*r.typed);
  return r.taken;
}

EMSCRIPTEN_KEEPALIVE int vif_page_key_up(const char* code) {
  if (!page || !page->host) return 0;
  const auto r = page->keys.KeyUp(code);
  if (r.typed) page->host->Type(*r.typed);
  return r.taken;
}

// Called at each refresh of the page's display: brings the RGBA picture up
// to date; gives the changed scan lines as first * 65536 + end, or -1.
EMSCRIPTEN_KEEPALIVE int vif_page_draw() {
  if (!page) return -1;
  const std::uint64_t t = page->still_ns.value_or(page->clock.NowNs());
  const vif::PageScreen::Lines lines = page->screen.Draw(t);
  return lines.empty() ? -1 : lines.first * 65536 + lines.end;
}

// How long until the picture changes by itself (the blink turns), in ms,
// or -1 if it holds still.
EMSCRIPTEN_KEEPALIVE double vif_page_next_turn_ms() {
  if (!page || page->still_ns) return -1;
  const std::uint64_t now = page->clock.NowNs();
  const auto turn = page->screen.NextTurnNs(now);
  return turn ? static_cast<double>(*turn - now) / 1e6 : -1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* vif_page_pixels() { return page ? page->screen.rgba() : nullptr; }

}  // extern "C"

namespace {

int PlayPage(const std::string& query) {
  std::string error;
  const auto options = vif::ParsePageQuery(query, error);
  if (!options) {
    PageShowError(("vif-intro: " + error).c_str());
    return 2;
  }
  PageSetAspect(options->aspect);
  if (!options->virtual_time) return PlayLive(*options);

  const vif::PageStill still = vif::PlayToStill(options->keys, options->at_ms);
  page->canvas.Show(still.frame);
  page->still_ns = still.time_ns;
  PageSetState("stopped", still.show_ended ? still.exit_code : -1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  page = new Page;
  // Nothing the page's program throws reaches the browser's script, where it
  // would be a console error over a black page: it is the one line on the
  // page, as on the command line.
  try {
    return PlayPage(argc > 1 ? argv[1] : "");
  } catch (const vif::ShowEnd& e) {
    PageShowError(("vif-intro: " + vif::ShownInLine(e.line(), 200)).c_str());
    return e.exit_code();
  } catch (const std::exception& e) {
    PageShowError(("vif-intro: " + vif::ShownInLine(e.what(), 200)).c_str());
  } catch (...) {
    PageShowError("vif-intro: the page's program failed");
  }
  return 1;
}
