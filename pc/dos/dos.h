// DOS: int 21h and its companions (20h, 23h, 24h, 28h, 2Fh), the memory arena,
// processes with their PSP and environment, files and devices over host folders.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "pc/dos/files.h"

namespace pc {

class Machine;

// The main routine of a program run on the machine; its return value is the
// exit code, as if it had called int 21h AH=4Ch.
using ProgramMain = std::function<int(Machine&)>;

class Dos {
 public:
  explicit Dos(Machine& m);
  ~Dos();
  void Install();

  // Runs a program as a new process: allocates its environment and PSP with the
  // command tail (the text after the program name, passed unchanged), makes it
  // current, calls main, and on return or exit frees its memory and handles.
  // Returns the exit code.
  int RunProgram(const std::string& dosPath, const std::string& tail, const ProgramMain& main);
  // Programs EXEC can start by name (the system's own deliverables).
  void RegisterProgram(const std::string& baseName, ProgramMain main);

  uint16_t CurrentPsp() const { return currentPsp_; }
  DosFiles& files() { return *files_; }
  // Buffered console line input with editing and echo (function 0Ah; also the
  // cooked read of the CON device): at most max characters, without the CR.
  std::string ReadConsoleLine(size_t max);

 private:
  Machine& m_;
  uint16_t currentPsp_ = 0;
  std::map<std::string, ProgramMain> programs_;
  std::unique_ptr<DosFiles> files_;
};

}  // namespace pc
