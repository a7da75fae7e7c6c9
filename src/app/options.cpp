#include "app/options.h"

#include <charconv>
#include <string>
#include <string_view>

#include "app/runner.h"
#include "export/export_session.h"

namespace vif {

const char kUsage[] =
    "usage: vif-intro [options]\n"
    "Plays the 1996 intro of VeRMaLe \xC2\xA1S FRoSTiNe in this terminal (as the VGA's\n"
    "pixels where it draws pictures, else as text cells in at least 80x50), or in a\n"
    "window.\n"
    "\n"
    "  --cells           show it in the terminal as text cells\n"
    "  --pixels          show it in the terminal as the VGA's pixels (kitty's\n"
    "                    graphics or sixel; the default where the terminal draws\n"
    "                    pictures)\n"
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

// How each option is written and what it takes.
enum class Takes { kNothing, kValue };
struct KnownOption {
  std::string_view name;
  Takes takes;
  const char* value_is;  // what "needs ..." names, for those that take one
};
constexpr KnownOption kOptions[] = {
    {"--help", Takes::kNothing, nullptr},
    {"--version", Takes::kNothing, nullptr},
    {"--headless", Takes::kNothing, nullptr},
    {"--window", Takes::kNothing, nullptr},
    {"--fullscreen", Takes::kNothing, nullptr},
    {"--aspect", Takes::kNothing, nullptr},
    {"--pixels", Takes::kNothing, nullptr},
    {"--cells", Takes::kNothing, nullptr},
    {"--key", Takes::kValue, "MS:TEXT"},
    {"--record", Takes::kValue, "a file name, such as show.cast"},
    {"--scale", Takes::kValue, "a whole number, such as 2"},
    {"--export", Takes::kValue, "a file name, such as show.gif"},
    {"--at", Takes::kValue, "a time in milliseconds, such as 10000"},
};

const KnownOption* Find(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const KnownOption& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

template <typename Number>
bool WholeNumber(const std::string& text, Number max, Number& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && out <= max;
}

// The checks that look at the whole command line, once it is read.
bool CheckTogether(Options& o, bool keys_given, std::string& error) {
  // A line about the window names the option that asked for it.
  const std::string& window = o.window_options.asked_by;
  if (o.window && o.headless && !o.export_path) {
    error = window + " shows the show in a window in real time and --headless runs it with no screen; pick one";
    return false;
  }
  if (o.export_path) {
    const auto format = ExportFormatOf(*o.export_path);
    if (!format) {
      error = "--export cannot tell what to write from '" + ShownInLine(*o.export_path) + "'; end the name in " +
              ExportExtensions();
      return false;
    }
    if (o.window) {
      error = "--export writes a file and shows no window; leave out " + window;
      return false;
    }
    if (o.record_path) {
      error = "--export and --record write one file each; run the show once for each";
      return false;
    }
    if (o.at_ms && *format != ExportFormat::kPng) {
      error = "--at picks the moment of a still; it goes with --export F.png";
      return false;
    }
    o.headless = true;  // an export runs in virtual time, with no terminal
  } else if (o.at_ms) {
    error = "--at picks the moment of a still; it goes with --export F.png";
    return false;
  }
  if (o.terminal_view != TerminalView::kAuto && (o.window || o.headless)) {
    const char* view = o.terminal_view == TerminalView::kPixels ? "--pixels" : "--cells";
    error = std::string(view) + " picks how the terminal shows the show; " +
            (o.window ? "a window shows it as pixels" : "a run in virtual time shows it on no terminal") +
            ": leave it out";
    return false;
  }
  if (o.headless) {
    // In virtual time no one types: the script alone must end the show.
    if (!keys_given) o.keys.push_back({0, KeyEvent::Code(key_code::kEnter)});
    error = KeyScriptRefusal(o.keys, PlayShowUnseen);
    if (!error.empty()) return false;
  }
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  bool keys_given = false;
  std::vector<std::string_view> given;  // the single-valued options seen, to refuse a second
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      if (i + 1 < args.size()) {
        error = "vif-intro takes options only, not '" + ShownInLine(args[i + 1]) + "' (see vif-intro --help)";
        return std::nullopt;
      }
      break;
    }
    const std::size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    const std::string name = a.substr(0, eq);
    const KnownOption* known = Find(name);
    if (!known) {
      error = "unknown option '" + ShownInLine(name) + "' (see vif-intro --help)";
      return std::nullopt;
    }
    std::string value;
    if (known->takes == Takes::kNothing) {
      if (eq != std::string::npos) {
        error = name + " takes no value, not '" + ShownInLine(a.substr(eq + 1)) + "'";
        return std::nullopt;
      }
    } else if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = name + " needs " + known->value_is;
      return std::nullopt;
    }

    if (known->takes == Takes::kValue && name != "--key") {
      for (std::string_view seen : given)
        if (seen == known->name) {
          error = name + " is given twice; give it once";
          return std::nullopt;
        }
      given.push_back(known->name);
    }

    // What to do goes by the option found: -h is written otherwise than --help.
    if (known->name == "--help") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--headless") {
      o.headless = true;
    } else if (name == "--pixels" || name == "--cells") {
      const TerminalView view = name == "--pixels" ? TerminalView::kPixels : TerminalView::kCells;
      if (o.terminal_view != TerminalView::kAuto && o.terminal_view != view) {
        error = "--pixels and --cells each pick how the terminal shows the show; pick one";
        return std::nullopt;
      }
      o.terminal_view = view;
    } else if (name == "--key") {
      if (!ParseKeyArgument(value, o.keys, error)) return std::nullopt;
      keys_given = true;
    } else if (name == "--record") {
      o.record_path = value;
    } else if (name == "--export") {
      o.export_path = value;
    } else if (name == "--at") {
      std::uint64_t ms = 0;
      if (!WholeNumber(value, kMaxAtMs, ms)) {
        error = "--at takes whole milliseconds from 0 to " + std::to_string(kMaxAtMs) + ", not '" +
                ShownInLine(value) + "'";
        return std::nullopt;
      }
      o.at_ms = ms;
    } else {
      // The window and how it shows the picture; each asks for the window.
      if (!o.window) o.window_options.asked_by = name;
      o.window = true;
      if (name == "--window") o.window_options.asked_by = name;
      if (name == "--fullscreen") o.window_options.fullscreen = true;
      if (name == "--aspect") o.window_options.monitor_aspect = true;
      if (name == "--scale") {
        int scale = 0;
        if (!WholeNumber(value, kMaxScale, scale) || scale < 1) {
          error = "--scale takes a whole number from 1 to " + std::to_string(kMaxScale) + ", not '" +
                  ShownInLine(value) + "'";
          return std::nullopt;
        }
        o.window_options.scale = scale;
      }
    }
  }
  if (o.help || o.version) return o;
  if (!CheckTogether(o, keys_given, error)) return std::nullopt;
  return o;
}

}  // namespace vif
