// ZELXPAND, the packed-file expander: command line, packed-file header, output
// naming, progress display, messages and exit codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/types.h"
#include "tools/zelxpand/console.h"
#include "tools/zelxpand/decoder.h"
#include "tools/zelxpand/dos_calls.h"

namespace pc {
class Machine;
}

namespace zelxpand {

// The program's main routine on the virtual PC; returns the exit code.
int ZelxpandMain(pc::Machine& m);

// --- the packed-file header -------------------------------------------------------
inline constexpr char kMagic[] = "ZELLZK";
inline constexpr uint16_t kMagicLength = 6;

// --- pieces with no machine behind them (tests use them directly) ----------------

// The display form of a name: 81h becomes 9Ah, a-z become upper case.
std::string UpperName(std::string_view name);
// The arguments of a command tail, separated by blanks and tabs.
std::vector<std::string> SplitArguments(std::string_view tail);
// The drive and directory part of a name: everything up to and including its
// last "\", "/" or ":" (empty for a bare name).
std::string DirectoryOf(std::string_view name);
// The file name a stored name may give the output: its last component. None
// when that is empty, "." or "..", a device name, or holds control bytes.
std::optional<std::string> PlainStoredName(std::string_view stored);
// Whether two DOS paths name the same file: case, "/" for "\", "." and ".."
// components, trailing dots and the 8.3 truncation all as DOS treats them.
bool SameDosFile(std::string_view a, std::string_view b);
// "Entpacke <n> (<p>%) von <size> bytes" and a carriage return.
std::string ProgressLine(uint32_t produced, uint32_t size);

class Expander {
 public:
  explicit Expander(pc::Machine& m);
  int ExpanderMain();

 private:
  [[noreturn]] void FatalError(std::string_view message);
  void ClearStatusLine();
  void OpenPackedFile(const std::string& name);
  void CreateExpandedFile(const std::string& path);
  bool IsPackedFile(const std::string& name);
  // By value: the stored name replaces outputName_ while they are in use.
  void ExpandFile(std::string inName, std::string outName);
  void ExpandMatching(const std::string& pattern);
  void ReadPackedBlock();
  void WriteExpandedBlock();

  // The program's own data in its memory block, for the DOS calls.
  pc::FarPtr Dta() const;
  pc::FarPtr PathBuffer() const;
  pc::FarPtr HeaderBuffer() const;
  pc::FarPtr TransferBuffer() const;
  // The name as an ASCIIZ string in the path buffer; false if it cannot be one.
  bool PutPath(const std::string& name);
  // Reads up to n header bytes into out; returns how many arrived.
  uint16_t ReadHeaderBytes(uint16_t n, std::string& out);

  pc::Machine& m_;
  DosCalls dos_;
  Console console_;
  Decoder decoder_;
  uint16_t dataSeg_ = 0;

  std::string inputName_;
  std::string outputName_;
  uint32_t fileTimeDate_ = 0;  // time low, date high
  uint16_t fileAttributes_ = 0;
  uint16_t packedInput_ = 0;
  uint16_t expandedOutput_ = 0;
};

}  // namespace zelxpand
