#include "app/options.h"

#include <algorithm>

namespace vif {

const char kUsage[] =
    "usage: vif-intro [options]\n"
    "Plays the 1996 intro of VeRMaLe \xC2\xA1S FRoSTiNe in this terminal (at least 80x50).\n"
    "\n"
    "  --record F.cast   also write what the terminal shows as an asciicast v2 file\n"
    "  --headless        no terminal: virtual time, as fast as the machine runs\n"
    "  --key MS:TEXT     with --headless: type TEXT MS milliseconds after the start;\n"
    "                    repeatable; escapes \\r Enter, \\e Esc, \\b Backspace, \\\\,\n"
    "                    \\xHH any code (\\x03 is Ctrl-Break); default 0:\\r\n"
    "  --window          play it in a window (not built yet)\n"
    "  --export F        render to an image or animation (not built yet)\n"
    "  --help, --version\n"
    "\n"
    "Exit codes: 0 the show ran to its end; 255 Ctrl-Break before the tall screen;\n"
    "2 a bad command line or a terminal that cannot show the show; 128+N signal N.\n";

namespace {

bool EndsEnter(const std::vector<ScriptedKey>& keys) {
  return std::any_of(keys.begin(), keys.end(), [](const ScriptedKey& k) {
    return k.event.ctrl_break || (!k.event.key.extended() && k.event.key.code == key_code::kEnter);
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
    } else if (a == "--window" || a == "--fullscreen") {
      o.window = true;
    } else if (a == "--scale") {
      if (!value("a number")) return std::nullopt;
      o.window = true;
    } else if (a == "--export") {
      auto v = value("a file name, such as show.gif");
      if (!v) return std::nullopt;
      o.export_path = *v;
    } else if (a == "--at") {
      if (!value("a time in milliseconds")) return std::nullopt;
      if (!o.export_path) o.export_path = "";
    } else {
      error = "unknown option '" + a + "' (see vif-intro --help)";
      return std::nullopt;
    }
  }
  if (o.help || o.version) return o;
  if (keys_given && !o.headless) {
    error = "--key types keys only in a --headless run; in a terminal, type them yourself";
    return std::nullopt;
  }
  if (o.headless) {
    if (!keys_given) o.keys.push_back({0, KeyEvent::Code(13)});
    SortKeyScript(o.keys);
    if (!EndsEnter(o.keys)) {
      error = "the --key script never types Enter (\\r), so the show would wait for ever; add one, such as --key 20000:\\r";
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace vif
