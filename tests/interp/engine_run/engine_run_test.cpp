// The engine run on code words assembled by hand: frames and RETURN, the break
// poll with each "Stop ?" answer, TRY/CATCH across procedures, ON ERROR once,
// the stack limits, tracing and the error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "pc/host/frontend.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using zel::engine::Engine;
namespace marker = zel::engine::marker;

// Test-only instructions, registered on token numbers that these tests do not
// otherwise run.
constexpr uint16_t kCount = 1;      // counts one step
constexpr uint16_t kLoop = 2;       // pushes a LoopFrame of 4 data bytes
constexpr uint16_t kCall = 3;       // callee offset, callee segment, caller signature, unused
constexpr uint16_t kPushWord = 16;  // pushes its operand as a signed 32-bit integer
constexpr uint16_t kSetup = 17;     // fills the local area from the fixture's frame list (4 unused operands)
constexpr uint16_t kPushFar = 4;    // offset, segment: pushes a far pointer
constexpr uint16_t kStart = 277;
constexpr uint16_t kEnd = 0;
constexpr uint16_t kReturn = 573;
constexpr uint16_t kError = 1012;
constexpr uint16_t kTry = 1045;
constexpr uint16_t kCatch = 1046;
constexpr uint16_t kErrText = 979;
constexpr uint16_t kOnErrorGosub = 981;
constexpr uint16_t kOnBreakGosub = 980;
constexpr uint16_t kOnBreakCont = 975;
constexpr uint16_t kTronChannel = 989;
constexpr uint16_t kStackSize = 938;

struct Fixture;
Fixture* current = nullptr;

struct Fixture : ::testing::Test {
  Fixture() : m(zeltest::TestConfig()), fake(m), z(m) {
    z.life.RunTimeStartUp();
    z.heap.InitStringHeap();
    EXPECT_TRUE(z.engine.AllocInterpreterStack());
    code = zel::engine::FarAlloc(m, 0x1000);
    vars = zel::engine::FarAlloc(m, 0x100);
    current = this;
    Engine& e = z.engine;
    e.RegisterToken(kCount, [](Engine&) { ++current->count; });
    e.RegisterToken(kLoop, [](Engine& en) {
      en.CheckLoopRoom(6);
      en.control.PushWord(0x1111);
      en.control.PushWord(0x2222);
      en.control.PushWord(static_cast<uint16_t>(-4));
    });
    e.RegisterToken(kCall, [](Engine& en) {
      uint16_t off = en.FetchWord();
      uint16_t seg = en.FetchWord();
      uint16_t sig = en.FetchWord();
      en.SkipWords(1);
      en.EnterProcedure(pc::FarPtr(seg, off), en.ProgramCounter(), sig);
    });
    e.RegisterToken(kPushWord, [](Engine& en) { en.ops.PushLong(static_cast<int16_t>(en.FetchWord())); });
    e.RegisterToken(kPushFar, [](Engine& en) {
      uint16_t off = en.FetchWord();
      en.ops.PushFar(pc::FarPtr(en.FetchWord(), off));
    });
    e.RegisterToken(kSetup, [](Engine& en) {
      en.SkipWords(4);
      current->FillLocals(en);
    });
    e.askStop = [this] {
      ++asked;
      return answer;
    };
  }

  // Writes words at the code cursor; returns the offset of the first.
  uint16_t Emit(std::initializer_list<uint16_t> words) {
    uint16_t at = cursor;
    for (uint16_t w : words) {
      m.Mem().Write16(pc::FarPtr(code.seg, cursor), w);
      cursor = static_cast<uint16_t>(cursor + 2);
    }
    return at;
  }
  // A procedure body prefix; returns the first instruction's offset.
  uint16_t Procedure(uint16_t signature, uint16_t localBytes) {
    Emit({signature, static_cast<uint16_t>(-static_cast<int16_t>(localBytes))});
    return cursor;
  }
  pc::FarPtr At(uint16_t off) const { return pc::FarPtr(code.seg, off); }

