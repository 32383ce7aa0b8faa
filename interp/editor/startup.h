// Start-up and exit of ZELBASIC: the resources taken in a fixed order and given
// back in the reverse order, the DOS allocation strategy, ResizeFarBlock, the
// configuration file and the enhanced-keyboard detection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::editor {

class Lifecycle {
 public:
  explicit Lifecycle(Interp& z) : z_(z) {}

  // The program's main routine: start-up steps 1 to 16, then the editor. Does
  // not return (the editor ends the process through ShutDown).
  [[noreturn]] void StartUp();
  // Gives back what start-up acquired, in the reverse order, and ends the
  // process with the low byte of code.
  [[noreturn]] void ShutDown(int code);

  void UseHighMemoryStrategy();
  void RestoreMemoryStrategy();
  // Size 0 frees the block (pointer null); otherwise the block is resized or
  // allocated; no memory: -8 through the ErrorTrap, the pointer unchanged.
  void ResizeFarBlock(pc::FarPtr& p, uint16_t size);
  void DetectEnhancedKeyboard();
  void ReadConfiguration();

  // The language run time's start-up before the main routine: the PSP, the
  // program image (the rest of the block goes back to DOS), the data segment
  // and the argument vector.
  void RunTimeStartUp();
  // The argument vector as the language run time builds it from the PSP.
  static std::vector<std::string> SplitCommandTail(const std::string& tail);

 private:
  std::string ProgramPath() const;
  void MonochromeColourDefaults();

  Interp& z_;
  bool strategyChanged_ = false;
};

// ZELBASIC's entry on the machine.
int ZelbasicMain(pc::Machine& m);

}  // namespace zel::editor
