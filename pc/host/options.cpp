// Host option parsing and the help text.
#include "pc/host/options.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pc::host {

namespace {

namespace fs = std::filesystem;

// ASCII option values are compared after this; the cast keeps tolower defined for bytes above 7Fh.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads a whole decimal number from 0 to max or throws. Blanks, signs and trailing text are
// refused, as is a value too large for 64 bits, which from_chars reports through ec before the
// comparison with max counts.
uint64_t Number(const std::string& opt, const std::string& v, uint64_t max) {
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n > max)
    throw OptionError(opt + ": expected a number from 0 to " + std::to_string(max) + ", got '" + v + "'");
  return n;
}

// Fixes a relative name to the folder that is current during parsing, so a later change of folder
// does not move the file. The path is tidied as text alone; whether the file exists or can be
// written is not checked here.
std::string HostFile(const std::string& opt, const std::string& v) {
  if (v.empty()) throw OptionError(opt + ": a file name is needed");
  return fs::absolute(fs::path(v)).lexically_normal().string();
}

// Binary mode hands the bytes over unchanged; ParseKeyScript skips both CR and LF, so either style
// of line ending works.
std::string ReadFile(const std::string& opt, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw OptionError(opt + ": cannot read '" + path + "'");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" (also with a blank for T), local time.
int64_t ClockStart(const std::string& opt, const std::string& v) {
  std::tm tm{};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = 'T';
  // The count of converted fields tells the forms apart: 3 for a date alone, 7 with a time.
  // Anything between, such as a time without seconds, is refused.
  int got = std::sscanf(v.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s);
  // The exact length catches what sscanf lets through: a one-digit month, or text after the last
  // field.
  bool ok = (got == 3 && v.size() == 10) || (got == 7 && (sep == 'T' || sep == ' ') && v.size() == 19);
  if (!ok || y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
    throw OptionError(opt + ": expected YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (1980-2099), got '" + v + "'");
  // The tm structure counts years from 1900 and months from 0.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // Lets mktime work out whether daylight saving time applies on that day.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  // mktime turns an impossible day into a real one instead of failing: day 31 of a 30-day month
  // becomes day 1 of the next, so a changed tm_mday exposes it. From 1980 on, -1 can't be a valid
  // result.
  if (t == std::time_t(-1) || tm.tm_mday != d) throw OptionError(opt + ": no such date '" + v + "'");
  return static_cast<int64_t>(t);
}

void AddDrive(MachineConfig& mc, const std::string& opt, const std::string& v) {
  // At least one character must follow the colon, so "D:" alone is refused and does not stand for
  // the current folder.
  if (v.size() < 3 || !std::isalpha(static_cast<unsigned char>(v[0])) || v[1] != ':')
    throw OptionError(opt + ": expected L:FOLDER, got '" + v + "'");
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
  std::error_code ec;
  // Stores the resolved absolute folder, with links followed where they exist. Errors come back in
  // ec, so a bad path ends in the option's own message below.
  fs::path dir = fs::weakly_canonical(fs::absolute(fs::path(v.substr(2))), ec);
  if (ec || !fs::is_directory(dir, ec)) throw OptionError(opt + ": no folder '" + v.substr(2) + "'");
  // The letter is already upper case, so "d:" and "D:" count as the same drive. One folder under
  // two letters is allowed.
  for (const DriveMapping& d : mc.drives)
    if (d.letter == letter) throw OptionError(opt + ": drive " + std::string(1, letter) + ": is mapped twice");
  mc.drives.push_back(DriveMapping{letter, dir.string()});
}

}  // namespace

// Settled when the program is built. ParseCommandLine asks it so that --display=sdl is refused
// during parsing in a build without the window.
bool HaveWindowDisplay() {
#ifdef ZEL_HAVE_SDL2
  return true;
#else
  return false;
#endif
}

// Two loops share the index i: the first takes host options until something is not one, the second
// joins what is left into the DOS tail. The first error throws OptionError, so a caller gets a
// complete result or none.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  HostOptions& o = cl.options;
  MachineConfig& mc = o.machine;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The separator itself is dropped. It lets the DOS command line begin with an argument that
    // starts with two hyphens.
    if (a == "--") {
      ++i;
      break;
    }
    // The first argument without a leading "--" ends the host options for good; a host option
    // placed after it goes to the DOS program as text.
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) break;
    // Splits at the first equals sign, so --env=A=B keeps "A=B" as its value.
    size_t eq = a.find('=');
    std::string name = a.substr(0, eq);
    // Kept apart from the value itself because "--keys=" gives an empty value and "--keys" gives
    // none.
    bool hasValue = eq != std::string::npos;
    std::string v = hasValue ? a.substr(eq + 1) : std::string();
    // Checks just that an equals sign was there. An empty value passes, and is refused later by
    // the options that can't use one: Number and HostFile both throw on it, while an empty key
    // script simply adds no steps.
    auto needValue = [&] {
      if (!hasValue) throw OptionError(name + ": a value is needed (" + name + "=...)");
    };
    auto noValue = [&] {
      if (hasValue) throw OptionError(name + " takes no value");
    };

    if (name == "--help") {
      noValue();
      // Parsing goes on after this, so a bad option later on the line still throws even when help
      // was asked for.
      o.help = true;
    } else if (name == "--display") {
      needValue();
      std::string d = Lower(v);
      if (d == "auto") o.display = DisplayKind::kAuto;
      else if (d == "tty") o.display = DisplayKind::kTty;
      else if (d == "none") o.display = DisplayKind::kNone;
      else if (d == "sdl" && HaveWindowDisplay()) o.display = DisplayKind::kSdl;
      else if (d == "sdl") throw OptionError("--display=sdl: this build has no window display");
      else throw OptionError("--display: expected auto, sdl, tty or none, got '" + v + "'");
    } else if (name == "--keys" || name == "--keys-file") {
      needValue();
      std::string text = name == "--keys" ? v : ReadFile(name, v);
      try {
        std::vector<ScriptStep> steps = ParseKeyScript(text);
        // Appends, so repeated --keys and --keys-file options play one after another in the order
        // given.
        o.keys.insert(o.keys.end(), steps.begin(), steps.end());
      } catch (const KeyScriptError& e) {
        // Turns the script error into an OptionError, so callers have one type to catch, and puts
        // the option's name in front.
        throw OptionError(name + ": " + e.what());
      }
    } else if (name == "--screen-dump") {
      needValue();
      o.screenDump = HostFile(name, v);
    } else if (name == "--png-dump") {
      needValue();
      o.pngDump = HostFile(name, v);
    } else if (name == "--mono-display") {
      noValue();
      mc.monoDisplay = true;
    } else if (name == "--ega-memory") {
      needValue();
      // Compared as text, not as a number: "064" is refused.
      if (v == "64") mc.egaMemoryKb = 64;
      else if (v == "128") mc.egaMemoryKb = 128;
      else if (v == "256") mc.egaMemoryKb = 256;
      else throw OptionError("--ega-memory: expected 64, 128 or 256, got '" + v + "'");
    } else if (name == "--drive") {
      needValue();
      AddDrive(mc, name, v);
    } else if (name == "--adapter") {
      needValue();
      std::string d = Lower(v);
      if (d == "vga") mc.adapter = AdapterKind::kVga;
      else if (d == "ega") mc.adapter = AdapterKind::kEga;
      else if (d == "cga") mc.adapter = AdapterKind::kCga;
      else if (d == "mda") mc.adapter = AdapterKind::kMda;
      else if (d == "hercules") mc.adapter = AdapterKind::kHercules;
      else throw OptionError("--adapter: expected vga, ega, cga, mda or hercules, got '" + v + "'");
    } else if (name == "--cpu") {
      needValue();
      if (v == "8086" || v == "8088") mc.cpu = CpuKind::k8086;
      else if (v == "286" || v == "80286") mc.cpu = CpuKind::k80286;
      else if (v == "386" || v == "80386") mc.cpu = CpuKind::k80386;
      else throw OptionError("--cpu: expected 8086, 286 or 386, got '" + v + "'");
    } else if (name == "--no-fpu") {
      noValue();
      mc.fpu = false;
    } else if (name == "--ems") {
      needValue();
      // The limit makes the narrowing cast lossless. 32768 KB is also 2048 pages of 16 KB, the
      // kMaxPages of Ems, so raise the two together.
      mc.emsKb = static_cast<uint32_t>(Number(name, v, 32768));
    } else if (name == "--no-mouse") {
      noValue();
      mc.mouse = false;
    } else if (name == "--max-ticks") {
      needValue();
      // With this limit the range test can't fail; a larger number is still refused, as an
      // overflow in from_chars.
      mc.maxTicks = Number(name, v, UINT64_MAX);
    } else if (name == "--clock") {
      needValue();
      mc.clockStart = ClockStart(name, v);
    } else if (name == "--env") {
      needValue();
      // The second test refuses an empty name, as in "=value".
      if (v.find('=') == std::string::npos || v[0] == '=')
        throw OptionError("--env: expected NAME=VALUE, got '" + v + "'");
      std::string key = v.substr(0, v.find('='));
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The name is in upper case by now and the value keeps its own: "path=c:\Bin" is stored as
      // "PATH=c:\Bin". A repeated name is added again, not replaced here.
      mc.environment.push_back(key + v.substr(v.find('=')));
    } else if (name.size() == 6 && (name.compare(0, 5, "--lpt") == 0 || name.compare(0, 5, "--com") == 0) &&
               name[5] >= '1' && name[5] <= '4') {
      needValue();
      auto& ports = name.compare(0, 5, "--lpt") == 0 ? mc.lpt : mc.com;
      // Ports are numbered from 1 and the arrays from 0, so --com3 fills mc.com[2]. Giving the
      // same port again replaces its file.
      ports[size_t(name[5] - '1')] = HostFile(name, v);
    } else {
      // A mistyped host option stops here instead of slipping into the DOS command line.
      throw OptionError("unknown option '" + name + "'");
    }
  }
  bool haveC = false;
  for (const DriveMapping& d : mc.drives) haveC = haveC || d.letter == 'C';
  // Added after the options are read, so that an explicit C: wins. Either way C: is mapped by the
  // time it becomes the current drive below.
  if (!haveC) mc.drives.insert(mc.drives.begin(), DriveMapping{'C', fs::current_path().string()});
  mc.currentDrive = 'C';
  // Each argument gets a blank in front, so the tail begins with one: "a" and "b" give " a b", and
  // its 4 characters all count toward the limit of 126. Quotes removed by the host's shell are not
  // put back.
  for (; i < args.size(); ++i) cl.tail += " " + args[i];
  // The PSP holds 126 characters of tail before its CR.
  if (cl.tail.size() > 126)
    throw OptionError("the DOS command line has " + std::to_string(cl.tail.size()) +
                      " characters; DOS takes at most 126");
  return cl;
}

