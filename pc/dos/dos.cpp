// DOS (to be filled in): process start and the program registry.
#include "pc/dos/dos.h"

#include "pc/machine.h"

namespace pc {

Dos::Dos(Machine& m) : m_(m), files_(std::make_unique<DosFiles>(m, *this)) {}
Dos::~Dos() = default;
void Dos::Install() {}

std::string Dos::ReadConsoleLine(size_t) { return {}; }

int Dos::RunProgram(const std::string&, const std::string&, const ProgramMain& main) {
  try {
    return main(m_) & 0xFF;
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

void Dos::RegisterProgram(const std::string& baseName, ProgramMain main) {
  programs_[baseName] = std::move(main);
}

}  // namespace pc
