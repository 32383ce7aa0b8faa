// Run time of the file statements that need no record layer: the system
// functions of the channel statements (FLUSH, LOCK/UNLOCK, _Share, LOCK()),
// SEEK/RELSEEK, BPUT, the directory and file commands (CHDIR, MKDIR, RMDIR,
// KILL, NAME), DIR/FILES listings and CHDRIVE.
#include <algorithm>
#include <cstdio>
#include <string>

#include "interp/engine/channels.h"
#include "interp/engine/datetime.h"
#include "interp/engine/dispatch.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/engine/string_heap.h"
#include "interp/engine/string_functions.h"
#include "interp/engine/text_output.h"
#include "interp/engine/time_text.h"
#include "interp/engine/variables.h"
#include "interp/interp.h"
#include "pc/crt/stream.h"

namespace zel::engine {

namespace {

constexpr size_t kNameLimit = 240;
constexpr size_t kMaskLimit = 200;
constexpr uint16_t kDirChannel = 87;

Interp& Z(Engine& e) { return e.Z(); }

// The stream of the current channel, or null for the screen and devices.
pc::crt::Stream* CurrentStream(Engine& e) {
  const Channels& ch = Z(e).channels;
  if (ch.CurrentNumber() < 0 || ch.CurrentValue() <= 0) return nullptr;
  return ch.StreamOf(static_cast<uint32_t>(ch.CurrentNumber()));
}

// --- system functions (token 700, the number on top of the operands) ------------

void SysFlush(Engine& e) { Z(e).channels.Flush(e.ops.PopLong()); }

void SysShare(Engine& e) { e.ops.PushBool(Z(e).channels.ShareInstalled()); }

template <bool kUnlock, bool kStatement>
void SysLock(Engine& e) {
  const auto length = static_cast<uint32_t>(e.ops.PopLong());
  const auto offset = static_cast<uint32_t>(e.ops.PopLong());
  const int32_t channel = e.ops.PopLong();
  const int32_t result = Z(e).channels.Lock(channel, offset, length, kUnlock, kStatement);
  if (!kStatement) e.ops.PushLong(result);
}

struct SystemFunction {
  uint16_t number;
  Handler run;
};
constexpr SystemFunction kSystemFunctions[] = {
    {0, &SysFlush},
    {8, &SysShare},
    {9, &SysLock<false, false>},
    {12, &SysLock<false, true>},
    {13, &SysLock<true, true>},
    {14, &ZtrimFunction},
};

// Numbers no family has taken yet leave their operands alone.
void SystemFunctionCall(Engine& e) {
  const auto n = static_cast<uint32_t>(e.ops.PopLong());
  for (const SystemFunction& f : kSystemFunctions) {
    if (f.number == n) {
      f.run(e);
      return;
    }
  }
}

// --- positions and block output ----------------------------------------------------

// 558 SEEK (a negative position counts from the end), 565 RELSEEK.
template <bool kRelative>
void SeekStatement(Engine& e) {
  const int32_t pos = e.ops.PopLong();
  if (pc::crt::Stream* s = CurrentStream(e)) {
    const int origin = kRelative ? pc::crt::kSeekCur : pos < 0 ? pc::crt::kSeekEnd : pc::crt::kSeekSet;
    Z(e).crt->Seek(s, pos, origin);
  }
  Z(e).channels.SelectScreen();
}

// 591 BPUT: the low 16 bits of the count, from the far address.
void BputStatement(Engine& e) {
  const auto count = static_cast<uint16_t>(e.ops.PopLong());
  pc::FarPtr from = AddressOf(e.ops.PopLong());
  std::string bytes(count, '\0');
  pc::Memory& mem = Z(e).m.Mem();
  for (uint16_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<char>(mem.Read8(from));
    from.off = static_cast<uint16_t>(from.off + 1);
  }
  if (count > 0) Z(e).channels.WriteChars(bytes);
  Z(e).channels.SelectScreen();
}

// --- directories and files -----------------------------------------------------------

[[noreturn]] void RaiseLibraryError(Engine& e) {
  const uint16_t code = Z(e).crt->Errno();
  RaiseError(Z(e), -static_cast<int>(code == 0 ? 1 : code));
}

template <int (pc::crt::Runtime::*kCall)(std::string_view)>
void PathCommand(Engine& e) {
  const std::string name = PopOperandText(e, kNameLimit);
  if ((Z(e).crt.get()->*kCall)(name) != 0) RaiseLibraryError(e);
}

// 1014 NAME old AS new.
void NameStatement(Engine& e) {
  const std::string to = PopOperandText(e, kNameLimit);
  const std::string from = PopOperandText(e, kNameLimit);
  if (Z(e).crt->Rename(from, to) != 0) RaiseLibraryError(e);
}

// 949 CHDRIVE: 1 = A:; a letter's code counts by its place in the alphabet.
void ChdriveStatement(Engine& e) {
  int32_t n = e.ops.PopLong();
  if (n > 26) n &= 0x1F;
  pc::Regs r;
  r.SetAH(0x0E);
  r.SetDL(static_cast<uint8_t>(n - 1));
  Z(e).m.Int(0x21, r);
}

// One FILES line from a search record: mark, name, size, time and date.
std::string FilesLine(Interp& z, uint8_t attr, uint16_t time, uint16_t date, uint32_t size,
                      const std::string& name) {
  std::string line(1, (attr & 0x10) ? '*' : ' ');
  line += name;
  line.resize(16, ' ');
  char sizeText[16];
  std::snprintf(sizeText, sizeof sizeText, "%7lu", static_cast<unsigned long>(size));
  line += sizeText;
  line += ' ';
  const TimeOfDay t{static_cast<uint8_t>(time >> 11), static_cast<uint8_t>((time >> 5) & 0x3F),
                    static_cast<uint8_t>((time & 0x1F) * 2u)};
  line += TimeText(t);
  line += ' ';
  const CalendarDate d{static_cast<uint16_t>(1980u + (date >> 9)), static_cast<uint8_t>((date >> 5) & 0x0F),
                       static_cast<uint8_t>(date & 0x1F)};
  line += DateText(d, z.textOut.monthFirst);
  return line + "\r\n";
}

// 654 DIR, 653 FILES: the mask on the stack, the listing on the current
// output. In the TO form the code after the token closes channel 87, which
// then receives the listing.
template <bool kFiles>
void DirStatement(Engine& e) {
  Interp& z = Z(e);
  std::string mask = PopOperandText(e, kMaskLimit);
  if (mask.empty() || mask.back() == ':' || mask.back() == '\\') mask += "*.*";

  pc::Memory& mem = z.m.Mem();
  const pc::FarPtr next = e.ProgramCounter();
  const bool toChannel = mem.Read16(next) == e.HandlerWordOfToken(16) &&
                         mem.Read16(pc::FarPtr{next.seg, static_cast<uint16_t>(next.off + 2)}) == kDirChannel &&
                         mem.Read16(pc::FarPtr{next.seg, static_cast<uint16_t>(next.off + 4)}) ==
                             e.HandlerWordOfToken(553);
  if (toChannel) z.channels.SelectOutputChannel(kDirChannel);

  const pc::FarPtr dta = FarAlloc(z.m, 128);
  const pc::FarPtr maskText = FarAlloc(z.m, 256);
  mem.WriteString(maskText, mask);
  pc::Regs r;
  r.SetAH(0x1A);
  r.ds = dta.seg;
  r.SetDX(dta.off);
  z.m.Int(0x21, r);

  std::string out;
  r = pc::Regs{};
  r.SetAH(0x4E);
  r.SetCX(kFiles ? 0x11 : 0x00);
  r.ds = maskText.seg;
  r.SetDX(maskText.off);
  z.m.Int(0x21, r);
  while (!r.Carry()) {
    auto at = [&](uint16_t off) { return pc::FarPtr{dta.seg, static_cast<uint16_t>(dta.off + off)}; };
    std::string name;
    for (uint16_t i = 0; i < 13; ++i) {
      const char c = static_cast<char>(mem.Read8(at(static_cast<uint16_t>(0x1E + i))));
      if (c == '\0') break;
      name += c;
    }
    if (kFiles) {
      const uint32_t size = mem.Read16(at(0x1A)) | (static_cast<uint32_t>(mem.Read16(at(0x1C))) << 16);
      out += FilesLine(z, mem.Read8(at(0x15)), mem.Read16(at(0x16)), mem.Read16(at(0x18)), size, name);
    } else {
      out += name + "\r\n";
    }
    r = pc::Regs{};
    r.SetAH(0x4F);
    z.m.Int(0x21, r);
  }

  // The disk transfer area goes back to the program segment prefix.
  r = pc::Regs{};
  r.SetAH(0x62);
  z.m.Int(0x21, r);
  const uint16_t psp = r.BX();
  r = pc::Regs{};
  r.SetAH(0x1A);
  r.ds = psp;
  r.SetDX(0x80);
  z.m.Int(0x21, r);
  FarFree(z.m, maskText);
  FarFree(z.m, dta);
  z.channels.WriteChars(out);
}

}  // namespace

void RegisterFileStatementHandlers(Engine& e) {
  e.RegisterToken(700, &SystemFunctionCall);
  e.RegisterToken(558, &SeekStatement<false>);
  e.RegisterToken(565, &SeekStatement<true>);
  e.RegisterToken(591, &BputStatement);
  e.RegisterToken(574, &PathCommand<&pc::crt::Runtime::ChDir>);
  e.RegisterToken(576, &PathCommand<&pc::crt::Runtime::MkDir>);
  e.RegisterToken(575, &PathCommand<&pc::crt::Runtime::RmDir>);
  e.RegisterToken(577, &PathCommand<&pc::crt::Runtime::Remove>);
  e.RegisterToken(1014, &NameStatement);
  e.RegisterToken(949, &ChdriveStatement);
  e.RegisterToken(654, &DirStatement<false>);
  e.RegisterToken(653, &DirStatement<true>);
}

}  // namespace zel::engine
