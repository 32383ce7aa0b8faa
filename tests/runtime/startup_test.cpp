// Start-up and exit of compiled programs: machine tests, the environment
// variable 87, memory, hooks, the two lists and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "tests/runtime/fake_dos.h"

namespace {

using runtime::LinkConstants;
using runtime::Runtime;

// Checks how the library's start-up prepares the machine, runs a program routine and puts things
// back at the end. A typical test sets LinkConstants or FakeDos members, then passes Run a lambda
// that looks at the Runtime while the program is alive. After Run it compares the exit code, the
// output, the call log and the state left in FakeDos. Tables whose rows start a program build a
// new machine and FakeDos for each row, so hooks, memory and log entries do not carry over. The
// machines run on virtual time.
pc::MachineConfig Config() {
  pc::MachineConfig c;
  c.virtualTime = true;
  return c;
}

struct StartupTest : ::testing::Test {
  pc::Machine m{Config()};
  // Must be declared after m, because its constructor installs handlers in m and writes to its
  // memory.
  rttest::FakeDos dos{m};
  LinkConstants link;
};

// --- the environment variable 87 ------------------------------------------------

struct EnvCase {
  std::vector<std::string> env;
  uint8_t withFpu;     // level on a machine with a coprocessor
};

TEST(CoprocessorLevel, EnvironmentTable) {
  // The value is matched by its beginning and without regard to case: NO gives level 0, FAST gives
  // 2, and anything else leaves the default 1. The name must be exactly 87 at the start of a
  // string, so a blank before or after it, or another character, makes it a different variable.
  // The first 87= string decides even when its value is not recognised: OFF followed by NO stays
  // at 1.
  const EnvCase cases[] = {
      {{}, 1},
      {{"87=NO"}, 0},
      {{"87=no"}, 0},
      {{"87=NOTHING"}, 0},
      {{"87=nO"}, 0},
      {{"87=FAST"}, 2},
      {{"87=FASTER"}, 2},
      {{"87=fast"}, 2},
      {{"87=FAS"}, 1},
      {{"87=N"}, 1},
      {{"87=YES"}, 1},
      {{"87="}, 1},
      {{" 87=NO"}, 1},
      {{"87 =NO"}, 1},
      {{"870=NO"}, 1},
      {{"X87=NO"}, 1},
      {{"COMSPEC=C:\\COMMAND.COM", "87=NO"}, 0},
      {{"87=NO", "87=FAST"}, 0},
      {{"87=OFF", "87=NO"}, 1},
      {{"87=FAST", "87=NO"}, 2},
  };
  pc::Machine m(Config());
  constexpr uint16_t kEnv = 0x0F00;
  for (const EnvCase& c : cases) {
    uint16_t at = 0;
    for (const std::string& s : c.env) {
      m.Mem().WriteString(pc::FarPtr(kEnv, at), s, true);
      at = static_cast<uint16_t>(at + s.size() + 1);
    }
    // The rows share one machine, so this zero word is what keeps longer strings of an earlier row
    // from being read as part of this one. For the row without strings it stands at offset 0.
    m.Mem().Write16(pc::FarPtr(kEnv, at), 0);
    std::string name = c.env.empty() ? "(none)" : c.env[0];
    EXPECT_EQ(runtime::CoprocessorLevel(true, m.Mem(), kEnv), c.withFpu) << name;
    // Without a coprocessor no setting makes one.
    EXPECT_EQ(runtime::CoprocessorLevel(false, m.Mem(), kEnv), 0) << name;
  }
  // Segment 0 means there is no environment block; the coprocessor then keeps its default level.
  EXPECT_EQ(runtime::CoprocessorLevel(true, m.Mem(), 0), 1) << "no environment";
}

TEST_F(StartupTest, CoprocessorLevelComesFromEquipmentWordAndEnvironment) {
  // Bit 1 of the equipment word reports the coprocessor. The last row has it clear, and FAST does
  // not raise the level from 0.
  struct {
    uint16_t equipment;
    std::vector<std::string> env;
    uint8_t level;
  } const cases[] = {
      {0x0002, {"PATH=C:\\", "87=fast"}, 2},
      {0x0002, {"87=No"}, 0},
      {0x0002, {}, 1},
      {0x4FFD, {"87=FAST"}, 0},  // every bit but the coprocessor's
  };
  for (const auto& c : cases) {
    pc::Machine mm(Config());
    rttest::FakeDos d(mm);
    d.equipment = c.equipment;
    d.SetEnvironment(c.env);
    // No valid level is -1, so the comparison fails if the program never ran.
    int level = -1;
    d.Run(link, rttest::Body([&](Runtime& rt) { level = rt.CoprocessorLevel(); }));
    EXPECT_EQ(level, c.level) << c.equipment;
  }
}

TEST(CpuKind, DetectionAnswers) {
  struct {
    pc::CpuKind kind;
    uint8_t expected;
  } const cases[] = {{pc::CpuKind::k8086, 0}, {pc::CpuKind::k80286, 2}, {pc::CpuKind::k80386, 3}};
  for (const auto& c : cases) {
    pc::MachineConfig cfg = Config();
    cfg.cpu = c.kind;
    pc::Machine m(cfg);
    rttest::FakeDos d(m);
    int kind = -1;
    d.Run(LinkConstants{}, rttest::Body([&](Runtime& rt) { kind = rt.CpuKind(); }));
    EXPECT_EQ(kind, c.expected);
  }
}

// --- start-up steps ------------------------------------------------------------

TEST_F(StartupTest, CommandTailGetsZeroTerminatorCappedAtLastTailByte) {
  // The zero belongs at 81h + length but no higher than FFh, the last byte of the PSP. Length 5
  // gives 86h and 7Eh gives exactly FFh; 7Fh would give 100h and is held at FFh, as is FFh.
  struct {
    uint8_t length;
    uint16_t zeroAt;
  } const cases[] = {{0, 0x81}, {5, 0x86}, {0x7E, 0xFF}, {0x7F, 0xFF}, {0xFF, 0xFF}};
  // The image follows the PSP: an unbounded terminator would land in the DATA
  // text at the start of the code segment (PSP:100h and on).
  static const std::string kData(0x100, 'D');
  link.dataText = kData;
  for (const auto& c : cases) {
    pc::Machine mm(Config());
    rttest::FakeDos d(mm);
    // Covers 81h to FFh, including the carriage return FakeDos wrote, so a zero found there
    // afterwards was put there by start-up.
    mm.Mem().Fill(pc::FarPtr(d.psp, 0x81), 'x', 0x7F);
    mm.Mem().Write8(pc::FarPtr(d.psp, 0x80), c.length);
    std::string image;
    d.Run(link, rttest::Body([&](Runtime& rt) {
      image = rt.mem().ReadString(pc::FarPtr(rt.CodeSegment(), 0), kData.size());
    }));
    EXPECT_EQ(mm.Mem().Read8(pc::FarPtr(d.psp, c.zeroAt)), 0) << int(c.length);
    // With length 0 the byte before the terminator is the length byte at 80h, not filler, so there
    // is nothing to compare.
    if (c.zeroAt > 0x81) {
      EXPECT_EQ(mm.Mem().Read8(pc::FarPtr(d.psp, uint16_t(c.zeroAt - 1))), 'x');
    }
    EXPECT_EQ(image, kData) << int(c.length);
  }
}

TEST_F(StartupTest, ShrinksToEndOfInitialStackAndTakesSixteenKilobyteStack) {
  // (SS - PSP) + (SP + 31) / 16 with SS = PSP + 1000h, SP = FFFEh.
  uint16_t stackSeg = 0;
  uint16_t sp = 0;
  dos.Run(link, rttest::Body([&](Runtime& rt) {
    stackSeg = rt.PrivateStackSegment();
    sp = rt.StackPointer();
  }));
  // FFFEh + 1Fh = 1001Dh, divided by 16 is 1001h, and the 1000h between PSP and SS makes 2001h
  // paragraphs.
  EXPECT_TRUE(dos.Called("4A 2001"));
  // 400h paragraphs of 16 bytes are 4000h bytes, or 16 KB.
  EXPECT_TRUE(dos.Called("48 0400"));
  // The first block FakeDos hands out starts at the initial value of nextFree.
  EXPECT_EQ(stackSeg, 0x4000);
  EXPECT_EQ(sp, 0x3FFC);  // 4 bytes below the block's end
}

TEST_F(StartupTest, MemoryRefusalsEndWithOutOfMemoryBeforeAnyList) {
  // The list entries are lambdas without captures, so the counters they change have to be static.
  // They are therefore set to zero again for each refusal.
  static int inits;
  static int exits;
  static constexpr runtime::ModuleRoutine kInit[] = {[](Runtime&) { ++inits; }};
  static constexpr runtime::ModuleRoutine kExit[] = {[](Runtime&) { ++exits; }};
  link.initList = kInit;
  link.exitList = kExit;
  // Pass 0 refuses the shrink (4Ah), pass 1 the allocation of the private stack (48h).
  for (int refuse = 0; refuse < 2; ++refuse) {
    pc::Machine mm(Config());
    rttest::FakeDos d(mm);
    (refuse == 0 ? d.refuseShrink : d.refuseAlloc) = true;
    inits = exits = 0;
    bool ran = false;
    EXPECT_EQ(d.Run(link, rttest::Body([&](Runtime&) { ran = true; })), 255);
    EXPECT_EQ(d.out, "Out of Memory Error\r\n");
    EXPECT_FALSE(ran);
    EXPECT_EQ(inits, 0);
    EXPECT_EQ(exits, 0);
    // Function 25h logs the vector number, so this entry would be the hook of vector 0.
    EXPECT_FALSE(d.Called("25 00")) << "no vector was hooked";
  }
}

TEST_F(StartupTest, DosOneEndsThroughPspTerminateWithoutMessage) {
  dos.version = 1;
  bool ran = false;
  // DOS 1 has no function 4Ch. The program ends through int 20h instead, which carries no exit
  // code, and FakeDos reports 0.
  EXPECT_EQ(dos.Run(link, rttest::Body([&](Runtime&) { ran = true; })), 0);
  EXPECT_TRUE(dos.terminatedByInt20);
  EXPECT_FALSE(ran);
  EXPECT_EQ(dos.out, "");
  EXPECT_FALSE(dos.Called("48 0400"));
}

TEST_F(StartupTest, RequirementsAreTestedAtStart) {
  // The third row lacks both the coprocessor and the 80386 but expects one message: the
  // coprocessor is tested first and the first failure ends the start.
  struct {
    pc::CpuKind cpu;
    bool fpu;
    uint8_t requirements;
    std::string message;  // empty: the program runs
  } const cases[] = {
      {pc::CpuKind::k80386, false, runtime::kNeeds87, "Kein 80x87 Coprozessor installiert\r\n"},
      {pc::CpuKind::k80286, true, runtime::kNeeds386, "Keine 80386 oder 80486 CPU erkannt\r\n"},
      {pc::CpuKind::k8086, false, runtime::kNeeds87 | runtime::kNeeds386,
       "Kein 80x87 Coprozessor installiert\r\n"},
      {pc::CpuKind::k80386, true, runtime::kNeeds87 | runtime::kNeeds386, ""},
  };
  for (const auto& c : cases) {
    pc::MachineConfig cfg = Config();
    cfg.cpu = c.cpu;
    pc::Machine mm(cfg);
    rttest::FakeDos d(mm);
    // The coprocessor is announced through the int 11h equipment word, while the CPU kind is a
    // property of the machine itself.
    d.equipment = c.fpu ? 0x0002 : 0x0000;
    LinkConstants l;
    l.requirements = c.requirements;
    bool ran = false;
    const int code = d.Run(l, rttest::Body([&](Runtime&) { ran = true; }));
    EXPECT_EQ(d.out, c.message);
    EXPECT_EQ(ran, c.message.empty());
    EXPECT_EQ(code, c.message.empty() ? 0 : 255);
  }
}

TEST_F(StartupTest, DataSegmentIsPreparedBeforeTheProgram) {
  // 11 characters without the closing zero: four for the two numbers with their commas, seven for
  // the quoted word.
  static constexpr char kData[] = "1,2,\"three\"";
  link.dataText = kData;
  link.stringVariables = 3;
  link.uninitialisedBytes = 40;
  link.localFrameBytes = 300;
  // Garbage where the image will be, as a fresh block would hold.
  m.Mem().Fill(pc::FarPtr(dos.psp + 0x10, 0), 0xCC, 0x1000);
  dos.Run(link, rttest::Body([&](Runtime& rt) {
    const runtime::DataLayout& l = rt.layout();
    EXPECT_EQ(rt.mem().ReadString(pc::FarPtr(rt.CodeSegment(), rt.DataTextFirst()), 11), kData);
    EXPECT_EQ(rt.ReadPointer(), rt.DataTextFirst());
    EXPECT_EQ(rt.DataTextEnd() - rt.DataTextFirst(), 11);
    // Every string variable starts out pointing at the shared empty entry, so it reads as an empty
    // string before its first assignment.
    for (uint16_t k = 0; k < 3; ++k) EXPECT_EQ(rt.mem().ReadFar(rt.StringVariable(k)), rt.EmptyStringEntry());
    // ASSERT leaves the lambda at the first byte that is not zero, which avoids a report for each
    // of the following ones.
    for (uint16_t o = l.uninitFirst; o < l.uninitEnd; ++o) ASSERT_EQ(rt.mem().Read8(rt.Data(o)), 0) << o;
    EXPECT_EQ(l.localTop - l.localBottom, 300);
    EXPECT_EQ(rt.LocalFrameTop(), l.localTop);
    // The empty entry: back-pointer 0:0, length 0, a zero byte.
    EXPECT_EQ(rt.mem().Read32(rt.EmptyStringEntry()), 0u);
    EXPECT_EQ(rt.mem().Read16(rt.EmptyStringEntry() + 4), 0);
    EXPECT_EQ(rt.mem().Read8(rt.EmptyStringEntry() + 6), 0);
    EXPECT_GT(rt.DataSegment(), rt.CodeSegment());
  }));
}

TEST_F(StartupTest, CursorRowComesFromBiosAndGoesBackAtExit) {
  dos.biosRow = 12;
  dos.biosColumn = 40;
  dos.Run(link, rttest::Body([&](Runtime& rt) {
    EXPECT_EQ(rt.cursor.row, 12);
    // Only the row is taken over: the BIOS column was 40, yet the program starts in column 0. At
    // exit both row and column go back.
    EXPECT_EQ(rt.cursor.column, 0);
    rt.cursor.row = 20;
    rt.cursor.column = 5;
  }));
  EXPECT_EQ(dos.biosRow, 20);
  EXPECT_EQ(dos.biosColumn, 5);
}

// --- hooks and the exit chain ----------------------------------------------------

TEST_F(StartupTest, HooksAndRestoresWhatTheProgramFound) {
  dos.strategy = 0x0002;  // last fit
  dos.umbLink = 1;
  dos.extendedBreak = 1;
  // Taken before Run and in the order of kHookedVectors (0, 1Bh, 24h), because the loops below
  // index both arrays with the same i.
  const pc::FarPtr before[3] = {m.GetVector(0), m.GetVector(0x1B), m.GetVector(0x24)};
  dos.Run(link, rttest::Body([&](Runtime&) {
    // 80h asks for upper memory first, and the low bits 01h select best fit.
    EXPECT_EQ(dos.strategy, 0x81);
    EXPECT_EQ(dos.umbLink, 1);
    EXPECT_EQ(dos.extendedBreak, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NE(m.GetVector(runtime::kHookedVectors[i]), before[i]);
      EXPECT_TRUE(m.IsHandler(m.GetVector(runtime::kHookedVectors[i])));
    }
  }));
  EXPECT_EQ(dos.strategy, 0x0002);
  EXPECT_EQ(dos.umbLink, 1);
  EXPECT_EQ(dos.extendedBreak, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.GetVector(runtime::kHookedVectors[i]), before[i]);
  // The order of the set-up calls.
  std::vector<std::string> expected = {"5800 0000", "5802 0000", "5801 0001", "5803 0001", "5801 0081"};
  // The five calls must follow each other directly from the first 5800h on; another logged call in
  // between breaks the match.
  auto first = std::find(dos.log.begin(), dos.log.end(), expected[0]);
  ASSERT_NE(first, dos.log.end());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first));
}

