// Start-up and exit of compiled programs: the image and data-segment layout,
// `RuntimeStartup` with its machine tests and DOS hooks, the `InitList`, the
// exit chain with the `ExitList`, and the interrupt handlers the library installs.
#include <stdexcept>
#include <string>

#include "runtime/runtime.h"

namespace runtime {

namespace {

constexpr std::string_view kErrorLine = "RIR-EROVA Runtime Error 0000";
constexpr std::string_view kOutOfMemory = "Out of Memory Error\r\n";
constexpr std::string_view kNo87 = "Kein 80x87 Coprozessor installiert\r\n";
constexpr std::string_view kNo386 = "Keine 80386 oder 80486 CPU erkannt\r\n";

// The last character a DOS 2+ command tail may hold is at 80h + 7Eh; the byte
// after it (FFh) is the last of the PSP, so the terminator never goes beyond.
constexpr uint8_t kTailMax = 0x7E;
constexpr uint16_t kEnvironmentMax = 0x8000;  // DOS environments stay below 32 KB

uint16_t Paragraphs(uint32_t bytes) { return static_cast<uint16_t>((bytes + 15) / 16); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Upper(s[i]) != prefix[i]) return false;
  return true;
}

// Where the code segment keeps the three saved vectors: after the DATA text.
uint16_t SavedVectorsOffset(const LinkConstants& link) {
  return static_cast<uint16_t>((link.dataText.size() + 1) & ~size_t{1});
}

}  // namespace

DataLayout LayoutDataSegment(const LinkConstants& link) {
  DataLayout l;
  uint32_t at = 0;
  auto take = [&at](uint32_t bytes) {
    uint32_t first = at;
    at += bytes;
    return static_cast<uint16_t>(first);
  };
  auto align = [&at] { at = (at + 1) & ~1u; };
  l.emptyEntry = take(8);  // 0:0, length 0, the zero byte, one pad byte
  l.emptyDescriptor = take(4);
  l.errorLine = take(kErrorLine.size() + 1);
  l.outOfMemory = take(kOutOfMemory.size() + 1);
  l.no87Message = take(kNo87.size() + 1);
  l.no386Message = take(kNo386.size() + 1);
  align();
  l.tempFirst = take(4u * kTemporaryDescriptors);
  l.tempEnd = static_cast<uint16_t>(at);
  l.stringVarsFirst = take(4u * link.stringVariables);
  l.stringVarsEnd = static_cast<uint16_t>(at);
  l.localBottom = take(link.localFrameBytes);
  l.localTop = static_cast<uint16_t>(at);
  l.uninitFirst = take(link.uninitialisedBytes);
  l.uninitEnd = static_cast<uint16_t>(at);
  if (at > 0xFFF0) throw std::length_error("runtime: data segment larger than 64 KB");
  l.size = static_cast<uint16_t>(at);
  return l;
}

EntryRegisters EntryRegistersFromDos(pc::Machine& m) {
  EntryRegisters e;
  e.psp = m.dos().CurrentPsp();
  const pc::FarPtr stack = m.dos().ProgramStack();
  e.ss = stack.seg;
  e.sp = stack.off;
  return e;
}

uint8_t DetectCpuKind(const pc::CpuModel& cpu) {
  // PUSH SP: the 8086 class stores the value after the decrement.
  constexpr uint16_t kSp = 0x3FFC;
  if (cpu.PushSpValue(kSp) != kSp) return 0;
  // FLAGS bits 12-15 set through the stack read back as 0 only on an 80286.
  uint16_t flags = cpu.FlagsRoundTrip(0xF002);
  return (flags & 0xF000) == 0 ? 2 : 3;
}

