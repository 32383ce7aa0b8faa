// DOS files over host folders (to be filled in).
#include "pc/dos/files.h"

#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc {

struct DosFiles::Impl {};

DosFiles::DosFiles(Machine&, Dos&) : impl_(std::make_unique<Impl>()) {}
DosFiles::~DosFiles() = default;
bool DosFiles::Int21(Regs&) { return false; }
void DosFiles::InitProcessHandles(uint16_t, uint16_t) {}
void DosFiles::CloseProcessHandles(uint16_t) {}
std::optional<std::string> DosFiles::HostPath(const std::string&) { return std::nullopt; }

}  // namespace pc