TEST_F(StartupTest, HandlersAreGoneWhenTheProgramLeavesWithoutTheExitChain) {
  const pc::FarPtr before = m.GetVector(0x1B);
  pc::FarPtr hooked;
  try {
    runtime::RuntimeStartup(m, link, rttest::Body([&](Runtime&) {
      hooked = m.GetVector(0x1B);
      // SessionEnd is not the ProgramExit that a normal end throws. It unwinds through
      // RuntimeStartup, and the vector has to be restored on that way out as well.
      throw pc::SessionEnd{124, "test"};
    }), runtime::EntryRegisters{dos.psp, dos.ss, dos.sp});
  } catch (const pc::SessionEnd&) {
  }
  EXPECT_TRUE(!hooked.IsNull());
  EXPECT_EQ(m.GetVector(0x1B), before);
  // Restoring the vector is not enough: the handler itself must be removed from the machine too.
  EXPECT_FALSE(m.IsHandler(hooked));
}

TEST_F(StartupTest, ListsRunInOrderAroundTheProgram) {
  static std::string trace;
  static constexpr runtime::ModuleRoutine kInit[] = {[](Runtime&) { trace += "i1 "; },
                                                     [](Runtime&) { trace += "i2 "; }};
  static constexpr runtime::ModuleRoutine kExit[] = {[](Runtime&) { trace += "x1 "; },
                                                     [](Runtime&) { trace += "x2 "; }};
  link.initList = kInit;
  link.exitList = kExit;
  trace.clear();
  dos.Run(link, rttest::Body([](Runtime&) { trace += "main "; }));
  // The exit list runs forwards like the init list, not in reverse.
  EXPECT_EQ(trace, "i1 i2 main x1 x2 ");
}

