// The host options of every deliverable: parsed from the command line before
// the DOS command line, they configure the machine, the front end and the dumps.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "pc/config.h"
#include "pc/host/keys.h"

namespace pc::host {

enum class DisplayKind : uint8_t { kAuto, kTty, kNone, kSdl };

// Whether this build has the SDL2 window display.
bool HaveWindowDisplay();

struct HostOptions {
  DisplayKind display = DisplayKind::kAuto;
  std::vector<ScriptStep> keys;  // --keys and --keys-file, in the order given
  std::string screenDump;        // host path, empty = none
  std::string pngDump;           // host path of the PNG of the displayed frame, empty = none
  MachineConfig machine;         // drives always include C:
  bool help = false;
};

struct CommandLine {
  HostOptions options;
  std::string tail;  // the DOS command tail: a blank, then the arguments joined by blanks
};

struct OptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Options start with "--" and come
// first; "--" alone ends them, and so does the first other argument. Relative
// host paths are taken from the current folder. A tail longer than the 126
// characters a PSP holds is an error too. Throws OptionError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string OptionsHelp(const std::string& program);

}  // namespace pc::host
