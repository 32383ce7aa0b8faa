// The session runner every deliverable's main calls: host options, the machine,
// the front end, the program, and the end of the session (dumps, exit status).
#pragma once

#include <string>

#include "pc/dos/dos.h"

namespace pc::host {

struct Deliverable {
  std::string dosName;  // the program's file name on the virtual PC, e.g. "ZELXPAND.EXE"
  ProgramMain main;     // its main routine
};

// Parses the host options (everything starting with "--" before the first other
// argument), boots the machine, runs the program with the rest of the command
// line as its command tail, and returns the process exit status: the program's
// exit code, 124 when a headless session ran out of input or ticks, 2 for bad
// host options (or a terminal display without a terminal), 70 when the virtual
// PC itself failed. The reason of a session that did not end by the program's
// own exit goes to stderr; --screen-dump is written at every end.
int RunDeliverable(int argc, char** argv, const Deliverable& d);

}  // namespace pc::host
