#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "app/runner.h"
#include "export/export_session.h"

namespace vif {

const char kUsage[] =
    "usage: vif-intro [options]\n"
    "Plays the 1996 intro of VeRMaLe \xC2\xA1S FRoSTiNe in this terminal (as the VGA's\n"
    "pixels where it draws pictures, else as text cells where it has 80x50, else\n"
    "as the picture drawn in symbols in the cells it has), or in a window.\n"
    "\n"
    "  --cells           show it in the terminal as text cells (it needs 80x50)\n"
    "  --pixels          show it in the terminal as the VGA's pixels (kitty's\n"
    "                    graphics or sixel; the default where the terminal draws\n"
    "                    pictures)\n"
    "  --symbols         show it in the terminal as the VGA's picture drawn in\n"
    "                    symbols, at any size down to 40x12\n"
    "  --record F.cast   also write what the terminal shows as an asciicast v2 file\n"
    "  --headless        no terminal: virtual time, as fast as the machine runs\n"
    "  --export F.png    a still of the screen as the VGA shows it (720x400), at the\n"
    "                    end of the show or at --at MS milliseconds into it\n"
    "  --export F.apng   the whole show as an animated PNG, every frame at its time\n"
    "                    to the millisecond, lossless; it plays once\n"
    "  --export F.gif    the whole show as an animated GIF that plays once\n"
    "  --export F.mp4    the whole show as a video, H.264 (F.webm: VP9), 1440x800,\n"
    "                    the closing page held 5 s at the end; an export runs\n"
    "                    headless, and not with --window or --record\n"
    "  --key MS:TEXT     type TEXT MS milliseconds after the start, in any run,\n"
    "                    beside what you type; repeatable; escapes \\r Enter,\n"
    "                    \\e Esc, \\b Backspace, \\t Tab, \\n, \\a, \\\\, \\xHH any code\n"
    "                    (\\x03 is Ctrl-Break); headless default 0:\\r\n"
    "  --window          play it in a window that shows the VGA as a monitor does\n"
    "    --scale N       the window N times 720x400 (default: the largest that fits)\n"
    "    --fullscreen    the whole display, the picture's aspect kept\n"
    "    --aspect        720x400 shown at a monitor's 4:3 (720x540 a scale)\n"
    "  --help, --version\n"
    "Options take their value as --opt VALUE or --opt=VALUE; -- ends the options.\n"
    "\n"
    "Exit codes: 0 the show ran to its end; 255 Ctrl-Break before the tall screen;\n"
    "2 a bad command line, a terminal or display that cannot show the show or a\n"
    "file that cannot be written; 128+N signal N; 129 also when the terminal or\n"
    "the window is closed before the show ends.\n";

namespace {

// The latest still: a day into the show.
constexpr std::uint64_t kMaxAtMs = 24ull * 60 * 60 * 1000;

// 720x400 sixteen times over is a wall of 11520x6400 pixels: the most any
// display needs.
constexpr int kMaxScale = 16;

enum class Option { kHelp, kVersion, kHeadless, kWindow, kFullscreen, kAspect, kPixels, kCells, kSymbols, kKey,
                    kRecord, kScale, kExport, kAt };

// How each option is written and what it takes; -h is another way to write
// --help.
enum class Takes { kNothing, kValue };
struct KnownOption {
  std::string_view name;
  Option option;
  Takes takes;
  const char* value_is;  // what "needs ..." names, for those that take one
};
constexpr KnownOption kOptions[] = {
    {"--help", Option::kHelp, Takes::kNothing, nullptr},
    {"-h", Option::kHelp, Takes::kNothing, nullptr},
    {"--version", Option::kVersion, Takes::kNothing, nullptr},
    {"--headless", Option::kHeadless, Takes::kNothing, nullptr},
    {"--window", Option::kWindow, Takes::kNothing, nullptr},
    {"--fullscreen", Option::kFullscreen, Takes::kNothing, nullptr},
    {"--aspect", Option::kAspect, Takes::kNothing, nullptr},
    {"--pixels", Option::kPixels, Takes::kNothing, nullptr},
    {"--cells", Option::kCells, Takes::kNothing, nullptr},
    {"--symbols", Option::kSymbols, Takes::kNothing, nullptr},
    {"--key", Option::kKey, Takes::kValue, "MS:TEXT"},
    {"--record", Option::kRecord, Takes::kValue, "a file name, such as show.cast"},
    {"--scale", Option::kScale, Takes::kValue, "a whole number, such as 2"},
    {"--export", Option::kExport, Takes::kValue, "a file name, such as show.gif"},
    {"--at", Option::kAt, Takes::kValue, "a time in milliseconds, such as 10000"},
};

const KnownOption* Find(std::string_view name) {
  for (const KnownOption& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

// One option as the command line gives it.
struct GivenOption {
  const KnownOption* known = nullptr;
  std::string name;  // as written, for the lines that name it
  std::string value;
};

// What the command line has said so far.
struct Reading {
  Options options;
  bool keys_given = false;
  std::vector<Option> given_once;  // the single-valued options seen, to refuse a second
};

template <typename Number>
bool WholeNumber(const std::string& text, Number max, Number& out) {
  // from_chars takes no leading space or plus sign, and a minus only for signed types. It stops at
  // the first odd character, so "12x" leaves end short of the text's end and is refused, though
  // out already holds 12. A number too large for the type comes back as an error in ec.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && out <= max;
}

// ---- The walk through the arguments: each names an option and may bring
// its value.

// -- ends the options, and nothing may follow it: the program takes no
// operands.
bool NothingAfterTheOptions(const std::vector<std::string>& args, std::size_t end_at, std::string& error) {
  if (end_at + 1 == args.size()) return true;
  error = "vif-intro takes options only, not '" + ShownInLine(args[end_at + 1]) + "' (see vif-intro --help)";
  return false;
}

// Reads the option at args[at] with its value, from after its '=' or from the
// next argument (then `at` moves on to that one).
bool ReadOption(const std::vector<std::string>& args, std::size_t& at, GivenOption& given, std::string& error) {
  const std::string& word = args[at];
  // --opt=value as GNU writes it; a short option has no such form.
  const std::size_t eq = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
  given.name = word.substr(0, eq);
  given.known = Find(given.name);
  if (!given.known) {
    error = "unknown option '" + ShownInLine(given.name) + "' (see vif-intro --help)";
    return false;
  }
  if (given.known->takes == Takes::kNothing) {
    if (eq == std::string::npos) return true;
    error = given.name + " takes no value, not '" + ShownInLine(word.substr(eq + 1)) + "'";
    return false;
  }
  if (eq != std::string::npos) {
    given.value = word.substr(eq + 1);
  } else if (at + 1 < args.size()) {
    given.value = args[++at];
  } else {
    error = given.name + " needs " + given.known->value_is;
    return false;
  }
  return true;
}

// An option with one value is given once: a second would silently replace
// the first. --key adds to the script instead.
bool GivenOnce(const GivenOption& given, std::vector<Option>& given_once, std::string& error) {
  const Option option = given.known->option;
  if (given.known->takes == Takes::kNothing || option == Option::kKey) return true;
  if (std::find(given_once.begin(), given_once.end(), option) != given_once.end()) {
    error = given.name + " is given twice; give it once";
    return false;
  }
  given_once.push_back(option);
  return true;
}

// ---- Each option's value, and what it sets.

bool ReadAt(const std::string& value, std::optional<std::uint64_t>& at_ms, std::string& error) {
  std::uint64_t ms = 0;
  if (!WholeNumber(value, kMaxAtMs, ms)) {
    error = "--at takes whole milliseconds from 0 to " + std::to_string(kMaxAtMs) + ", not '" + ShownInLine(value) +
            "'";
    return false;
  }
  at_ms = ms;
  return true;
}

bool ReadScale(const std::string& value, int& scale, std::string& error) {
  int read = 0;
  if (!WholeNumber(value, kMaxScale, read) || read < 1) {
    error = "--scale takes a whole number from 1 to " + std::to_string(kMaxScale) + ", not '" + ShownInLine(value) +
            "'";
    return false;
  }
  scale = read;
  return true;
}

// --pixels and --cells may be repeated, but not both given.
bool PickTerminalView(TerminalView view, TerminalView& picked, std::string& error) {
  if (picked != TerminalView::kAuto && picked != view) {
    error = "--pixels, --cells and --symbols each pick how the terminal shows the show; pick one";
    return false;
  }
  picked = view;
  return true;
}

// The window and how it shows the picture: each asks for the window, and the
// lines about the window name the first that did, or --window where given.
bool SetWindowOption(const GivenOption& given, Options& o, std::string& error) {
  const Option option = given.known->option;
  if (!o.window || option == Option::kWindow) o.window_options.asked_by = given.name;
  o.window = true;
  if (option == Option::kFullscreen) o.window_options.fullscreen = true;
  if (option == Option::kAspect) o.window_options.monitor_aspect = true;
  if (option == Option::kScale) return ReadScale(given.value, o.window_options.scale, error);
  return true;
}

bool SetOption(const GivenOption& given, Reading& reading, std::string& error) {
  Options& o = reading.options;
  switch (given.known->option) {
    case Option::kHelp: o.help = true; return true;
    case Option::kVersion: o.version = true; return true;
    case Option::kHeadless: o.headless = true; return true;
    case Option::kPixels: return PickTerminalView(TerminalView::kPixels, o.terminal_view, error);
    case Option::kCells: return PickTerminalView(TerminalView::kCells, o.terminal_view, error);
    case Option::kSymbols: return PickTerminalView(TerminalView::kSymbols, o.terminal_view, error);
    case Option::kKey:
      if (!ParseKeyArgument(given.value, o.keys, error)) return false;
      reading.keys_given = true;
      return true;
    case Option::kRecord: o.record_path = given.value; return true;
    case Option::kExport: o.export_path = given.value; return true;
    case Option::kAt: return ReadAt(given.value, o.at_ms, error);
    case Option::kWindow:
    case Option::kFullscreen:
    case Option::kAspect:
    case Option::kScale: return SetWindowOption(given, o, error);
  }
  return true;
}

// Reads the arguments in order; the first that is wrong gives the line.
bool ReadCommandLine(const std::vector<std::string>& args, Reading& reading, std::string& error) {
  for (std::size_t at = 0; at < args.size(); ++at) {
    if (args[at] == "--") return NothingAfterTheOptions(args, at, error);
    GivenOption given;
    if (!ReadOption(args, at, given, error) || !GivenOnce(given, reading.given_once, error) ||
        !SetOption(given, reading, error))
      return false;
  }
  return true;
}

// ---- The rules between options, once the whole command line is read.

// An export writes one file, in virtual time with no terminal; --at goes with
// a still alone.
bool CheckExport(Options& o, std::string& error) {
  static const char kAtIsForAStill[] = "--at picks the moment of a still; it goes with --export F.png";
  if (!o.export_path) {
    if (o.at_ms) error = kAtIsForAStill;
    return !o.at_ms;
  }
  const auto format = ExportFormatOf(*o.export_path);
  if (!format) {
    error = "--export cannot tell what to write from '" + ShownInLine(*o.export_path) + "'; end the name in " +
            ExportExtensions();
  } else if (o.window) {
    error = "--export writes a file and shows no window; leave out " + o.window_options.asked_by;
  } else if (o.record_path) {
    error = "--export and --record write one file each; run the show once for each";
  } else if (o.at_ms && *format != ExportFormat::kPng) {
    error = kAtIsForAStill;
  } else {
    o.headless = true;
    return true;
  }
  return false;
}

// --pixels, --cells and --symbols are about the terminal, which a window or
// a run in virtual time does not use.
bool CheckTerminalView(const Options& o, std::string& error) {
  if (o.terminal_view == TerminalView::kAuto || (!o.window && !o.headless)) return true;
  const char* view = o.terminal_view == TerminalView::kPixels  ? "--pixels"
                     : o.terminal_view == TerminalView::kCells ? "--cells"
                                                               : "--symbols";
  error = std::string(view) + " picks how the terminal shows the show; " +
          (o.window ? "a window shows it as pixels" : "a run in virtual time shows it on no terminal") +
          ": leave it out";
  return false;
}

// In virtual time no one types: the script alone must end the show.
bool CheckTheScriptEndsTheShow(Options& o, bool keys_given, std::string& error) {
  if (!o.headless) return true;
  if (!keys_given) o.keys.push_back({0, KeyEvent::Code(key_code::kEnter)});
  error = KeyScriptRefusal(o.keys, PlayShowUnseen);
  return error.empty();
}

bool CheckTogether(Options& o, bool keys_given, std::string& error) {
  if (o.window && o.headless && !o.export_path) {
    error = o.window_options.asked_by +
            " shows the show in a window in real time and --headless runs it with no screen; pick one";
    return false;
  }
  return CheckExport(o, error) && CheckTerminalView(o, error) && CheckTheScriptEndsTheShow(o, keys_given, error);
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Reading reading;
  if (!ReadCommandLine(args, reading, error)) return std::nullopt;
  Options& o = reading.options;
  // The help and the version are printed whatever else the line asks for.
  if (o.help || o.version) return o;
  if (!CheckTogether(o, reading.keys_given, error)) return std::nullopt;
  return o;
}

}  // namespace vif
