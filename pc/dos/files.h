// DOS files, directories, drives, devices and directory search, over host
// folders: the handle functions of int 21h, the DTA, find first/next, region
// locks and share modes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pc/cpu/regs.h"
#include "pc/types.h"

namespace pc {

class Machine;
class Dos;

class DosFiles {
 public:
  DosFiles(Machine& m, Dos& dos);
  ~DosFiles();

  // Serves the file, directory, drive, device, DTA and search functions of
  // int 21h (0Eh, 19h, 1Ah, 2Fh, 36h, 39h-47h, 4Eh, 4Fh, 56h, 57h, 5Ah, 5Bh,
  // 5Ch, 67h, 68h, 6Ch). Returns false for any other function.
  bool Int21(Regs& r);

  // A new process's handle table (20 entries at PSP:18h, pointer at PSP:34h,
  // count at PSP:32h) inherits the parent's handles; with parent 0 it gets the
  // five standard devices (CON, CON, CON, AUX, PRN). Handles opened with the
  // no-inherit bit stay with the parent. It also sets the DTA to PSP:80h.
  void InitProcessHandles(uint16_t psp, uint16_t parentPsp);
  // Closes every handle of an ending process; the DTA goes back to the
  // parent's PSP:80h (the parent named at PSP:16h).
  void CloseProcessHandles(uint16_t psp);

  // The disk transfer address (functions 1Ah/2Fh).
  FarPtr Dta() const;
  void SetDta(FarPtr dta);

  // The host path of a DOS path (drive, current directory, 8.3 names matched
  // without regard to case); empty when the path would leave a mapped folder or
  // names no mapped drive. For an absent last component the name is kept as given.
  std::optional<std::string> HostPath(const std::string& dosPath);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc
