// Run time of the statements and functions that talk to DOS and to the
// editor: DATE$/TIME$ and their assignments, DIR$, DFREE, EXEC, SHELL and
// SYSTEM(), MONITOR, BASEPAGE, the program commands (LOAD, CHAIN, RUN, SAVE,
// PSAVE, LIST, LLIST, NEW), SETCOLOR, ALERT and the set-aside slot.
#include "interp/engine/datetime.h"

#include <cctype>
#include <string>

#include "interp/engine/dispatch.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/engine/string_heap.h"
#include "interp/engine/string_functions.h"
#include "interp/engine/time_text.h"
#include "interp/interp.h"
#include "interp/screen/dialogs.h"
#include "interp/store/listing.h"
#include "interp/store/program_file.h"

namespace zel::engine {

namespace {

constexpr size_t kNameLimit = 240;
constexpr size_t kProgramNameLimit = 200;
constexpr size_t kMaxCommandTail = 126;  // what fits between the length byte and the CR

Interp& Z(Engine& e) { return e.Z(); }

void PushText(Engine& e, const std::string& text) { e.ops.PushFar(Z(e).heap.TempString(text)); }

std::string TwoDigits(unsigned v) {
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// At most two digits from text at i; the count read goes to n.
unsigned ReadField(std::string_view text, size_t& i, unsigned& n) {
  unsigned v = 0;
  n = 0;
  while (n < 2 && i < text.size() && IsDigit(text[i])) {
    v = v * 10 + unsigned(text[i] - '0');
    ++i;
    ++n;
  }
  return v;
}

unsigned ReadField(std::string_view text, size_t& i) {
  unsigned n = 0;
  return ReadField(text, i, n);
}

// --- date and time ------------------------------------------------------------------

// 808 DATE$.
void DateFunction(Engine& e) {
  pc::Regs r;
  r.SetAH(0x2A);
  Z(e).m.Int(0x21, r);
  const CalendarDate d{r.CX(), r.DH(), r.DL()};
  PushText(e, DateText(d, Z(e).textOut.monthFirst));
}

// 809 TIME$.
void TimeFunction(Engine& e) { PushText(e, TimeText(ReadTimeOfDay(Z(e).m))); }

// 810 DATE$ = text: DOS's refusal is not reported.
void SetDateStatement(Engine& e) {
  const CalendarDate d = ParseDateText(PopOperandText(e, kNameLimit));
  pc::Regs r;
  r.SetAH(0x2B);
  r.SetCX(d.year);
  r.SetDH(d.month);
  r.SetDL(d.day);
  Z(e).m.Int(0x21, r);
}

// 811 TIME$ = text: DOS's refusal is not reported.
void SetTimeStatement(Engine& e) {
  const ClockTime t = ParseTimeText(PopOperandText(e, kNameLimit));
  pc::Regs r;
  r.SetAH(0x2D);
  r.SetCH(t.hours);
  r.SetCL(t.minutes);
  r.SetDH(t.seconds);
  r.SetDL(t.hundredths);
  Z(e).m.Int(0x21, r);
}

// --- drives ----------------------------------------------------------------------------

// 948 DIR$(drive): "\" and DOS's path of the drive's current directory.
void DirFunction(Engine& e) {
  Interp& z = Z(e);
  const int32_t drive = e.ops.PopLong();
  const pc::FarPtr buffer = FarAlloc(z.m, 64);
  if (buffer.IsNull()) RaiseError(z, -8);
  pc::Regs r;
  r.SetAH(0x47);
  r.SetDL(static_cast<uint8_t>(drive));
  r.ds = buffer.seg;
  r.SetSI(buffer.off);
  z.m.Int(0x21, r);
  const bool failed = r.Carry() || drive < 0 || drive > 255;
  std::string path = failed ? std::string() : z.m.Mem().ReadString(buffer, 64);
  FarFree(z.m, buffer);
  if (failed) RaiseError(z, 59);
  PushText(e, "\\" + path);
}

// 947 DFREE(drive): free bytes; 0 for an invalid drive.
void DfreeFunction(Engine& e) {
  const int32_t drive = e.ops.PopLong();
  pc::Regs r;
  r.SetAH(0x36);
  r.SetDL(static_cast<uint8_t>(drive));
  Z(e).m.Int(0x21, r);
  if (r.AX() == 0xFFFF || drive < 0 || drive > 255) {
    e.ops.PushLong(0);
    return;
  }
  const uint32_t bytes = uint32_t(r.AX()) * r.CX() * r.BX();
  e.ops.PushLong(static_cast<int32_t>(bytes));
}

// 944 BASEPAGE and _PSP: the program segment prefix as a far address.
void BasepageFunction(Engine& e) { e.ops.PushLong(static_cast<int32_t>(pc::FarPtr(Z(e).psp, 0).ToDword())); }

// --- other programs ---------------------------------------------------------------------

// Load and execute (4B00h) with the interpreter's environment: the exit code
// and termination type (4Dh), or -256 + the DOS error when it cannot start.
int32_t ExecProgram(Interp& z, const std::string& program, std::string tail) {
  if (tail.size() > kMaxCommandTail) tail.resize(kMaxCommandTail);
  pc::Memory& mem = z.m.Mem();
  // Name, tail, the two blank file control blocks and the parameter block.
  constexpr uint16_t kTail = 0x80, kFcb1 = 0x100, kFcb2 = 0x110, kBlock = 0x120, kBytes = 0x130;
  const pc::FarPtr area = FarAlloc(z.m, kBytes);
  if (area.IsNull()) return -256 + 8;
  auto at = [&](uint16_t off) { return pc::FarPtr(area.seg, static_cast<uint16_t>(area.off + off)); };
  mem.WriteString(at(0), program.substr(0, 0x7F));
  mem.Write8(at(kTail), static_cast<uint8_t>(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i) mem.Write8(at(static_cast<uint16_t>(kTail + 1 + i)), static_cast<uint8_t>(tail[i]));
  mem.Write8(at(static_cast<uint16_t>(kTail + 1 + tail.size())), 0x0D);
  for (uint16_t fcb : {kFcb1, kFcb2}) {
    mem.Write8(at(fcb), 0);
    for (uint16_t i = 1; i <= 11; ++i) mem.Write8(at(static_cast<uint16_t>(fcb + i)), ' ');
  }
  mem.Write16(at(kBlock), 0);  // the environment is inherited
  mem.WriteFar(at(kBlock + 2), at(kTail));
  mem.WriteFar(at(kBlock + 6), at(kFcb1));
  mem.WriteFar(at(kBlock + 10), at(kFcb2));

  pc::Regs r;
  r.SetAX(0x4B00);
  r.ds = area.seg;
  r.SetDX(area.off);
  r.es = area.seg;
  r.SetBX(static_cast<uint16_t>(area.off + kBlock));
  z.m.Int(0x21, r);
  int32_t result;
  if (r.Carry()) {
    result = -256 + r.AX();
  } else {
    pc::Regs s;
    s.SetAH(0x4D);
    z.m.Int(0x21, s);
    result = s.AX();
  }
  FarFree(z.m, area);
  return result;
}

// 1019 EXEC(prog$, tail$).
void ExecFunction(Engine& e) {
  const std::string tail = PopOperandText(e, kNameLimit);
  const std::string program = PopOperandText(e, kNameLimit);
  e.ops.PushLong(ExecProgram(Z(e), program, tail));
}

// A variable of the interpreter's environment; empty when it is not set.
std::string EnvironmentValue(Interp& z, std::string_view name) {
  pc::Memory& mem = z.m.Mem();
  const uint16_t env = mem.Read16(pc::FarPtr(z.psp, 0x2C));
  if (env == 0) return {};
  uint16_t off = 0;
  while (off < 0x8000) {
    const std::string entry = mem.ReadString(pc::FarPtr(env, off), 0x400);
    if (entry.empty()) break;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && eq == name.size()) {
      bool same = true;
      for (size_t i = 0; i < eq && same; ++i)
        same = std::toupper(static_cast<unsigned char>(entry[i])) == static_cast<unsigned char>(name[i]);
      if (same) return entry.substr(eq + 1);
    }
    off = static_cast<uint16_t>(off + entry.size() + 1);
  }
  return {};
}

// 655 SHELL cmd$ and SYSTEM(cmd$): the command processor named by COMSPEC
// with "/C cmd$"; its exit code, or -1 when it cannot be run.
void ShellFunction(Engine& e) {
  Interp& z = Z(e);
  const std::string command = PopOperandText(e, kNameLimit);
  const std::string comspec = EnvironmentValue(z, "COMSPEC");
  if (comspec.empty()) {
    e.ops.PushLong(-1);
    return;
  }
  const int32_t result = ExecProgram(z, comspec, " /C " + command);
  e.ops.PushLong(result < 0 ? -1 : (result & 0xFF));
}

// 954 MONITOR: the breakpoint interrupt with the operand in DX:AX.
void MonitorStatement(Engine& e) {
  const auto v = static_cast<uint32_t>(e.ops.PopLong());
  pc::Regs r;
  r.SetAX(static_cast<uint16_t>(v));
  r.SetDX(static_cast<uint16_t>(v >> 16));
  Z(e).m.Int(0x03, r);
}

// --- program commands --------------------------------------------------------------------

void SetProgramName(Engine& e) { Z(e).editor.programNameBuffer = PopOperandText(e, kProgramNameLimit); }

// Starts the program in the store from its first word, as a fresh run does
// (stacks empty, no TryFrame, no ContPoint, variables cleared, DATA from the
// start), in place: the old run's frames are gone, so nothing returns to it.
// 126 when the program's structure does not allow a run.
void RestartProgram(Engine& e) {
  Interp& z = Z(e);
  if (z.store.CheckStructure() != 0) RaiseError(z, 126);
  const store::BlockEntry& block0 = z.store.Entry(0);
  if (block0.block.IsNull() || z.store.CodeSize(0) == 0) {
    e.contPoint = {};
    e.EndRun();
    return;
  }
  const pc::FarPtr start(block0.block.seg, z.store.EntryCodeOffset(0, 0));
  e.ClearVariables();
  z.editor.editedSinceRun = false;
  e.control.ResetStackPointer();
  e.control.SetTop(0);
  e.ops.SetTop(0);
  e.SetStatementLevelTop(0);
  e.SetTryRegister(try_frame::kNone);
  e.contPoint = {};
  e.editRequest = false;
  ResetDataPointer(e);
  e.Jump(start);
}

// The editor's loader on the ProgramNameBuffer; 126 when it fails. A
// protected program runs at once and ends ZELBASIC inside the loader.
void LoadNamedProgram(Engine& e) {
  Interp& z = Z(e);
  if (store::LoadProgram(z) != store::kLoaded) RaiseError(z, 126);
  // The editor shows the loaded program from its first line; the old one's
  // positions mean nothing in it.
  z.editor.currentLine = 0;
  z.editor.topLine = 0;
  z.editor.programChanged = false;
}

// 964 LOAD name$: the run ends and the editor shows the loaded program.
void LoadStatement(Engine& e) {
  SetProgramName(e);
  LoadNamedProgram(e);
  e.contPoint = {};
  e.EndRun();
}

// 967 CHAIN name$ (and RUN name$): load, then start from the beginning with
// every channel closed.
void ChainStatement(Engine& e) {
  SetProgramName(e);
  LoadNamedProgram(e);
  // Only a load that succeeded ends the old program's channels, so that a
  // failed CHAIN caught by TRY leaves them usable.
  e.CloseAllChannels();
  RestartProgram(e);
}

// 1015 RUN: the program again from the beginning.
void RunStatement(Engine& e) { RestartProgram(e); }

// 965 SAVE, 966 PSAVE.
template <bool kProtected>
void SaveStatement(Engine& e) {
  SetProgramName(e);
  if (kProtected) {
    store::SaveProtected(Z(e));
  } else {
    store::SaveProgram(Z(e));
  }
}

// 1039 LIST, 1040 LLIST: ListingToPrinter is the last argument.
template <bool kToPrinter>
void ListStatement(Engine& e) {
  SetProgramName(e);
  store::ListProgram(Z(e), Z(e).editor.programNameBuffer, kToPrinter);
}

// 951 NEW: the editor restarts with an empty program. The run that the
// restart leaves behind is finished first (channels closed, the editor
// screen back), as the end of a run would.
void NewStatement(Engine& e) {
  Interp& z = Z(e);
  e.CloseAllChannels();
  e.contPoint = {};
  z.editor.runActive = false;
  z.screenSwitch.EnterEditorScreen();
  z.store.ClearProgramAndRestart();
}

// --- other handlers of this group ------------------------------------------------------------

// 622 SETCOLOR i,a,b,c: a DAC register (c, b, a to 3C9h), or for a negative i
// the EGA palette register (low byte of i) through the video BIOS.
void SetcolorStatement(Engine& e) {
  const int32_t c = e.ops.PopLong();
  const int32_t b = e.ops.PopLong();
  const int32_t a = e.ops.PopLong();
  const int32_t i = e.ops.PopLong();
  pc::Machine& m = Z(e).m;
  if (i >= 0) {
    m.Io().Out8(0x3C8, static_cast<uint8_t>(i));
    m.Io().Out8(0x3C9, static_cast<uint8_t>(c));
    m.Io().Out8(0x3C9, static_cast<uint8_t>(b));
    m.Io().Out8(0x3C9, static_cast<uint8_t>(a));
    return;
  }
  pc::Regs r;
  r.SetAX(0x1000);
  r.SetBL(static_cast<uint8_t>(i));
  r.SetBH(static_cast<uint8_t>(a));
  m.Int(0x10, r);
}

// 584 ALERT icon, text$, default, buttons$: the chosen button.
void AlertFunction(Engine& e) {
  const std::string buttons = PopOperandText(e, kNameLimit);
  const int32_t defaultButton = e.ops.PopLong();
  const std::string text = PopOperandText(e, kNameLimit);
  const int32_t icon = e.ops.PopLong();
  e.ops.PushLong(screen::ShowAlert(Z(e), icon, text, defaultButton, buttons));
}

// 952 and 953: one 32-bit value set aside and brought back (the element
// target of a statement's result while its indices are computed).
int32_t g_setAside = 0;
void SetAside(Engine& e) { g_setAside = e.ops.PopLong(); }
void BringBack(Engine& e) { e.ops.PushLong(g_setAside); }

}  // namespace

std::string DateText(const CalendarDate& d, bool monthFirst) {
  const std::string year = std::to_string(d.year);
  if (monthFirst) return TwoDigits(d.month) + "/" + TwoDigits(d.day) + "/" + year;
  return TwoDigits(d.day) + "." + TwoDigits(d.month) + "." + year;
}

CalendarDate ParseDateText(std::string_view text) {
  size_t i = 0;
  const unsigned first = ReadField(text, i);
  const bool monthFirst = i < text.size() && text[i] == '/';
  ++i;
  const unsigned second = ReadField(text, i);
  ++i;
  unsigned n = 0;
  unsigned year = ReadField(text, i, n);
  unsigned more = 0;
  const unsigned low = n == 2 ? ReadField(text, i, more) : 0;
  const bool fourDigits = n == 2 && more == 2 && !(i < text.size() && IsDigit(text[i]));
  if (fourDigits) {
    year = year * 100 + low;
  } else if (n == 1) {
    year = 2000 + year;
  } else {
    year += year >= 80 ? 1900 : 2000;
  }
  CalendarDate d;
  d.year = static_cast<uint16_t>(year);
  d.month = static_cast<uint8_t>(monthFirst ? first : second);
  d.day = static_cast<uint8_t>(monthFirst ? second : first);
  return d;
}

ClockTime ParseTimeText(std::string_view text) {
  ClockTime t;
  size_t i = 0;
  t.hours = static_cast<uint8_t>(ReadField(text, i));
  if (i < text.size() && text[i] == ':') {
    ++i;
    t.minutes = static_cast<uint8_t>(ReadField(text, i));
    if (i < text.size() && text[i] == ':') {
      ++i;
      t.seconds = static_cast<uint8_t>(ReadField(text, i));
      if (i < text.size() && text[i] == ',') {
        ++i;
        unsigned n = 0;
        unsigned h = ReadField(text, i, n);
        // One digit with something after it is tenths of a second.
        if (n == 1 && i < text.size()) h *= 10;
        t.hundredths = static_cast<uint8_t>(h);
      }
    }
  }
  return t;
}

void RegisterDateTimeHandlers(Engine& e) {
  e.RegisterToken(808, &DateFunction);
  e.RegisterToken(809, &TimeFunction);
  e.RegisterToken(810, &SetDateStatement);
  e.RegisterToken(811, &SetTimeStatement);
  e.RegisterToken(948, &DirFunction);
  e.RegisterToken(947, &DfreeFunction);
  e.RegisterToken(944, &BasepageFunction);
  e.RegisterToken(1019, &ExecFunction);
  e.RegisterToken(655, &ShellFunction);
  e.RegisterToken(954, &MonitorStatement);
  e.RegisterToken(964, &LoadStatement);
  e.RegisterToken(967, &ChainStatement);
  e.RegisterToken(1015, &RunStatement);
  e.RegisterToken(965, &SaveStatement<false>);
  e.RegisterToken(966, &SaveStatement<true>);
  e.RegisterToken(1039, &ListStatement<false>);
  e.RegisterToken(1040, &ListStatement<true>);
  e.RegisterToken(951, &NewStatement);
  e.RegisterToken(622, &SetcolorStatement);
  e.RegisterToken(584, &AlertFunction);
  e.RegisterToken(952, &SetAside);
  e.RegisterToken(953, &BringBack);
}

}  // namespace zel::engine
