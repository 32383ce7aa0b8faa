// StartUp, ShutDown, the allocation strategy, ResizeFarBlock, the configuration
// file and the enhanced-keyboard detection.
#include "interp/editor/startup.h"

#include <memory>

#include "interp/build_info.h"
#include "interp/engine/data_segment.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"

namespace zel::editor {

namespace {
constexpr pc::FarPtr kBiosDateYear{0xF000, 0xFFFB};
constexpr uint16_t kTailLength = 0x80;
constexpr uint16_t kTailText = 0x81;
// The terminator may go at most to 81h + 7Eh, the last byte of the tail buffer.
constexpr uint8_t kTailMax = 0x7E;
}  // namespace

std::vector<std::string> Lifecycle::SplitCommandTail(const std::string& tail) {
  std::vector<std::string> args;
  std::string cur;
  bool inArg = false, quoted = false;
  for (char c : tail) {
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inArg) args.push_back(cur);
      cur.clear();
      inArg = false;
      continue;
    }
    inArg = true;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    cur += c;
  }
  if (inArg) args.push_back(cur);
  return args;
}

std::string Lifecycle::ProgramPath() const {
  // The environment: strings up to an empty one, the word 1, the program's path.
  const pc::Memory& mem = z_.m.Mem();
  uint16_t env = mem.Read16(pc::FarPtr(z_.psp, 0x2C));
  if (env == 0) return "ZELBASIC.EXE";
  uint32_t off = 0;
  while (off < 0x8000) {
    if (mem.Read8(pc::FarPtr(env, static_cast<uint16_t>(off))) == 0) break;
    while (off < 0x8000 && mem.Read8(pc::FarPtr(env, static_cast<uint16_t>(off))) != 0) ++off;
    ++off;
  }
  ++off;
  if (mem.Read16(pc::FarPtr(env, static_cast<uint16_t>(off))) == 0) return "ZELBASIC.EXE";
  return mem.ReadString(pc::FarPtr(env, static_cast<uint16_t>(off + 2)), 128);
}

void Lifecycle::RunTimeStartUp() {
  pc::Machine& m = z_.m;
  pc::Regs r;
  r.SetAH(0x62);
  m.Int(0x21, r);
  z_.psp = r.BX();
  // Keep the program image; the rest of the block goes back to DOS.
  pc::Regs s;
  s.SetAH(0x4A);
  s.es = z_.psp;
  s.SetBX(engine::kImageParagraphs);
  m.Int(0x21, s);
  z_.dataSeg = static_cast<uint16_t>(z_.psp + engine::kDataSegmentFromPsp);
  z_.crt = std::make_unique<pc::crt::Runtime>(m);
  m.Mem().Fill(pc::FarPtr(z_.dataSeg, 0), 0, engine::ds::kFirstFree);
  z_.heap.WriteStaticEmptyString();

  uint8_t len = m.Mem().Read8(pc::FarPtr(z_.psp, kTailLength));
  if (len > 0x7F) len = 0x7F;
  std::string tail;
  for (uint16_t i = 0; i < len; ++i) {
    char c = static_cast<char>(m.Mem().Read8(pc::FarPtr(z_.psp, static_cast<uint16_t>(kTailText + i))));
    if (c == '\r') break;
    tail += c;
  }
  std::vector<std::string> args{ProgramPath()};
  for (std::string& a : SplitCommandTail(tail)) args.push_back(std::move(a));
  z_.editor.arguments = std::move(args);
}

void Lifecycle::UseHighMemoryStrategy() {
  for (auto [function, value] : {std::pair<uint16_t, uint16_t>{0x5801, 0x01}, {0x5803, 0x01}, {0x5801, 0x81}}) {
    pc::Regs r;
    r.SetAX(function);
    r.SetBX(value);
    z_.m.Int(0x21, r);
  }
  strategyChanged_ = true;
}

void Lifecycle::RestoreMemoryStrategy() {
  if (!strategyChanged_) return;
  for (auto [function, value] : {std::pair<uint16_t, uint16_t>{0x5803, 0x00}, {0x5801, 0x00}}) {
    pc::Regs r;
    r.SetAX(function);
    r.SetBX(value);
    z_.m.Int(0x21, r);
  }
  strategyChanged_ = false;
}

void Lifecycle::ResizeFarBlock(pc::FarPtr& p, uint16_t size) {
  if (size == 0) {
    engine::FarFree(z_.m, p);
    p = {};
    return;
  }
  pc::FarPtr q = p.IsNull() ? engine::FarAlloc(z_.m, size) : engine::FarRealloc(z_.m, p, size);
  if (q.IsNull()) engine::RaiseError(z_, -8);
  p = q;
}