// Written by hand, with nothing tying it to ParseCommandLine: a new option, a changed value list
// or a changed default has to be entered here as well.
std::string OptionsHelp(const std::string& program) {
  std::ostringstream s;
  s << "usage: " << program << " [host options] [DOS command line]\n"
    << "\n"
    << "Host options come first; the rest becomes the program's DOS command tail.\n"
    << "\n"
    << "  --display=auto|sdl|tty|none  where the screen goes: sdl a window (when\n"
    << "                           built with SDL2), tty the terminal, none headless;\n"
    << "                           auto: sdl when built with it and a desktop display\n"
    << "                           is there, else tty when stdin and stdout are\n"
    << "                           terminals, else none\n"
    << "  --keys=SCRIPT            keys to type: characters, {Enter} {Esc} {Tab} {BS}\n"
    << "                           {Del} {Ins} {Home} {End} {PgUp} {PgDn} {Up} {Down}\n"
    << "                           {Left} {Right} {F1}..{F12} {Space}, prefixes Shift-\n"
    << "                           Ctrl- Alt- ({Alt-X} {Ctrl-Left}), {Ctrl-Break},\n"
    << "                           {Wait N} (N timer ticks), {{ and }} for braces\n"
    << "  --keys-file=FILE         the same from a file (line breaks are ignored)\n"
    << "  --screen-dump=FILE       write the text screen to FILE when the session ends\n"
    << "  --png-dump=FILE          write the displayed frame as a PNG picture (at the\n"
    << "                           mode's own resolution) when the session ends\n"
    << "  --drive=L:FOLDER         map a host folder as drive L: (repeatable;\n"
    << "                           C: is the current folder unless given)\n"
    << "  --adapter=vga|ega|cga|mda|hercules   the display adapter (vga)\n"
    << "  --mono-display           a monochrome display on the EGA or VGA\n"
    << "  --ega-memory=64|128|256  the EGA's video memory in KB (256)\n"
    << "  --cpu=8086|286|386       the processor (386)\n"
    << "  --no-fpu                 no coprocessor\n"
    << "  --ems=KB                 expanded memory (4096; 0 = no EMS driver)\n"
    << "  --no-mouse               no mouse driver\n"
    << "  --max-ticks=N            end the session after N timer ticks (status 124)\n"
    << "  --clock=YYYY-MM-DD[THH:MM:SS]   start the machine's clock there\n"
    << "  --env=NAME=VALUE         an environment string for the program (repeatable)\n"
    << "  --lpt1=FILE .. --lpt4=FILE   printer port output goes to FILE\n"
    << "  --com1=FILE .. --com4=FILE   serial port output goes to FILE\n"
    << "  --help                   this text\n"
    << "\n"
    << "On the terminal, Ctrl-\\ is Ctrl-Break. A headless session (--display=none)\n"
    << "ends with status 124 when its keys run out or the tick limit is reached.\n";
  return s.str();
}

}  // namespace pc::host