  // Runs; returns the error that reached the ErrorTrap (0 for a normal end).
  int Run(uint16_t start, bool fresh = true) {
    try {
      if (fresh) {
        z.engine.RunProgram(At(start));
      } else {
        z.engine.ContinueProgram(At(start));
      }
    } catch (const zel::ErrorTrapJump& j) {
      return j.error;
    }
    return 0;
  }

  // The frames kSetup writes: marker, value, caller variable; from the bottom
  // of the local area upward, which must be filled exactly.
  struct Frame {
    int16_t marker;
    uint32_t value;
    pc::FarPtr target;
  };
  std::vector<Frame> frames;
  uint16_t localBytes = 0;
  void FillLocals(Engine& en) {
    auto at = static_cast<uint16_t>(en.control.Top() - localBytes);
    pc::Memory& mem = m.Mem();
    for (const Frame& f : frames) {
      pc::FarPtr p = en.control.At(at);
      uint16_t valueBytes = 0;
      switch (f.marker) {
        case marker::kVar32: mem.Write32(p, f.value); valueBytes = 4; break;
        case marker::kVar16: mem.Write16(p, static_cast<uint16_t>(f.value)); valueBytes = 2; break;
        case marker::kVarByte: mem.Write16(p, static_cast<uint16_t>(f.value & 0xFF)); valueBytes = 2; break;
        case marker::kLocalString: mem.WriteFar(p, f.target); break;
        default: break;
      }
      if (f.marker != marker::kLocalString) mem.WriteFar(p + valueBytes, f.target);
      at = static_cast<uint16_t>(at + zel::engine::FrameBytes(f.marker));
      en.control.SetWord(static_cast<uint16_t>(at - 2), static_cast<uint16_t>(f.marker));
    }
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
  pc::FarPtr code, vars;
  uint16_t cursor = 0x10;
  int count = 0;
  int answer = 1;
  int asked = 0;
  std::string got;
};

// RETURN from inside two loops pops both LoopFrames and every local, writes each
// VAR parameter back to the caller's variable and frees the local string.
TEST_F(Fixture, ReturnLeavesLoopsAndWritesVarParametersBack) {
  pc::Memory& mem = m.Mem();
  pc::FarPtr var32 = vars, var16 = vars + 8, varByte = vars + 12;
  mem.Write32(var32, 1);
  mem.Write16(var16, 2);
  mem.Write8(varByte, 3);
  pc::FarPtr text = z.heap.TempString("local");  // a descriptor that owns an entry
  pc::FarPtr entry = mem.ReadFar(text);
  frames = {{marker::kVar32, 0x12345678, var32},
            {marker::kVar16, 0xBEEF, var16},
            {marker::kVarByte, 0x7F, varByte},
            {marker::kLocalString, 0, entry},
            {marker::kEmptySlot, 0, {}}};
  localBytes = 10 + 8 + 8 + 6 + 2;
  uint16_t proc = Procedure(0, localBytes);
  Emit({kStart, kSetup, 0, 0, 0, 0, kStart, kLoop, kStart, kLoop, kCount, kStart, kReturn});
  uint16_t main = Emit({kStart, kCall, proc, code.seg, 0, 0, kStart, kCount, kEnd});
  ASSERT_EQ(Run(main), 0);
  EXPECT_EQ(count, 2);  // once in the loops, once back in the caller
  EXPECT_EQ(z.engine.control.Top(), 0);
  EXPECT_EQ(mem.Read32(var32), 0x12345678u);
  EXPECT_EQ(mem.Read16(var16), 0xBEEF);
  EXPECT_EQ(mem.Read8(varByte), 0x7F);
  EXPECT_TRUE(mem.ReadFar(entry).IsNull());  // released: back-pointer 0:0
}

TEST_F(Fixture, ReturnWithoutReturnFrameRaises56AndStaysInTheStack) {
  uint16_t main = Emit({kStart, kLoop, kStart, kReturn, kEnd});
  EXPECT_EQ(Run(main), 56);
  EXPECT_EQ(z.engine.control.Top(), 0);
}

// A break request (int 1Bh) during a statement is seen at the next statement
// start: the alert's answer 1 stops with -128 and a ContPoint there, CONT then
// resumes; any other answer goes on. ON BREAK CONT and ON BREAK GOSUB ask nothing.
TEST_F(Fixture, BreakAtNextStatementStart) {
  enum Mode { kAsk, kCont, kGosub };
  struct Case {
    Mode mode;
    int answer;
    int stopError;
    int asked;
    int countAfterRun;
  };
  const Case cases[] = {
      {kAsk, 1, -128, 1, 1},
      {kAsk, 2, 0, 1, 3},
      {kCont, 1, 0, 0, 3},
      {kGosub, 1, 0, 0, 13},  // the procedure counts 10, then the statement runs
  };
  z.engine.InstallInterruptHandlers();
  uint16_t handler = Procedure(0, 0);
  Emit({kStart, kPushWord, 10, kCount, kCount, kCount, kCount, kCount, kCount, kCount, kCount, kCount, kCount, kReturn});
  z.engine.RegisterToken(7, [](Engine& en) {
    pc::Regs r;
    en.Z().m.Int(0x1B, r);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " answer " << c.answer);
    count = 0;
    asked = 0;
    answer = c.answer;
    cursor = 0x400;
    uint16_t main = cursor;
    if (c.mode == kCont) Emit({kStart, kOnBreakCont});
    if (c.mode == kGosub) Emit({kStart, kPushFar, handler, code.seg, kOnBreakGosub});
    Emit({kStart, 7, kCount});
    uint16_t second = Emit({kStart});
    Emit({kCount, kStart, kCount, kEnd});
    z.engine.ClearVariables();
    EXPECT_EQ(Run(main), c.stopError);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(count, c.countAfterRun);
    EXPECT_EQ(z.engine.EventFlags() & zel::engine::kBreakRequested, 0);
    if (c.stopError == -128) {
      EXPECT_EQ(z.engine.contPoint, At(static_cast<uint16_t>(second + 2)));
      EXPECT_EQ(Run(z.engine.contPoint.off, false), 0);
      EXPECT_EQ(count, 3);
    }
  }
  z.engine.RestoreInterruptHandlers();
}

TEST_F(Fixture, BreakChordAtTimerTickStops) {
  z.engine.InstallInterruptHandlers();
  m.Mem().Write8(0x417, 0x04 | 0x08 | 0x02);
  z.engine.RegisterToken(7, [](Engine& en) {
    pc::Regs r;
    en.Z().m.Int(0x1C, r);
  });
  uint16_t main = Emit({kStart, 7, kStart, kCount, kEnd});
  EXPECT_EQ(Run(main), -128);
  EXPECT_EQ(count, 0);
  m.Mem().Write8(0x417, 0);
  z.engine.RestoreInterruptHandlers();
}

// A Ctrl-Break typed while the program makes no service call waits in the
// machine; the next statement start delivers it (int 9, then int 1Bh) and
// stops there.
TEST_F(Fixture, CtrlBreakKeyReachesLoopWithoutServiceCalls) {
  z.engine.InstallInterruptHandlers();
  z.engine.RegisterToken(7, [](Engine& en) {
    pc::KeyEvent key;
    key.ctrlBreak = true;
    en.Z().m.PostKey(key);
  });
  answer = 1;
  uint16_t main = Emit({kStart, 7, kCount, kStart, kCount, kEnd});
  EXPECT_EQ(Run(main), -128);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(m.EventPending());
  z.engine.RestoreInterruptHandlers();
}

// A loop that makes no service call still sees virtual time pass: its
// statements count as work in batches, so the BIOS tick count moves.
TEST_F(Fixture, LoopWithoutServiceCallsSeesTicks) {
  static uint32_t ticksAtStart;
  ticksAtStart = m.Mem().Read32(0x46C);
  z.engine.RegisterToken(7, [](Engine& en) {
    const uint16_t back = en.FetchWord();
    ++current->count;
    if (en.Z().m.Mem().Read32(0x46C) == ticksAtStart) en.JumpToStatement(back);
  });
  const uint16_t main = cursor;
  Emit({kStart, 7, main, kEnd});
  ASSERT_EQ(Run(main), 0);
  EXPECT_EQ(m.Mem().Read32(0x46C), ticksAtStart + 1);
  // The first batch only takes the time; the second moves it past a tick.
  EXPECT_GT(count, static_cast<int>(Engine::kQuietBatch));
  EXPECT_LE(count, static_cast<int>(3 * Engine::kQuietBatch));
}

// Input a front end's thread marks pending (it only arms the machine) is
// fetched at the engine's next regular poll, within one poll interval.
TEST_F(Fixture, InputArmedFromElsewhereIsTakenWithinOnePollInterval) {
  struct BreakFrontEnd : pc::FrontEnd {
    bool post = false;
    void Service(pc::Machine& mm) override {
      if (!post) return;
      post = false;
      pc::KeyEvent key;
      key.ctrlBreak = true;
      mm.PostKey(key);
    }
    void OnIdle(pc::Machine&, pc::IdleKind) override {}
    void Finish(pc::Machine&) override {}
  };
  static BreakFrontEnd frontEnd;
  z.engine.InstallInterruptHandlers();
  m.SetFrontEnd(&frontEnd);
  z.engine.RegisterToken(7, [](Engine& en) {
    const uint16_t back = en.FetchWord();
    if (++current->count == 10) {
      frontEnd.post = true;
      en.Z().m.ArmPending();
    }
    en.JumpToStatement(back);
  });
  answer = 1;
  const uint16_t main = cursor;
  Emit({kStart, 7, main, kEnd});
  EXPECT_EQ(Run(main), -128);
  EXPECT_EQ(asked, 1);
  EXPECT_GT(count, 10);
  EXPECT_LE(count, 10 + Engine::kPollInterval + 1);
  m.SetFrontEnd(nullptr);
  z.engine.RestoreInterruptHandlers();
}

// An error in a procedure called from a TRY block continues at that block's
// CATCH part; the frames of both callees are popped and the outer one's VAR
// parameter given back.
TEST_F(Fixture, CatchTakesErrorOfCalledProcedure) {
  pc::FarPtr var = vars;
  m.Mem().Write32(var, 5);
  frames = {{marker::kVar32, 77, var}};
  localBytes = 10;
  uint16_t inner = Procedure(0, 0);
  Emit({kStart, kLoop, kPushWord, 33, kError});
  uint16_t callee = Procedure(0, 10);
  Emit({kStart, kSetup, 0, 0, 0, 0, kStart, kLoop, kCall, inner, code.seg, 0, 0, kStart, kCount});
  uint16_t proc = Procedure(0, 14);
  uint16_t tryAt = Emit({kStart, kTry, 0, static_cast<uint16_t>(-14)});
  Emit({kStart, kCall, callee, code.seg, 0, 0, kStart, kCount, kCount, kCount, kStart, kCatch});
  uint16_t catchPart = Emit({kStart, kCount, kStart, kReturn});
  m.Mem().Write16(At(static_cast<uint16_t>(tryAt + 4)), catchPart);
  uint16_t main = Emit({kStart, kCall, proc, code.seg, 0, 0, kStart, kCount, kEnd});
  ASSERT_EQ(Run(main), 0);
  EXPECT_EQ(count, 2);  // the CATCH part and the caller, nothing of the TRY part after the call
  EXPECT_EQ(z.engine.err, 33);
  EXPECT_EQ(m.Mem().Read32(var), 77u);
  EXPECT_EQ(z.engine.control.Top(), 0);
  EXPECT_EQ(z.engine.TryRegister(), zel::engine::try_frame::kNone);
  // A second error, now outside every TRY, goes to the editor.
  EXPECT_EQ(Run(Emit({kStart, kPushWord, 300, kError})), 44);  // the low byte of 300
}

// ON ERROR runs once and the program then stops with the error; a stop (-128)
// skips TRY and ON ERROR.
TEST_F(Fixture, OnErrorRunsOnceAndStopSkipsHandlers) {
  uint16_t handler = Procedure(0, 0);
  Emit({kStart, kCount, kStart, kReturn});
  uint16_t main = Emit({kStart, kPushFar, handler, code.seg, kOnErrorGosub, kStart, kPushWord, 5, kError, kEnd});
  EXPECT_EQ(Run(main), 5);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(z.engine.fatal);
  EXPECT_TRUE(z.engine.EventHandler(zel::engine::EventEntry::kError).IsNull());
  count = 0;
  uint16_t stop = Emit({kStart, kPushFar, handler, code.seg, kOnErrorGosub, kStart, kPushWord,
                        static_cast<uint16_t>(-128), kError, kEnd});
  EXPECT_EQ(Run(stop), -128);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(z.engine.contPoint, At(static_cast<uint16_t>(stop + 12)));
}

// Recursion without end: error 99 when control top + local area + 7D0h passes
// the machine stack pointer (16 KB block: 3FFEh), before the area is written.
TEST_F(Fixture, StackOverflowDepth) {
  struct Case {
    uint16_t local;
    int entries;
  };
  for (Case c : {Case{0, 2397}, Case{20, 553}}) {
    SCOPED_TRACE(c.local);
    count = 0;
    uint16_t proc = Procedure(0, c.local);
    Emit({kStart, kCount, kCall, proc, code.seg, 0, 0});
    EXPECT_EQ(Run(Emit({kStart, kCall, proc, code.seg, 0, 0, kEnd})), 99);
    EXPECT_EQ(count, c.entries);
    EXPECT_LE(z.engine.control.Top() + 0x7D0, z.engine.control.StackPointer());
  }
}

TEST_F(Fixture, OperandStackHolds300Entries) {
  for (int i = 0; i < 300; ++i) z.engine.ops.PushLong(i);
  EXPECT_EQ(z.engine.ops.Top(), 300);
  try {
    z.engine.ops.PushLong(300);
    ADD_FAILURE() << "no error";
  } catch (const zel::ErrorTrapJump& j) {
    EXPECT_EQ(j.error, 14);
  }
  EXPECT_EQ(z.engine.ops.PopLong(), 299);
}

TEST_F(Fixture, StackSize) {
  // STACKSIZE 100 takes 8000 bytes (500 paragraphs).
  EXPECT_EQ(Run(Emit({kStart, kPushWord, 100, kStackSize, kEnd})), 0);
  EXPECT_EQ(z.engine.StackParagraphs(), 500);
  EXPECT_EQ(z.engine.control.StackPointer(), 7998);
  // Inside a procedure: 56, and the stack stays as it was.
  uint16_t proc = Procedure(0, 0);
  Emit({kStart, kPushWord, 20000, kStackSize, kStart, kReturn});
  EXPECT_EQ(Run(Emit({kStart, kCall, proc, code.seg, 0, 0, kEnd})), 56);
  EXPECT_EQ(z.engine.StackParagraphs(), 500);
}

// TRON n traces every statement to channel n; 100 or more acts as TROFF.
TEST_F(Fixture, TraceToChannel) {
  std::vector<int16_t> channels;
  z.engine.traceOutput = [&](int16_t ch, const std::string&) { channels.push_back(ch); };
  uint16_t main = Emit({kStart, kPushWord, 5, kTronChannel, kStart, kCount, kStart, kPushWord, 100, kTronChannel,
                        kStart, kCount, kEnd});
  EXPECT_EQ(Run(main), 0);
  EXPECT_EQ(channels, (std::vector<int16_t>{5, 5}));
}

// ERR$ for every number of the table (the first row with a number wins), the
// banner row, and the pattern for numbers without a row.
TEST(ErrorTextTest, EveryRowAndThePattern) {
  struct Row {
    int16_t n;
    const char* text;
  };
  const Row rows[] = {
    {-1, "Function no wrong"},
    {-2, "File not found"},
    {-3, "Path not found"},
    {-7, "MDB destroyed -- crashing"},
    {-9, "Address wrong"},
    {-10, "Environment wrong"},
    {-11, "Format error"},
    {-12, "Access code error"},
    {-13, "Invalid data"},
    {-15, "Drive illegal"},
    {-16, "RMDIR error"},
    {-17, "No rename across drives"},
    {-18, "File table full"},
    {-4, "Too many open Files"},
    {-5, "No permission"},
    {-6, "File handle error"},
    {-8, "Out of memory"},
    {-19, "Argument error"},
    {-20, "Argument list too long"},
    {-21, "Exec format"},
    {-22, "Cross-device link"},
    {-33, "Math argument"},
    {-34, "Range Error"},
    {-35, "File exists"},
    {-99, "Share missing"},
    {-98, "Lock violation"},
    {-97, "Sharing buffer exceeded"},
    {1, "Divide by zero"},
    {2, "Overflow"},
    {3, "Range error"},
    {4, "Negative square root"},
    {5, "SINGLE{} overflow"},
    {7, "Redimension"},
    {8, "Array not one dimension"},
    {9, "Array index too big"},
    {10, "Dim too big"},
    {11, "Number of dimensions wrong"},
    {14, "Expression too complex"},
    {13, "String too long"},
    {15, "EMS full"},
    {16, "EPopReDim"},
    {17, "EMSInitFail"},
    {18, "EPushNotDim"},
    {19, "EMSAccFail"},
    {20, "Array too small"},
    {21, "Wrong File#"},
    {22, "File already opened"},
    {23, "Open mode illegal"},
    {24, "File not opened"},
    {25, "EMSempty"},
    {26, "EMSTypeMismatch"},
    {27, "EMSMemBlk2Large"},
    {28, "EMSMemBlk2Small"},
    {29, "Polygon too complex"},
    {30, "Array Type Error"},
    {31, "Type redefinition"},
    {32, "Type undefined"},
    {33, "Type mismatch"},
    {34, "Element redefinition"},
    {35, "Array too big"},
    {36, "FMSAccFail"},
    {37, "EMSCfgAccFail"},
    {38, "EMSNameNotFound"},
    {39, "EMSMemBlk0"},
    {40, "Procedure undefined"},
    {41, "Parameter mismatch"},
    {42, "Too many parameters"},
    {43, "Missing parameter"},
    {44, "MatrixErr"},
    {45, "Bound error"},
    {46, "Out of DATA"},
    {47, "Data not numeric"},
    {48, "Wrong window no"},
    {49, "Window not open"},
    {50, "WinNotTopped"},
    {52, "Matrix not square"},
    {53, "Matrix product undefined"},
    {56, "Not in proc or for"},
    {57, "LPT error"},
    {58, "COM error"},
    {59, "Illegal drive no"},
    {60, "PUT string error"},
    {61, "Screen error"},
    {62, "End of file"},
    {76, "Inverse undefined"},
    {79, "OLD Feature: use TRY/CATCH"},
    {88, "BSAVE/BLOAD Error"},
    {89, "GOTO error"},
    {90, "Random I/O-Error"},
    {99, "Stack Overflow"},
    {122, "Proc/Func too big"},
    {123, "FUNCTION undefined"},
    {124, "ENDFUNC executed"},
    {125, "Math Err 2"},
    {126, "Load Error"},
    {127, "Divide by Zero|Math Err 1"},
    {-128, "Stopped"},
      {51, "Error  051"},   {-200, "Error -200"}, {1000, "Error  999"}, {32000, "Error  999"},
      {0, "Error  000"},    {-50, "Error -050"},  {6, "Error  006"},    {-32768, "Error -999"},
  };
  for (const Row& r : rows) EXPECT_EQ(zel::engine::ErrorText(r.n), r.text) << r.n;
  std::string banner = zel::engine::ErrorText(100);
  EXPECT_EQ(banner.rfind("RIR-EROVA PC 4.55 E", 0), 0u);
  EXPECT_NE(banner.find('|'), std::string::npos);
}

// ERR$ as a running function makes a temporary string.
TEST_F(Fixture, ErrTextFunctionPushesTemporary) {
  z.engine.RegisterToken(7, [](Engine& en) {
    pc::FarPtr d = en.ops.PopFar();
    current->got = en.Z().m.Mem().ReadString(en.Z().heap.Chars(d), 17);
  });
  EXPECT_EQ(Run(Emit({kStart, kPushWord, 5, kErrText, 7, kEnd})), 0);
  EXPECT_EQ(got, "SINGLE{} overflow");
}

}  // namespace