uint8_t CoprocessorLevel(bool equipmentBit, const pc::Memory& mem, uint16_t environmentSeg) {
  uint8_t level = equipmentBit ? 1 : 0;
  if (environmentSeg == 0) return level;
  uint32_t at = 0;
  while (at < kEnvironmentMax) {
    std::string s = mem.ReadString(pc::FarPtr(environmentSeg, static_cast<uint16_t>(at)),
                                   kEnvironmentMax - at);
    if (s.empty()) break;  // the empty string ends the block
    if (s.size() >= 3 && s[0] == '8' && s[1] == '7' && s[2] == '=') {
      std::string_view value = std::string_view(s).substr(3);
      if (StartsWithNoCase(value, "NO")) {
        level = static_cast<uint8_t>(level / 2);
      } else if (StartsWithNoCase(value, "FAST")) {
        level = static_cast<uint8_t>(level * 2);
      }
      break;  // only the first string named 87 counts
    }
    at += s.size() + 1;
  }
  return level;
}

// --- the runtime object ------------------------------------------------------

Runtime::Runtime(pc::Machine& m, const LinkConstants& link, const EntryRegisters& entry)
    : m_(m), link_(link), layout_(LayoutDataSegment(link)), entry_(entry) {
  psp_ = entry.psp;
  cs_ = static_cast<uint16_t>(psp_ + 0x10);
  ds_ = static_cast<uint16_t>(cs_ + Paragraphs(SavedVectorsOffset(link_) + 12u));
  localTop_ = layout_.localTop;
}

Runtime::~Runtime() {
  // A program that ended other than through the exit chain (a session limit,
  // a direct DOS exit) must not leave vectors pointing at handlers of a
  // library object that is gone.
  if (hooked_) {
    const uint16_t saved = SavedVectorsOffset(link_);
    for (int i = 0; i < 3; ++i) {
      if (m_.GetVector(kHookedVectors[i]) == handlers_[i])
        m_.SetVector(kHookedVectors[i], mem().ReadFar(pc::FarPtr(cs_, uint16_t(saved + 4 * i))));
    }
    hooked_ = false;
  }
  ReleaseHandlers();
}

void Runtime::ReleaseHandlers() {
  for (pc::FarPtr& h : handlers_) {
    if (!h.IsNull()) m_.RemoveHandler(h);
    h = pc::FarPtr();
  }
}

int Runtime::Dos21(pc::Regs& r) {
  m_.Int(0x21, r);
  return r.Carry() ? -1 : 0;
}

pc::FarPtr Runtime::StringVariable(uint16_t k) const {
  if (k >= link_.stringVariables) throw std::out_of_range("runtime: no such string variable");
  return Data(static_cast<uint16_t>(layout_.stringVarsFirst + 4u * k));
}

// The loader's part: the code segment (DATA text) and the data segment with its
// initialised constants, placed after the PSP as DOS loads an EXE image.
bool Runtime::LoadImage() {
  const uint16_t imageEnd = static_cast<uint16_t>(ds_ + Paragraphs(layout_.size));
  const uint16_t memoryTop = mem().Read16(pc::FarPtr(psp_, 2));
  const uint32_t stackEnd = uint32_t(uint16_t(entry_.ss - psp_)) + (uint32_t(entry_.sp) + 31) / 16;
  if (imageEnd > memoryTop || uint32_t(uint16_t(imageEnd - psp_)) > stackEnd) return false;

  pc::Memory& mm = mem();
  mm.WriteBlock(pc::FarPtr(cs_, 0), link_.dataText.data(), link_.dataText.size());
  mm.Fill(pc::FarPtr(cs_, SavedVectorsOffset(link_)), 0, 12);
  mm.Fill(Data(0), 0, layout_.size);
  mm.WriteFar(Data(layout_.emptyDescriptor), EmptyStringEntry());
  auto message = [&](uint16_t at, std::string_view text) {
    mm.WriteBlock(Data(at), text.data(), text.size());
    mm.Write8(Data(static_cast<uint16_t>(at + text.size())), '$');
  };
  message(layout_.errorLine, kErrorLine);
  message(layout_.outOfMemory, kOutOfMemory);
  message(layout_.no87Message, kNo87);
  message(layout_.no386Message, kNo386);
  return true;
}

void Runtime::ZeroCommandTailEnd() {
  uint8_t length = mem().Read8(pc::FarPtr(psp_, 0x80));
  if (length > kTailMax) length = kTailMax;
  mem().Write8(pc::FarPtr(psp_, static_cast<uint16_t>(0x81 + length)), 0);
}

