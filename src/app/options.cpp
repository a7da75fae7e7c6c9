#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "app/play.h"
#include "export/export_session.h"

namespace vif {

const char kUsage[] =
    "usage: vif-intro [options]\n"
    "Plays the 1996 intro of VeRMaLe \xC2\xA1S FRoSTiNe in this terminal (at least 80x50),\n"
    "or in a window.\n"
    "\n"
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
    "  --key MS:TEXT     with --headless or --export: type TEXT MS milliseconds after\n"
    "                    the start; repeatable; escapes \\r Enter, \\e Esc,\n"
    "                    \\b Backspace, \\t Tab, \\n, \\a, \\\\, \\xHH any code (\\x03 is\n"
    "                    Ctrl-Break); default 0:\\r\n"
    "  --window          play it in a window (not built yet)\n"
    "  --window          play it in a window that shows the VGA as a monitor does\n"
    "    --scale N       the window N times 720x400 (default: the largest that fits)\n"
    "    --fullscreen    the whole display, the picture's aspect kept\n"
    "    --aspect        720x400 shown at a monitor's 4:3 (720x540 a scale)\n"
    "  --help, --version\n"
    "\n"
    "Exit codes: 0 the show ran to its end; 255 Ctrl-Break before the tall screen;\n"
    "2 a bad command line, a terminal or display that cannot show the show or a\n"
    "file that cannot be written; 128+N signal N; 129 also when the window is\n"
    "closed before the show ends.\n";

namespace {

// The latest still: a day into the show.
constexpr std::uint64_t kMaxAtMs = 24ull * 60 * 60 * 1000;

// 720x400 sixteen times over is a wall of 11520x6400 pixels: the most any
// display needs.
constexpr int kMaxScale = 16;

bool Types(const std::vector<ScriptedKey>& keys, std::uint8_t code) {
  return std::any_of(keys.begin(), keys.end(), [code](const ScriptedKey& k) {
    return !k.event.ctrl_break && !k.event.key.extended() && k.event.key.code == code;
  });
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  bool keys_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = a + " needs " + what;
        return std::nullopt;
      }
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--key") {
      auto v = value("MS:TEXT");
      if (!v) return std::nullopt;
      if (!ParseKeyArgument(*v, o.keys, error)) return std::nullopt;
      keys_given = true;
    } else if (a.rfind("--key=", 0) == 0) {
      if (!ParseKeyArgument(a.substr(6), o.keys, error)) return std::nullopt;
      keys_given = true;
    } else if (a == "--record") {
      auto v = value("a file name, such as show.cast");
      if (!v) return std::nullopt;
      o.record_path = *v;
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--fullscreen") {
      o.window = o.fullscreen = true;
    } else if (a == "--aspect") {
      o.window = o.aspect = true;
    } else if (a == "--scale") {
      auto v = value("a whole number, such as 2");
      if (!v) return std::nullopt;
      int scale = 0;
      const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), scale);
      if (v->empty() || ec != std::errc() || end != v->data() + v->size() || scale < 1 || scale > kMaxScale) {
        error = "--scale takes a whole number from 1 to " + std::to_string(kMaxScale) + ", not '" + *v + "'";
        return std::nullopt;
      }
      o.window = true;
      o.scale = scale;
    } else if (a == "--export") {
      auto v = value("a file name, such as show.gif");
      if (!v) return std::nullopt;
      o.export_path = *v;
    } else if (a == "--at") {
      auto v = value("a time in milliseconds, such as 10000");
      if (!v) return std::nullopt;
      std::uint64_t ms = 0;
      const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), ms);
      if (v->empty() || ec != std::errc() || end != v->data() + v->size() || ms > kMaxAtMs) {
        error = "--at takes whole milliseconds from 0 to " + std::to_string(kMaxAtMs) + ", not '" + *v + "'";
        return std::nullopt;
      }
      o.at_ms = ms;
    } else {
      error = "unknown option '" + a + "' (see vif-intro --help)";
      return std::nullopt;
    }
  }
  if (o.help || o.version) return o;
  if (o.window && o.headless) {
    error = "--window shows the show in real time and --headless runs it with no screen; pick one";
    return std::nullopt;
  }
  if (o.export_path) {
    const auto format = ExportFormatOf(*o.export_path);
    if (!format) {
      error = "--export cannot tell what to write from '" + *o.export_path + "'; end the name in " + ExportExtensions();
      return std::nullopt;
    }
    if (o.window) {
      error = "--export writes a file and shows no window; leave out --window";
      return std::nullopt;
    }
    if (o.record_path) {
      error = "--export and --record write one file each; run the show once for each";
      return std::nullopt;
    }
    if (o.at_ms && *format != ExportFormat::kPng) {
      error = "--at picks the moment of a still; it goes with --export F.png";
      return std::nullopt;
    }
    o.headless = true;  // an export runs in virtual time, with no terminal
  } else if (o.at_ms) {
    error = "--at picks the moment of a still; it goes with --export F.png";
    return std::nullopt;
  }
  if (keys_given && !o.headless) {
    error = "--key types keys only in a --headless or --export run; in a terminal, type them yourself";
    return std::nullopt;
  }
  if (o.headless) {
    if (!keys_given) o.keys.push_back({0, KeyEvent::Code(13)});
    SortKeyScript(o.keys);
    if (!KeyScriptEndsShow(o.keys)) {
      error = "the --key script never types Enter (\\r), nor Ctrl-Break before the tall screen: the show would wait "
              "for ever; add one, such as --key 20000:\\r";
      if (Types(o.keys, key_code::kLineFeed)) error += " (\\n is Ctrl-Enter, which ends no line)";
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace vif
