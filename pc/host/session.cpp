// The session runner: options, machine, front end, the program, and the end of
// the session with its dumps and exit status.
#include "pc/host/session.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "pc/host/headless.h"
#include "pc/host/options.h"
#include "pc/host/png.h"
#include "pc/host/screen_text.h"
#include "pc/host/terminal.h"
#include "pc/host/window.h"
#include "pc/machine.h"
#include "pc/mouse/mouse.h"
#include "pc/video/adapter.h"
#include "pc/video/render.h"

namespace pc::host {

namespace {

// Exit status for a failure of the virtual PC itself (an internal error).
constexpr int kInternalErrorStatus = 70;
constexpr int kBadOptionsStatus = 2;

std::string ProgramName(int argc, char** argv) {
  if (argc < 1 || !argv[0]) return "zel";
  return std::filesystem::path(argv[0]).filename().string();
}

bool WriteScreenDump(Machine& m, const std::string& path, const std::string& program) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out << ScreenDumpText(m.video().Text());
  if (!out) {
    std::cerr << program << ": cannot write the screen dump '" << path << "'\n";
    return false;
  }
  return true;
}

// The displayed frame, as a window would show it (cursor and blinking
// characters in their visible phase, the mouse driver's cursor when shown).
bool WritePngDump(Machine& m, const std::string& path, const std::string& program) {
  RenderOptions o;
  MouseCursor cursor;
  if (Mouse* mouse = m.mouse()) {
    cursor = mouse->Cursor();
    o.mouse = &cursor;
  }
  Frame frame;
  RenderFrame(m.video(), frame, o);
  if (!WritePng(path, frame)) {
    std::cerr << program << ": cannot write the picture '" << path << "'\n";
    return false;
  }
  return true;
}

#ifdef ZEL_HAVE_SDL2
// The title of the window: the program's name without its extension.
std::string WindowTitle(const std::string& dosName) {
  const size_t dot = dosName.find('.');
  return dot == std::string::npos ? dosName : dosName.substr(0, dot);
}
#endif

}  // namespace

int RunDeliverable(int argc, char** argv, const Deliverable& d) {
  const std::string program = ProgramName(argc, argv);
  CommandLine cl;
  try {
    cl = ParseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  } catch (const OptionError& e) {
    std::cerr << program << ": " << e.what() << "\n" << program << ": --help lists the host options\n";
    return kBadOptionsStatus;
  }
  HostOptions& o = cl.options;
  if (o.help) {
    std::cout << OptionsHelp(program);
    return 0;
  }
  DisplayKind display = o.display;
  if (display == DisplayKind::kAuto) {
    if (HaveWindowDisplay() && DesktopDisplayPresent()) display = DisplayKind::kSdl;
    else if (IsTerminal(STDIN_FILENO) && IsTerminal(STDOUT_FILENO)) display = DisplayKind::kTty;
    else display = DisplayKind::kNone;
  }
  o.machine.virtualTime = display == DisplayKind::kNone;

  int status = 0;
  std::string endReason;
  std::unique_ptr<Machine> m;
  std::unique_ptr<FrontEnd> fe;
  try {
    m = std::make_unique<Machine>(o.machine);
#ifdef ZEL_HAVE_SDL2
    if (display == DisplayKind::kSdl) {
      try {
        fe = MakeWindowFrontEnd(*m, WindowTitle(d.dosName));
      } catch (const std::runtime_error& e) {
        if (o.display == DisplayKind::kSdl) {
          std::cerr << program << ": " << e.what() << "\n";
          return kBadOptionsStatus;
        }
        // auto: no window after all; the terminal or headless, as without SDL2.
        display = IsTerminal(STDIN_FILENO) && IsTerminal(STDOUT_FILENO) ? DisplayKind::kTty : DisplayKind::kNone;
        if (display == DisplayKind::kNone) {
          o.machine.virtualTime = true;
          m = std::make_unique<Machine>(o.machine);
        }
      }
    }
#endif
    if (!fe && display == DisplayKind::kTty) {
      try {
        fe = std::make_unique<TerminalFrontEnd>(*m, STDIN_FILENO, STDOUT_FILENO);
      } catch (const std::runtime_error& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return kBadOptionsStatus;
      }
    } else if (!fe) {
      fe = std::make_unique<HeadlessFrontEnd>(std::move(o.keys));
    }
    m->SetFrontEnd(fe.get());
    // EXEC finds it by its file name (with or without the extension).
    m->dos().RegisterProgram(d.dosName, d.main);
    status = m->dos().RunProgram("C:\\" + d.dosName, cl.tail, d.main);
  } catch (const SessionEnd& e) {
    status = e.status;
    endReason = e.reason;
  } catch (const ProgramExit& e) {
    status = e.code;
  } catch (const std::exception& e) {
    status = kInternalErrorStatus;
    endReason = std::string("internal error: ") + e.what();
  }
  if (fe) {
    fe->Finish(*m);
    m->SetFrontEnd(nullptr);
  }
  if (!endReason.empty()) std::cerr << program << ": " << endReason << "\n";
  if (m && !o.screenDump.empty() && !WriteScreenDump(*m, o.screenDump, program) && status == 0)
    status = kInternalErrorStatus;
  if (m && !o.pngDump.empty() && !WritePngDump(*m, o.pngDump, program) && status == 0)
    status = kInternalErrorStatus;
  return status;
}

}  // namespace pc::host