void Lifecycle::DetectEnhancedKeyboard() {
  Settings& s = z_.settings;
  if (s.noEnhancedKeyboard) {
    s.enhancedKeyboard = false;
    return;
  }
  // PUSH SP / POP: an 8086 pushes the decremented stack pointer.
  constexpr uint16_t sp = 0xFFFE;
  if (z_.m.Cpu().PushSpValue(sp) != sp) {
    s.enhancedKeyboard = false;
    return;
  }
  char tens = static_cast<char>(z_.m.Mem().Read8(kBiosDateYear));
  char units = static_cast<char>(z_.m.Mem().Read8(kBiosDateYear + 1));
  s.enhancedKeyboard = tens == '0' || tens == '9' || (tens == '8' && units > '7');
}

void Lifecycle::ReadConfiguration() {
  pc::crt::Runtime& crt = *z_.crt;
  pc::crt::Stream* file = crt.Open("ZELBASIC.CFG", "rb");
  if (!file) {
    pc::Regs r;
    r.SetAH(0x30);
    z_.m.Int(0x21, r);
    if (r.AL() >= 3) {
      std::string path = z_.editor.arguments.empty() ? std::string() : z_.editor.arguments[0];
      size_t slash = path.rfind('\\');
      std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
      file = crt.Open(dir + "ZELBASIC.CFG", "rb");
    }
  }
  if (!file) return;
  std::string line;
  while (crt.GetS(line, kConfigLineLimit, file)) ApplyConfigLine(z_.settings, line);
  crt.Close(file);
}

void Lifecycle::MonochromeColourDefaults() {
  if (z_.video.TextSegment() != 0xB000) return;
  z_.settings.editorColours = z_.video.IsEgaVga() ? kMonoEgaVgaColours : kMonoColours;
}

void Lifecycle::StartUp() {
  RunTimeStartUp();
  // 1.
  z_.crt->SetDefaultBinary(true);
  // 2.
  z_.settings.defaultProgramName = "NONAME.ZEL";
  // 3. The command tail is terminated after its last character.
  uint8_t len = z_.m.Mem().Read8(pc::FarPtr(z_.psp, kTailLength));
  if (len > kTailMax) len = kTailMax;
  z_.m.Mem().Write8(pc::FarPtr(z_.psp, static_cast<uint16_t>(kTailText + len)), 0);
  // 4.
  UseHighMemoryStrategy();
  // 5. and 6.: the arguments are kept (RunTimeStartUp); the AreaTable and the
  // name tables start empty.
  // 7.
  if (z_.heap.InitStringHeap() == 0) ShutDown(-8);
  // 8.
  if (Build().uses87) z_.engine.RegisterFloatingPointHandler();
  // 9. Without its private stack the engine cannot run: end instead of going on.
  if (!z_.engine.AllocInterpreterStack()) ShutDown(-8);
  // 10.
  z_.engine.InstallInterruptHandlers();
  // 11.
  z_.items.EmsInit();
  // 12.
  MonochromeColourDefaults();
  // 13.
  ReadConfiguration();
  // 14.
  z_.editor.editorFileName = z_.settings.defaultProgramName;
  // 15.
  DetectEnhancedKeyboard();
  // 16.
  z_.screenSwitch.InitScreenSwitch();
  // 17.
  z_.editor.EditorEntry();
  // 18.
  ShutDown(0);
}

void Lifecycle::ShutDown(int code) {
  // Only what was acquired is given back.
  if (z_.screenSwitch.Initialised()) z_.screenSwitch.EnterTextProgramScreen();
  z_.text.UnhookClockTick();
  z_.mouse.ReleaseMouse();
  z_.items.EmsRelease();
  z_.engine.RestoreInterruptHandlers();
  RestoreMemoryStrategy();
  auto exitCode = static_cast<uint8_t>(code);
  if (z_.crt) z_.crt->Exit(exitCode);
  pc::Regs r;
  r.SetAH(0x4C);
  r.SetAL(exitCode);
  z_.m.Int(0x21, r);
  // DOS does not come back from function 4Ch.
  throw pc::ProgramExit{exitCode};
}

int ZelbasicMain(pc::Machine& m) {
  auto z = std::make_unique<Interp>(m);
  try {
    z->life.StartUp();
  } catch (const ErrorTrapJump&) {
    // An error before the editor set its recovery points.
    z->life.ShutDown(-1);
  } catch (const RestartTrapJump&) {
    z->life.ShutDown(-1);
  } catch (const SyntaxTrapJump&) {
    z->life.ShutDown(-1);
  }
}

}  // namespace zel::editor