TEST_F(StartupTest, ExitCodeIsTheLowByte) {
  // viaEnd chooses between EndProgram and a plain return, and both keep only the low byte. 300 is
  // 012Ch, so 2Ch = 44 remains; -32768 is 8000h, so 0 remains.
  struct {
    int16_t value;
    bool viaEnd;
    int code;
  } const cases[] = {{3, true, 3},       {256, true, 0},  {-1, true, 255}, {300, true, 44},
                     {3, false, 3},      {256, false, 0}, {-1, false, 255}, {-32768, false, 0}};
  for (const auto& c : cases) {
    pc::Machine mm(Config());
    rttest::FakeDos d(mm);
    const int code = d.Run(link, [&](Runtime& rt) -> int16_t {
      if (c.viaEnd) rt.EndProgram(c.value);
      return c.value;
    });
    EXPECT_EQ(code, c.code) << c.value << (c.viaEnd ? " END" : " return");
    // A nonzero exit code alone is not a runtime error and prints nothing.
    EXPECT_EQ(d.out, "");
  }
}

// --- the installed handlers --------------------------------------------------------

TEST_F(StartupTest, CriticalErrorHandlerAnswersFail) {
  uint8_t answer = 0;
  dos.Run(link, rttest::Body([&](Runtime& rt) {
    pc::Regs r;
    r.SetAX(0x1A00);  // a disk error on drive A:, as DOS would call it
    // Called from inside the program because the handler is installed only while it runs. In DOS's
    // int 24h convention the answer 3 in AL means fail the call.
    rt.machine().Int(0x24, r);
    answer = r.AL();
  }));
  EXPECT_EQ(answer, 3);
}

