// RND, RAND and RANDOMIZE; the register image, INTR, CALL, C: and P:; the
// directory search, KEYGET and KEYTEST; MALLOC, MFREE and MSHRINK.
#include "interp/engine/system_calls.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "pc/int86.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"

namespace zel::engine {

// --- the generators --------------------------------------------------------------------

namespace {
constexpr uint64_t kRndMask = (uint64_t{1} << 48) - 1;
constexpr uint64_t kRndMultiplier = 0x5DEECE66Du;
constexpr uint64_t kRndIncrement = 0xBu;
constexpr uint32_t kRandMultiplier = 0x41C64E6Du;
constexpr uint32_t kRandIncrement = 0x3039u;
constexpr pc::FarPtr kBiosTickCount{0x40, 0x6C};
}  // namespace

void Randomize(Interp& z, uint32_t n) {
  const uint32_t s = n != 0 ? n : z.m.Mem().Read32(kBiosTickCount);
  z.sys.rnd = (uint64_t{s & 0xFFFFu} << 32) | (uint64_t{s >> 16} << 16);
  z.sys.rand = s;
}

double NextRnd(SystemState& s) {
  s.rnd = (s.rnd * kRndMultiplier + kRndIncrement) & kRndMask;
  return std::ldexp(static_cast<double>(s.rnd), -48);
}

uint16_t NextRand(SystemState& s, uint16_t n) {
  s.rand = s.rand * kRandMultiplier + kRandIncrement;
  return static_cast<uint16_t>(((s.rand >> 16) * uint32_t{n}) >> 16);
}

namespace {

pc::Machine& M(Engine& e) { return e.Z().m; }
SystemState& Sys(Engine& e) { return e.Z().sys; }

// 148 RND: the next double in [0, 1).
void Rnd(Engine& e) { e.ops.PushDouble(NextRnd(Sys(e))); }

// 150 RAND(n): the next integer in [0, n), n taken as 16 bits without sign.
void Rand(Engine& e) {
  const auto n = static_cast<uint16_t>(static_cast<uint32_t>(e.ops.PopLong()));
  e.ops.PushLong(NextRand(Sys(e), n));
}

// 1032 RANDOMIZE n.
void RandomizeStatement(Engine& e) { Randomize(e.Z(), static_cast<uint32_t>(e.ops.PopLong())); }

// --- the register image ------------------------------------------------------------------

enum class Part : uint8_t { kWord, kLow, kHigh, kDword };
struct RegisterField {
  reg::Slot slot;
  Part part;
};

// 292-325: the register reads, in token order.
constexpr RegisterField kReads[] = {
    {reg::kEax, Part::kWord},    {reg::kEbx, Part::kWord},  {reg::kEcx, Part::kWord},  {reg::kEdx, Part::kWord},
    {reg::kEax, Part::kLow},     {reg::kEbx, Part::kLow},   {reg::kEcx, Part::kLow},   {reg::kEdx, Part::kLow},
    {reg::kEax, Part::kHigh},    {reg::kEbx, Part::kHigh},  {reg::kEcx, Part::kHigh},  {reg::kEdx, Part::kHigh},
    {reg::kEax, Part::kDword},   {reg::kEbx, Part::kDword}, {reg::kEcx, Part::kDword}, {reg::kEdx, Part::kDword},
    {reg::kEsi, Part::kWord},    {reg::kEsi, Part::kDword}, {reg::kEdi, Part::kWord},  {reg::kEdi, Part::kDword},
    {reg::kEbp, Part::kWord},    {reg::kEbp, Part::kDword}, {reg::kEsp, Part::kWord},  {reg::kEsp, Part::kDword},
    {reg::kEip, Part::kWord},    {reg::kEip, Part::kDword}, {reg::kEflags, Part::kWord}, {reg::kEflags, Part::kDword},
    {reg::kCs, Part::kWord},     {reg::kDs, Part::kWord},   {reg::kEs, Part::kWord},   {reg::kFs, Part::kWord},
    {reg::kGs, Part::kWord},     {reg::kSs, Part::kWord},
};
constexpr uint16_t kFirstRead = 292;

// 328-355: the register writes, in token order.
constexpr RegisterField kWrites[] = {
    {reg::kEax, Part::kWord},  {reg::kEbx, Part::kWord},  {reg::kEcx, Part::kWord},  {reg::kEdx, Part::kWord},
    {reg::kEax, Part::kLow},   {reg::kEbx, Part::kLow},   {reg::kEcx, Part::kLow},   {reg::kEdx, Part::kLow},
    {reg::kEax, Part::kHigh},  {reg::kEbx, Part::kHigh},  {reg::kEcx, Part::kHigh},  {reg::kEdx, Part::kHigh},
    {reg::kEax, Part::kDword}, {reg::kEbx, Part::kDword}, {reg::kEcx, Part::kDword}, {reg::kEdx, Part::kDword},
    {reg::kEsi, Part::kWord},  {reg::kEsi, Part::kDword}, {reg::kEdi, Part::kWord},  {reg::kEdi, Part::kDword},
    {reg::kEbp, Part::kWord},  {reg::kEbp, Part::kDword}, {reg::kEflags, Part::kWord}, {reg::kEflags, Part::kDword},
    {reg::kDs, Part::kWord},   {reg::kEs, Part::kWord},   {reg::kFs, Part::kWord},   {reg::kGs, Part::kWord},
};
constexpr uint16_t kFirstWrite = 328;

constexpr uint32_t ReadField(uint32_t v, Part part) {
  switch (part) {
    case Part::kWord: return v & 0xFFFFu;
    case Part::kLow: return v & 0xFFu;
    case Part::kHigh: return (v >> 8) & 0xFFu;
    case Part::kDword: return v;
  }
  return v;
}

constexpr uint32_t WriteField(uint32_t old, uint32_t v, Part part) {
  switch (part) {
    case Part::kWord: return (old & 0xFFFF0000u) | (v & 0xFFFFu);
    case Part::kLow: return (old & 0xFFFFFF00u) | (v & 0xFFu);
    case Part::kHigh: return (old & 0xFFFF00FFu) | ((v & 0xFFu) << 8);
    case Part::kDword: return v;
  }
  return v;
}

template <size_t kIndex>
void ReadRegister(Engine& e) {
  constexpr RegisterField f = kReads[kIndex];
  e.ops.PushLong(static_cast<int32_t>(ReadField(Sys(e).image[f.slot], f.part)));
}

template <size_t kIndex>
void WriteRegister(Engine& e) {
  constexpr RegisterField f = kWrites[kIndex];
  uint32_t& slot = Sys(e).image[f.slot];
  slot = WriteField(slot, static_cast<uint32_t>(e.ops.PopLong()), f.part);
}

template <size_t... kI>
void RegisterReads(Engine& e, std::index_sequence<kI...>) {
  (e.RegisterToken(static_cast<uint16_t>(kFirstRead + kI), &ReadRegister<kI>), ...);
}
template <size_t... kI>
void RegisterWrites(Engine& e, std::index_sequence<kI...>) {
  (e.RegisterToken(static_cast<uint16_t>(kFirstWrite + kI), &WriteRegister<kI>), ...);
}

// The machine registers for INTR and CALL: the 16-bit parts of AX ... BP, DS
// and ES from the image, the machine stack at the engine's stack pointer.
pc::Regs LoadImage(Engine& e) {
  const auto& img = Sys(e).image;
  pc::Regs r;
  r.eax = img[reg::kEax] & 0xFFFFu;
  r.ebx = img[reg::kEbx] & 0xFFFFu;
  r.ecx = img[reg::kEcx] & 0xFFFFu;
  r.edx = img[reg::kEdx] & 0xFFFFu;
  r.esi = img[reg::kEsi] & 0xFFFFu;
  r.edi = img[reg::kEdi] & 0xFFFFu;
  r.ebp = img[reg::kEbp] & 0xFFFFu;
  r.ds = static_cast<uint16_t>(img[reg::kDs]);
  r.es = static_cast<uint16_t>(img[reg::kEs]);
  r.ss = e.StackSegment();
  r.esp = e.control.StackPointer();
  return r;
}

// What the call left: AX ... BP, SP, DS, ES, SS and the flags.
void StoreImage(Engine& e, const pc::Regs& r) {
  auto& img = Sys(e).image;
  auto low = [&](reg::Slot s, uint32_t v) { img[s] = WriteField(img[s], v, Part::kWord); };
  low(reg::kEax, r.eax);
  low(reg::kEbx, r.ebx);
  low(reg::kEcx, r.ecx);
  low(reg::kEdx, r.edx);
  low(reg::kEsi, r.esi);
  low(reg::kEdi, r.edi);
  low(reg::kEbp, r.ebp);
  low(reg::kEsp, r.esp);
  low(reg::kDs, r.ds);
  low(reg::kEs, r.es);
  low(reg::kSs, r.ss);
  low(reg::kEflags, r.eflags);
}

// A far call as the CALL instruction makes it: the return address goes on the
// machine stack below SP, and the routine's far return takes it off again.
void FarCall(Engine& e, pc::FarPtr target, pc::Regs& r) {
  pc::Memory& mem = M(e).Mem();
  const pc::FarPtr ret = pc::Machine::kIretStub;
  uint16_t sp = r.SP();
  sp = static_cast<uint16_t>(sp - 2);
  mem.Write16(pc::FarPtr(r.ss, sp), ret.seg);
  sp = static_cast<uint16_t>(sp - 2);
  mem.Write16(pc::FarPtr(r.ss, sp), ret.off);
  r.SetSP(sp);
  r.cs = target.seg;
  M(e).CallFar(target, r);
  r.SetSP(static_cast<uint16_t>(r.SP() + 4));
}

// 661 INTR(n): software interrupt n (its low byte) with the register image;
// the result is AX without sign.
void Intr(Engine& e) {
  const auto n = static_cast<uint8_t>(e.ops.PopLong());
  pc::Regs r = LoadImage(e);
  pc::Int86(M(e), n, r);
  StoreImage(e, r);
  e.ops.PushLong(r.AX());
}

// 923 CALL a: a far call to a with the register image.
void CallStatement(Engine& e) {
  const pc::FarPtr target = pc::FarPtr::FromDword(static_cast<uint32_t>(e.ops.PopLong()));
  pc::Regs r = LoadImage(e);
  FarCall(e, target, r);
  StoreImage(e, r);
}

// 920 and 921: an argument of C: or P: as a word or a double word. The entry
// keeps its width above its value, so the call can pack the block.
constexpr unsigned kWidthShift = 32;
template <uint64_t kWidth>
void PackArgument(Engine& e) {
  const auto v = static_cast<uint32_t>(e.ops.PopLong());
  e.ops.PushRaw((kWidth << kWidthShift) | (kWidth == 2 ? (v & 0xFFFFu) : v));
}

// 922 C: and 1034 P:: the packed arguments go on the machine stack (for C:
// from the last word down, for P: from the first word up), the routine below
// them is called far, and the result is DX:AX. The stack pointer is the
// engine's again afterwards, so the arguments are gone in both forms.
template <bool kPascal>
void RoutineCall(Engine& e) {
  const auto bytes = static_cast<uint32_t>(e.ops.PopLong());
  std::vector<uint64_t> entries;
  for (uint32_t taken = 0; taken < bytes;) {
    const uint64_t entry = e.ops.PopRaw();
    taken += (entry >> kWidthShift) == 2 ? 2u : 4u;
    entries.push_back(entry);
  }
  std::reverse(entries.begin(), entries.end());
  std::vector<uint16_t> words;
  for (uint64_t entry : entries) {
    words.push_back(static_cast<uint16_t>(entry));
    if ((entry >> kWidthShift) != 2) words.push_back(static_cast<uint16_t>(entry >> 16));
  }
  const pc::FarPtr target = pc::FarPtr::FromDword(static_cast<uint32_t>(e.ops.PopLong()));

  pc::Memory& mem = M(e).Mem();
  pc::Regs r;
  r.ss = e.StackSegment();
  r.ds = e.Z().dataSeg;
  r.es = e.Z().dataSeg;
  auto sp = e.control.StackPointer();
  auto push = [&](uint16_t w) {
    sp = static_cast<uint16_t>(sp - 2);
    mem.Write16(pc::FarPtr(r.ss, sp), w);
  };
  if (kPascal) {
    for (uint16_t w : words) push(w);
  } else {
    for (auto it = words.rbegin(); it != words.rend(); ++it) push(*it);
  }
  r.esp = sp;
  FarCall(e, target, r);
  e.ops.PushLong(static_cast<int32_t>((uint32_t{r.DX()} << 16) | r.AX()));
}

// --- DOS directory search and the PSP ---------------------------------------------------

// Names for the search go to DOS as zero-terminated texts of at most 240
// characters, in a block of their own for the call.
constexpr size_t kMaxSearchName = 240;

std::string PopName(Engine& e) {
  const pc::FarPtr s = e.ops.PopFar();
  std::string text = e.Z().heap.Text(s);
  e.Z().heap.FreeTempString(s);
  if (text.size() > kMaxSearchName) text.resize(kMaxSearchName);
  return text;
}

// DOS find-first for the name: 0 or the negative DOS error code (-8 when no
// block for the name could be had).
int32_t FindFirst(Engine& e, const std::string& name, uint16_t attributes) {
  pc::Machine& m = M(e);
  const pc::FarPtr buf = FarAlloc(m, kMaxSearchName + 1);
  if (buf.IsNull()) return -8;
  m.Mem().WriteString(buf, name);
  pc::Regs r;
  r.SetAH(0x4E);
  r.SetCX(attributes);
  r.ds = buf.seg;
  r.SetDX(buf.off);
  DosCall(m, r);
  FarFree(m, buf);
  return r.Carry() ? -static_cast<int32_t>(r.AX()) : 0;
}

// 872 FSFIRST(name, attr).
void FsFirst(Engine& e) {
  const auto attributes = static_cast<uint16_t>(e.ops.PopLong());
  const std::string name = PopName(e);
  e.ops.PushLong(FindFirst(e, name, attributes));
}

// 873 FSNEXT().
void FsNext(Engine& e) {
  pc::Regs r;
  r.SetAH(0x4F);
  DosCall(M(e), r);
  e.ops.PushLong(r.Carry() ? -static_cast<int32_t>(r.AX()) : 0);
}

// 874 FSETDTA(a): the DOS transfer address; the result is 0.
void FsetDta(Engine& e) {
  const pc::FarPtr dta = pc::FarPtr::FromDword(static_cast<uint32_t>(e.ops.PopLong()));
  pc::Regs r;
  r.SetAH(0x1A);
  r.ds = dta.seg;
  r.SetDX(dta.off);
  M(e).Int(0x21, r);
  e.ops.PushLong(0);
}

// 875 FGETDTA(): the DOS transfer address as segment and offset.
void FgetDta(Engine& e) {
  pc::Regs r;
  r.SetAH(0x2F);
  M(e).Int(0x21, r);
  e.ops.PushLong(static_cast<int32_t>(pc::FarPtr(r.es, r.BX()).ToDword()));
}

// 1007 EXIST(name): -1 when find-first (normal files) succeeds, else 0.
void Exist(Engine& e) {
  const std::string name = PopName(e);
  e.ops.PushBool(FindFirst(e, name, 0) == 0);
}

// --- the keyboard --------------------------------------------------------------------------

// Gives up the processor once: DOS idle, then the multiplex release call.
void GiveUpTime(pc::Machine& m) {
  pc::Regs idle;
  m.Int(0x28, idle);
  pc::Regs release;
  release.SetAX(0x1680);
  m.Int(0x2F, release);
}

bool KeyWaiting(pc::Machine& m) {
  pc::Regs r;
  r.SetAH(0x01);
  r.SetZero(true);
  m.Int(0x16, r);
  return !r.Zero();
}

uint16_t ReadKey(pc::Machine& m) {
  pc::Regs r;
  r.SetAH(0x00);
  m.Int(0x16, r);
  return r.AX();
}

// 945 KEYGET v: waits for a key; scan code x 256 + character code.
void KeyGet(Engine& e) {
  pc::Machine& m = M(e);
  GiveUpTime(m);
  e.ops.PushLong(ReadKey(m));
}

// 946 KEYTEST v: 0 when no key waits, else the key as KEYGET gives it.
void KeyTest(Engine& e) {
  pc::Machine& m = M(e);
  GiveUpTime(m);
  e.ops.PushLong(KeyWaiting(m) ? ReadKey(m) : 0);
}

// --- DOS memory blocks ----------------------------------------------------------------------

// 924 MALLOC(n): n < 0 gives the largest free block in bytes; else a block of
// (n + 15) / 16 paragraphs as segment x 65536. A request beyond what a
// paragraph count can hold fails as too little memory.
void Malloc(Engine& e) {
  const int32_t n = e.ops.PopLong();
  pc::Regs r;
  r.SetAH(0x48);
  if (n < 0) {
    r.SetBX(0xFFFF);
    DosCall(M(e), r);
    e.ops.PushLong(static_cast<int32_t>(r.Carry() ? uint32_t{r.BX()} * 16u : 0xFFFF0u));
    if (!r.Carry()) {
      // Every paragraph was free and is ours now: give it back.
      FarFree(M(e), pc::FarPtr(r.AX(), 0));
    }
    return;
  }
  const uint32_t paragraphs = (static_cast<uint32_t>(n) + 15u) >> 4;
  if (paragraphs > 0xFFFFu) RaiseError(e.Z(), -8);
  r.SetBX(static_cast<uint16_t>(paragraphs));
  DosCall(M(e), r);
  if (r.Carry()) RaiseError(e.Z(), e.DosErrorNumber(r.AX()));
  e.ops.PushLong(static_cast<int32_t>(uint32_t{r.AX()} << 16));
}

// 925 MFREE(a): releases the block at segment a / 65536.
void Mfree(Engine& e) {
  const auto seg = static_cast<uint16_t>(static_cast<uint32_t>(e.ops.PopLong()) >> 16);
  pc::Regs r;
  r.SetAH(0x49);
  r.es = seg;
  DosCall(M(e), r);
  if (r.Carry()) RaiseError(e.Z(), e.DosErrorNumber(r.AX()));
  e.ops.PushLong(0);
}

// 926 MSHRINK(a, n): the block resized to n / 16 paragraphs; the DOS result
// word, with FFFFh in the high half on failure.
void Mshrink(Engine& e) {
  const auto n = static_cast<uint32_t>(e.ops.PopLong());
  const auto seg = static_cast<uint16_t>(static_cast<uint32_t>(e.ops.PopLong()) >> 16);
  pc::Regs r;
  r.SetAH(0x4A);
  r.es = seg;
  r.SetBX(static_cast<uint16_t>(std::min<uint32_t>(n >> 4, 0xFFFFu)));
  DosCall(M(e), r);
  e.ops.PushLong(static_cast<int32_t>((r.Carry() ? 0xFFFF0000u : 0u) | r.AX()));
}

}  // namespace

void RegisterSystemCallHandlers(Engine& e) {
  e.RegisterToken(148, &Rnd);
  e.RegisterToken(150, &Rand);
  e.RegisterToken(1032, &RandomizeStatement);
  RegisterReads(e, std::make_index_sequence<std::size(kReads)>{});
  RegisterWrites(e, std::make_index_sequence<std::size(kWrites)>{});
  e.RegisterToken(661, &Intr);
  e.RegisterToken(923, &CallStatement);
  e.RegisterToken(920, &PackArgument<2>);
  e.RegisterToken(921, &PackArgument<4>);
  e.RegisterToken(922, &RoutineCall<false>);
  e.RegisterToken(1034, &RoutineCall<true>);
  e.RegisterToken(872, &FsFirst);
  e.RegisterToken(873, &FsNext);
  e.RegisterToken(874, &FsetDta);
  e.RegisterToken(875, &FgetDta);
  e.RegisterToken(1007, &Exist);
  e.RegisterToken(945, &KeyGet);
  e.RegisterToken(946, &KeyTest);
  e.RegisterToken(924, &Malloc);
  e.RegisterToken(925, &Mfree);
  e.RegisterToken(926, &Mshrink);
}

}  // namespace zel::engine
