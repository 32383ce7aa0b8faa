// RTDEMO.EXE: a small compiled program linked with the run-time library. Its
// command tail picks what it does: protected blocks with nested local string
// frames (no tail), "end N", "return N", "error N", "divide", "frames", "break".
#include <cstdlib>
#include <string>

#include "pc/host/session.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

using pc::FarPtr;
using runtime::Runtime;

// Program globals in the data segment's uninitialised part.
constexpr uint16_t kOutputBuffer = 0;  // offset in the part
constexpr uint16_t kOutputBytes = 256;

// Text to DOS standard output (handle 1) through a buffer of the data segment.
void Print(Runtime& rt, const std::string& line) {
  std::string text = line + "\r\n";
  const uint16_t buffer = static_cast<uint16_t>(rt.layout().uninitFirst + kOutputBuffer);
  for (size_t at = 0; at < text.size(); at += kOutputBytes) {
    const std::string piece = text.substr(at, kOutputBytes);
    rt.mem().WriteBlock(rt.Data(buffer), piece.data(), piece.size());
    pc::Regs r;
    r.SetAH(0x40);
    r.SetBX(1);
    r.SetCX(static_cast<uint16_t>(piece.size()));
    r.ds = rt.DataSegment();
    r.SetDX(buffer);
    rt.machine().Int(0x21, r);
  }
  // The library's own PRINT keeps its text cursor; output through DOS moved
  // the BIOS cursor instead, so the library's follows it (the error line and
  // the exit go where the text ended).
  pc::Regs c;
  c.SetAH(0x03);
  c.SetBH(0);
  rt.machine().Int(0x10, c);
  rt.cursor.row = c.DH();
  rt.cursor.column = c.DL();
}

void DemoInit(Runtime& rt) { Print(rt, "init list"); }
void DemoExit(Runtime& rt) { Print(rt, "exit list"); }

constexpr runtime::ModuleRoutine kInitList[] = {runtime::StringHeapInit, DemoInit};
constexpr runtime::ModuleRoutine kExitList[] = {DemoExit};

const runtime::LinkConstants kLink{
    .uninitialisedBytes = kOutputBytes,
    .stringVariables = 2,
    .dataText = "1,2,3,hello",
    .localFrameBytes = 300,
    .initList = kInitList,
    .exitList = kExitList,
    .requirements = 0,
};

// A procedure with a string value parameter and one LOCAL string; it calls
// itself `depth` more times, and the innermost call raises `error`.
int32_t Nest(Runtime& rt, FarPtr parameter, int depth, int8_t error) {
  return rt.EnterLocalFrame(2, [&]() -> int32_t {
    rt.CopyStringParameter(0, parameter);
    runtime::AssignLocalString(rt, 1, runtime::TempFromCodeLiteral(rt, "level " + std::to_string(depth)));
    if (depth == 0) rt.RuntimeError(error);
    return Nest(rt, rt.LocalSlot(1), depth - 1, error);
  });
}

// A procedure without local strings that recurses until the local frame stack is full.
int32_t Deep(Runtime& rt, int& depth) {
  return rt.EnterLocalFrame(4, [&]() -> int32_t {
    ++depth;
    return Deep(rt, depth);
  });
}

void DemoProtectedBlocks(Runtime& rt) {
  runtime::AssignStringSlot(rt, rt.StringVariable(0), runtime::TempFromCodeLiteral(rt, "argument"));

  // An error three local frames deep.
  const uint16_t top = rt.LocalFrameTop();
  rt.EnterProtectedBlock(
      [&] { return Nest(rt, rt.StringVariable(0), 2, 47); },
      [&] {
        Print(rt, "caught " + std::to_string(rt.Err()) + ", local frames released: " +
                      (rt.LocalFrameTop() == top ? "yes" : "no"));
        return 0;
      });

  // Nested blocks: the inner one takes its own error, the outer one the next.
  rt.EnterProtectedBlock(
      [&] {
        rt.EnterProtectedBlock([&] { rt.RuntimeError(8); },
                               [&] { Print(rt, "inner caught " + std::to_string(rt.Err())); });
        rt.RuntimeError(-8);
      },
      [&] { Print(rt, "outer caught " + std::to_string(rt.Err())); });

  // An error of a catch part goes to the enclosing block.
  rt.EnterProtectedBlock(
      [&] {
        rt.EnterProtectedBlock([&] { rt.RuntimeError(24); }, [&] { rt.RuntimeError(22); });
      },
      [&] { Print(rt, "catch part error went outward: " + std::to_string(rt.Err())); });

  // The divide-error interrupt raises error 1.
  rt.EnterProtectedBlock(
      [&] { Print(rt, "quotient " + std::to_string(rt.IntegerDivide(7, 0))); },
      [&] { Print(rt, "divide error " + std::to_string(rt.Err())); });

  // The local frame stack runs full.
  int depth = 0;
  rt.EnterProtectedBlock([&] { Deep(rt, depth); },
                         [&] { Print(rt, "frames full at depth " + std::to_string(depth) +
                                             ", error " + std::to_string(rt.Err())); });

  runtime::AssignStringSlot(rt, rt.StringVariable(1), runtime::TempFromCodeLiteral(rt, "done"));
  Print(rt, runtime::StringText(rt, rt.StringVariable(1)));
}

void WaitForKeys(Runtime& rt) {
  Print(rt, "keys (Esc ends)");
  for (;;) {
    pc::Regs r;
    r.SetAH(0x00);
    rt.machine().Int(0x16, r);
    rt.BreakCheck();
    if (r.AL() == 0x1B) return;
    if (r.AL() >= 0x20 && r.AL() < 0x7F) Print(rt, std::string("key ") + char(r.AL()));
  }
}

int16_t DemoMain(Runtime& rt) {
  const std::string tail = rt.mem().ReadString(FarPtr(rt.PspSegment(), 0x81), 127);
  const size_t start = tail.find_first_not_of(' ');
  const std::string args = start == std::string::npos ? "" : tail.substr(start);
  const size_t blank = args.find(' ');
  const std::string verb = args.substr(0, blank);
  const int16_t value =
      static_cast<int16_t>(blank == std::string::npos ? 0 : std::atoi(args.c_str() + blank + 1));

  Print(rt, "RTDEMO cpu " + std::to_string(rt.CpuKind()) + " fpu " + std::to_string(rt.CoprocessorLevel()));
  if (verb == "end") rt.EndProgram(value);
  if (verb == "return") return value;
  if (verb == "error") rt.RuntimeError(static_cast<int8_t>(value));
  if (verb == "divide") Print(rt, std::to_string(rt.IntegerDivide(1, 0)));
  if (verb == "frames") {
    int depth = 0;
    Deep(rt, depth);
  }
  if (verb == "break") {
    WaitForKeys(rt);
    rt.EndProgram(0);
  }
  DemoProtectedBlocks(rt);
  rt.EndProgram(7);
}

}  // namespace

int main(int argc, char** argv) {
  return pc::host::RunDeliverable(argc, argv, {"RTDEMO.EXE", runtime::CompiledProgram(kLink, DemoMain)});
}