bool Runtime::ShrinkAndAllocateStack() {
  // Keep the image up to the end of the initial stack.
  const uint32_t keep = uint32_t(uint16_t(entry_.ss - psp_)) + (uint32_t(entry_.sp) + 31) / 16;
  pc::Regs r;
  r.SetAH(0x4A);
  r.es = psp_;
  r.SetBX(static_cast<uint16_t>(keep > 0xFFFF ? 0xFFFF : keep));
  if (Dos21(r) != 0) return false;

  r = pc::Regs();
  r.SetAH(0x48);
  r.SetBX(kPrivateStackParagraphs);
  if (Dos21(r) != 0) return false;
  stackSeg_ = r.AX();
  sp_ = static_cast<uint16_t>(kPrivateStackParagraphs * 16u - 4);
  return true;
}

void Runtime::DetectMachine() {
  cpuKind_ = DetectCpuKind(m_.Cpu());
  pc::Regs r;
  m_.Int(0x11, r);
  const uint16_t environment = mem().Read16(pc::FarPtr(psp_, 0x2C));
  fpuLevel_ = runtime::CoprocessorLevel((r.AX() & 0x0002) != 0, mem(), environment);
}

// A program compiled with a processor requirement ends at once when it is not
// met: coprocessor first, then the processor; exit code 255 as the
// interpreter's requirement tests.
void Runtime::TestRequirements() {
  if ((link_.requirements & kNeeds87) && fpuLevel_ == 0) DosMessageAndExit(layout_.no87Message, 255);
  if ((link_.requirements & kNeeds386) && cpuKind_ < 3) DosMessageAndExit(layout_.no386Message, 255);
}

void Runtime::HookDosVectors() {
  // What the program found, so that the exit chain can put it back.
  pc::Regs r;
  r.SetAX(0x5800);
  savedStrategy_ = Dos21(r) == 0 ? r.AX() : 0;
  r = pc::Regs();
  r.SetAX(0x5802);
  savedUmbLink_ = Dos21(r) == 0 ? r.AL() : 0;

  auto dos = [this](uint16_t ax, uint16_t bx) {
    pc::Regs q;
    q.SetAX(ax);
    q.SetBX(bx);
    Dos21(q);  // refused without upper memory; nothing depends on it
  };
  dos(0x5801, 0x01);  // best fit
  dos(0x5803, 0x01);  // upper memory linked in
  dos(0x5801, 0x81);  // best fit, upper memory first

  r = pc::Regs();
  r.SetAX(0x3302);
  r.SetDL(0);
  Dos21(r);
  savedBreakState_ = r.DL();

  handlers_[0] = m_.AddHandler("runtime: divide error", [this](pc::Regs&) { RuntimeError(1); });
  handlers_[1] = m_.AddHandler("runtime: Ctrl-Break", [this](pc::Regs&) {
    breakFlag_ = static_cast<uint8_t>(breakFlag_ | 0x80);
  });
  handlers_[2] = m_.AddHandler("runtime: critical error", [](pc::Regs& q) { q.SetAL(3); });

  const uint16_t saved = SavedVectorsOffset(link_);
  for (int i = 0; i < 3; ++i) {
    r = pc::Regs();
    r.SetAH(0x35);
    r.SetAL(kHookedVectors[i]);
    Dos21(r);
    mem().WriteFar(pc::FarPtr(cs_, uint16_t(saved + 4 * i)), pc::FarPtr(r.es, r.BX()));
    r = pc::Regs();
    r.SetAH(0x25);
    r.SetAL(kHookedVectors[i]);
    r.ds = handlers_[i].seg;
    r.SetDX(handlers_[i].off);
    Dos21(r);
  }
  hooked_ = true;
}