// A Ctrl-Break key the machine has not delivered yet (no service call since
// it was typed) is delivered by the break check itself.
TEST_F(StartupTest, BreakCheckDeliversPostedCtrlBreak) {
  pc::Machine mm(Config());
  rttest::FakeDos d(mm);
  int gosubs = 0;
  uint8_t flagBefore = 0xFF;
  const int code = d.Run(link, rttest::Body([&](Runtime& rt) {
    rt.onBreak.mode = runtime::BreakHandler::Mode::kGosub;
    rt.onBreak.procedure = [&](Runtime&) { ++gosubs; };
    pc::KeyEvent key;
    key.ctrlBreak = true;
    rt.machine().PostKey(key);
    // Still 0, which shows that PostKey only queued the key and that the flag is raised later,
    // within BreakCheck.
    flagBefore = rt.BreakFlag();
    rt.BreakCheck();
  }));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(flagBefore, 0);
  EXPECT_EQ(gosubs, 1);
}

TEST_F(StartupTest, CtrlBreakHandlerOnlySetsTheFlag) {
  struct {
    runtime::BreakHandler::Mode mode;
    int code;      // exit code
    int gosubs;    // ON BREAK GOSUB calls
  } const cases[] = {
      {runtime::BreakHandler::Mode::kDefault, 128, 0},
      {runtime::BreakHandler::Mode::kCont, 0, 0},
      {runtime::BreakHandler::Mode::kGosub, 0, 1},
  };
  for (const auto& c : cases) {
    pc::Machine mm(Config());
    rttest::FakeDos d(mm);
    int gosubs = 0;
    uint8_t flagAfterInt = 0, flagAfterCheck = 0;
    const int code = d.Run(link, rttest::Body([&](Runtime& rt) {
      rt.onBreak.mode = c.mode;
      // Set in every mode, so a call made in kDefault or kCont would show up in the count.
      rt.onBreak.procedure = [&](Runtime&) { ++gosubs; };
      pc::Regs r;
      rt.machine().Int(0x1B, r);
      flagAfterInt = rt.BreakFlag();
      // In kDefault mode this call does not return: it ends the program with error -128, whose low
      // byte is 128. The later assignment to flagAfterCheck is then skipped, so that value is
      // checked only for the rows with code 0.
      rt.BreakCheck();
      flagAfterCheck = rt.BreakFlag();
      rt.BreakCheck();  // nothing pending any more
    }));
    EXPECT_EQ(flagAfterInt, 0x80);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(gosubs, c.gosubs);
    if (c.code == 0) {
      EXPECT_EQ(flagAfterCheck, 0);
    } else {
      EXPECT_EQ(d.out, "RIR-EROVA Runtime Error -128");
    }
  }
}

}  // namespace
