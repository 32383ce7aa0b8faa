// DOS: int 21h and its companions (20h, 22h-24h, 28h, 29h, 2Fh), the memory arena,
// processes with their PSP and environment, console, date and time; files and
// devices are served by DosFiles.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/cpu/regs.h"
#include "pc/dos/arena.h"
#include "pc/dos/files.h"
#include "pc/types.h"

namespace pc {

class Machine;

// The main routine of a program run on the machine; its return value is the
// exit code, as if it had called int 21h AH=4Ch.
using ProgramMain = std::function<int(Machine&)>;

// Where DOS keeps its own data (below the arena) and where the arena lies.
inline constexpr uint16_t kDosDataSeg = 0x0070;
inline constexpr uint16_t kFirstMcbSeg = 0x0100;
inline constexpr uint16_t kConvTopSeg = 0xA000;
inline constexpr uint16_t kUmbFirstSeg = 0xC800;
inline constexpr uint16_t kUmbTopSeg = 0xE000;
// Offset in the DOS data segment of the list of lists (52h); the word before it
// is the first memory control block's segment.
inline constexpr uint16_t kListOfListsOff = 0x0100;

class Dos {
 public:
  explicit Dos(Machine& m);
  ~Dos();
  // Points the DOS vectors at their services, lays out the arena and starts the
  // root command shell process that every program runs under.
  void Install();

  // Runs a program as a new process: allocates its environment and PSP with the
  // command tail (the text after the program name, passed unchanged), makes it
  // current, calls main, and on return or exit frees its memory and handles.
  // Returns the exit code. Throws std::runtime_error when no memory is left for
  // the process.
  int RunProgram(const std::string& dosPath, const std::string& tail, const ProgramMain& main);
  // Programs EXEC can start by name (the system's own deliverables): matched by
  // base name without regard to case, with or without .EXE/.COM.
  void RegisterProgram(const std::string& baseName, ProgramMain main);

  uint16_t CurrentPsp() const { return currentPsp_; }
  // The root shell's PSP: the parent of the first program.
  uint16_t ShellPsp() const { return shellPsp_; }
  DosFiles& files() { return *files_; }
  Arena& arena() { return arena_; }
  // Buffered console line input with editing and echo (function 0Ah; also the
  // cooked read of the CON device): at most max characters, without the CR.
  // Echoes the characters and the final CR (not a LF).
  std::string ReadConsoleLine(size_t max);

  // The int 21h dispatcher, as vector 21h runs it.
  void Int21(Regs& r);

  // The stack the current program was started with (SS:SP at the top of its
  // notional 64 KB image after the PSP). Its start-up code shrinks its block to
  // (SS - PSP) + (SP + 31) / 16 paragraphs.
  FarPtr ProgramStack() const;
  // The last child's exit code (low byte) and termination type (high byte: 0
  // normal, 1 Ctrl-C, 2 critical error, 3 resident), as 4Dh returns it.
  uint16_t ExitStatus() const { return exitStatus_; }
  // The error of the last failed call (what 59h reports).
  uint16_t LastError() const { return lastError_; }
  // A block owned by DOS ("SC"), for the machine's own drivers; 0 when none.
  uint16_t AllocateSystemBlock(uint16_t paragraphs);

  // Paragraphs of the notional program image after the PSP (64 KB).
  static constexpr uint16_t kImageParagraphs = 0x1000;

 private:
  struct Process {
    uint16_t psp = 0;
    uint16_t parent = 0;
    FarPtr stack;
    FarPtr parentDta;
  };
  struct Registered {
    std::string fileName;  // as registered, upper case, e.g. "ZELXPAND.EXE"
    ProgramMain main;
  };

  // --- process.cpp ---------------------------------------------------------
  void CreateShell();
  // Builds the environment block (strings, word 1, program path) owned by owner.
  uint16_t BuildEnvironment(const std::vector<std::string>& strings, const std::string& path,
                            uint16_t& error);
  std::vector<std::string> EnvironmentStrings(uint16_t envSeg, bool& ok) const;
  void WritePsp(uint16_t psp, uint16_t parent, uint16_t top, uint16_t env,
                const std::string& tail);
  // Creates and runs a process; returns a DOS error when it cannot start.
  std::optional<uint16_t> Launch(const std::string& fullPath, const std::string& tail,
                                 const std::vector<std::string>& env, const ProgramMain& main,
                                 FarPtr fcb1, FarPtr fcb2, int& exitCode);
  void EndProcess(const Process& p, bool resident);
  void Exec(Regs& r);
  uint16_t SpawnHost(const std::string& hostPath, const std::string& tail, int& exitCode);
  [[noreturn]] void Terminate(uint8_t code, uint8_t type);
  std::string FullDosPath(const std::string& path);
  void SetDta(FarPtr dta);
  FarPtr GetDta();

  // --- console.cpp ---------------------------------------------------------
  bool ConsoleFunction(Regs& r);
  // A character from the keyboard (an extended key gives 0, then its scan code).
  // With checkBreak a Ctrl-C or Ctrl-Break issues int 23h and gives -1 when its
  // handler lets the program go on.
  int ConsoleInput(bool checkBreak);
  void ConsoleOut(uint8_t c);
  void RawOut(uint8_t c);
  bool KeyWaiting() const;
  void FlushKeys();
  // Takes a pending Ctrl-Break or a Ctrl-C at the head of the key buffer.
  bool TakeBreak();
  // Echoes ^C and issues int 23h; returns when its handler lets the program go on.
  void DoBreak();
  void CheckBreak();

  // --- dos_clock.cpp -------------------------------------------------------
  void InitClock();
  bool ClockFunction(Regs& r);
  uint32_t ReadTicks();

  Machine& m_;
  Arena arena_;
  uint16_t currentPsp_ = 0;
  uint16_t shellPsp_ = 0;
  std::map<std::string, Registered> programs_;  // key: upper-case base name
  std::unique_ptr<DosFiles> files_;
  std::vector<Process> procs_;
  uint16_t exitStatus_ = 0;
  uint8_t exitType_ = 0;  // type of the ProgramExit in flight
  uint16_t lastError_ = 0;
  bool breakFlag_ = false;     // 33h: check Ctrl-C at every call
  bool breakPending_ = false;  // Ctrl-Break seen by DOS's int 1Bh handler
  uint8_t pendingScan_ = 0;    // second byte of an extended key
  uint16_t column_ = 0;        // console column for tab expansion
  int64_t days_ = 0;           // the date as days since 1970-01-01
  FarPtr int21_;
};

}  // namespace pc