void Runtime::UnhookDosVectors() {
  if (!hooked_) return;
  pc::Regs r;
  r.SetAX(0x5803);
  r.SetBX(savedUmbLink_);
  Dos21(r);
  r = pc::Regs();
  r.SetAX(0x5801);
  r.SetBX(savedStrategy_);
  Dos21(r);

  const uint16_t saved = SavedVectorsOffset(link_);
  for (int i = 0; i < 3; ++i) {
    pc::FarPtr old = mem().ReadFar(pc::FarPtr(cs_, uint16_t(saved + 4 * i)));
    r = pc::Regs();
    r.SetAH(0x25);
    r.SetAL(kHookedVectors[i]);
    r.ds = old.seg;
    r.SetDX(old.off);
    Dos21(r);
  }
  hooked_ = false;

  r = pc::Regs();
  r.SetAX(0x3301);
  r.SetDL(savedBreakState_);
  Dos21(r);
  ReleaseHandlers();
}

// The library's cursor takes the row of the BIOS cursor of the active page.
void Runtime::SyncCursorFromBios() {
  pc::Regs r;
  r.SetAH(0x0F);
  m_.Int(0x10, r);
  const uint8_t page = r.BH();
  r = pc::Regs();
  r.SetAH(0x03);
  r.SetBH(page);
  m_.Int(0x10, r);
  cursor.row = r.DH();
  cursor.column = 0;
}

void Runtime::PlaceBiosCursor() {
  pc::Regs r;
  r.SetAH(0x02);
  r.SetBH(0);
  r.SetDH(cursor.row);
  r.SetDL(cursor.column);
  m_.Int(0x10, r);
}

void Runtime::Terminate(uint8_t code) {
  pc::Regs r;
  r.SetAX(static_cast<uint16_t>(0x4C00 | code));
  Dos21(r);
  // DOS always ends the process here; a machine without DOS ends it the same way.
  throw pc::ProgramExit{code};
}

void Runtime::DosMessageAndExit(uint16_t messageOffset, uint8_t code) {
  pc::Regs r;
  r.SetAH(0x09);
  r.ds = ds_;
  r.SetDX(messageOffset);
  Dos21(r);
  Terminate(code);
}

void Runtime::Start(const ProgramRoutine& program) {
  if (!LoadImage()) Terminate(255);  // DOS gave too small a block to hold the image

  pc::Regs r;
  r.SetAH(0x30);
  Dos21(r);
  if (r.AL() < 2) {
    // DOS 1: back to the terminate entry at PSP:0 (INT 20h), no message.
    r = pc::Regs();
    r.cs = psp_;
    m_.Int(0x20, r);
    throw pc::ProgramExit{0};
  }

  mem().Fill(Data(layout_.uninitFirst), 0, layout_.uninitEnd - layout_.uninitFirst);
  ZeroCommandTailEnd();
  if (!ShrinkAndAllocateStack()) DosMessageAndExit(layout_.outOfMemory, 255);

  localTop_ = layout_.localTop;
  readPointer_ = DataTextFirst();
  for (uint16_t k = 0; k < link_.stringVariables; ++k) mem().WriteFar(StringVariable(k), EmptyStringEntry());

  DetectMachine();
  TestRequirements();
  HookDosVectors();
  SyncCursorFromBios();
  for (ModuleRoutine init : link_.initList) init(*this);

  const int16_t code = program(*this);
  ExitChain(code);
}

void Runtime::EndProgram(int16_t code) { ExitChain(code); }

void Runtime::ExitChain(int16_t code) {
  PlaceBiosCursor();
  RunExitList(code);
}

void Runtime::RunExitList(int16_t code) {
  // No catch part may run after the program has ended.
  innermost_ = 0;
  // Each routine is taken before it runs: an error raised by one of them joins
  // the chain here again and goes on with the routines after it.
  while (exitNext_ < link_.exitList.size()) link_.exitList[exitNext_++](*this);
  UnhookDosVectors();
  Terminate(static_cast<uint8_t>(code));
}

void RuntimeStartup(pc::Machine& m, const LinkConstants& link, const ProgramRoutine& program,
                    const EntryRegisters& entry) {
  Runtime rt(m, link, entry);
  rt.Start(program);
}

pc::ProgramMain CompiledProgram(const LinkConstants& link, ProgramRoutine program) {
  return [link, program = std::move(program)](pc::Machine& m) -> int {
    RuntimeStartup(m, link, program, EntryRegistersFromDos(m));
  };
}

}  // namespace runtime
