// Run-time errors of compiled programs: the error line and exit code, protected
// blocks with their unwinding of local string frames, the frame limit, hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "tests/runtime/fake_dos.h"

namespace {

using pc::FarPtr;
using runtime::LinkConstants;
using runtime::Runtime;

pc::MachineConfig Config() {
  pc::MachineConfig c;
  c.virtualTime = true;
  return c;
}

constexpr runtime::ModuleRoutine kInit[] = {runtime::StringHeapInit};

LinkConstants Link(uint16_t localFrameBytes = 300) {
  LinkConstants l;
  l.stringVariables = 2;
  l.localFrameBytes = localFrameBytes;
  l.initList = kInit;
  return l;
}

struct ErrorsTest : ::testing::Test {
  pc::Machine m{Config()};
  rttest::FakeDos dos{m};
};

// --- the error line -------------------------------------------------------------

TEST(RunTimeErrorLine, SignDigitsAndExitCode) {
  struct {
    int8_t n;
    std::string text;
    int code;
  } const cases[] = {
      {47, " 047", 47}, {-8, "-008", 248}, {-128, "-128", 128},
      {1, " 001", 1},   {127, " 127", 127}, {-99, "-099", 157}, {0, " 000", 0},
  };
  for (const auto& c : cases) {
    pc::Machine m(Config());
    rttest::FakeDos dos(m);
    static std::string* out;
    out = &dos.out;
    static constexpr runtime::ModuleRoutine kExit[] = {[](Runtime&) { *out += "|exit list"; }};
    LinkConstants l = Link();
    l.exitList = kExit;
    dos.biosRow = 7;
    const pc::FarPtr vector0 = m.GetVector(0);
    const int code = dos.Run(l, rttest::Body([&](Runtime& rt) {
      rt.cursor.row = 9;
      rt.cursor.column = 3;
      rt.RuntimeError(c.n);
    }));
    EXPECT_EQ(code, c.code) << int(c.n);
    // No CR LF around the line; the exit list runs after it.
    EXPECT_EQ(dos.out, "RIR-EROVA Runtime Error " + c.text + "|exit list") << int(c.n);
    EXPECT_EQ(dos.biosRow, 9);
    EXPECT_EQ(dos.biosColumn, 3);
    EXPECT_EQ(m.GetVector(0), vector0) << "vectors restored";
  }
}

TEST_F(ErrorsTest, StopByBreakSkipsProtectedBlocks) {
  bool caught = false;
  const int code = dos.Run(Link(), rttest::Body([&](Runtime& rt) {
    rt.EnterProtectedBlock([&] { rt.RuntimeError(-128); }, [&] { caught = true; });
  }));
  EXPECT_FALSE(caught);
  EXPECT_EQ(code, 128);
  EXPECT_EQ(dos.out, "RIR-EROVA Runtime Error -128");
}

TEST_F(ErrorsTest, HooksRunInTheirPlaces) {
  std::vector<std::string> trace;
  Runtime* seen = nullptr;
  const int code = dos.Run(Link(), rttest::Body([&](Runtime& rt) {
    seen = &rt;
    rt.hooks.onError = [&](Runtime& r) { trace.push_back("error, ERR was " + std::to_string(r.Err())); };
    rt.hooks.onResume = [&](Runtime& r) {
      trace.push_back("resume, frames " + std::string(r.LocalFrameTop() < r.layout().localTop ? "held" : "gone"));
    };
    rt.hooks.beforeReport = [&](Runtime&) { trace.push_back("report, output '" + dos.out + "'"); };
    rt.EnterProtectedBlock([&] { rt.EnterLocalFrame(1, [&] { rt.RuntimeError(5); }); },
                           [&] { trace.push_back("catch"); });
    rt.RuntimeError(6);
  }));
  EXPECT_EQ(code, 6);
  EXPECT_EQ(seen != nullptr, true);
  const std::vector<std::string> expected = {"error, ERR was 0", "resume, frames held", "catch",
                                             "error, ERR was 5", "report, output ''"};
  EXPECT_EQ(trace, expected);
}

// --- protected blocks and local frames --------------------------------------------

// A procedure with a string value parameter (slot 0) and a LOCAL string (slot 1)
// that calls itself `depth` more times; the innermost call raises `error`.
int32_t Nest(Runtime& rt, FarPtr parameter, int depth, int8_t error, std::vector<FarPtr>& entries) {
  return rt.EnterLocalFrame(2, [&]() -> int32_t {
    rt.CopyStringParameter(0, parameter);
    runtime::AssignLocalString(rt, 1, runtime::TempFromCodeLiteral(rt, "level" + std::to_string(depth)));
    entries.push_back(rt.mem().ReadFar(rt.LocalSlot(0)));
    entries.push_back(rt.mem().ReadFar(rt.LocalSlot(1)));
    if (depth == 0) rt.RuntimeError(error);
    return Nest(rt, rt.LocalSlot(1), depth - 1, error, entries);
  });
}

TEST_F(ErrorsTest, ErrorUnwindsNestedLocalFramesToTheSavedTop) {
  std::vector<FarPtr> entries;
  dos.Run(Link(), rttest::Body([&](Runtime& rt) {
    runtime::AssignStringSlot(rt, rt.StringVariable(0), runtime::TempFromCodeLiteral(rt, "global"));
    // An outer procedure's frame stays; the protected procedure's callees' go.
    rt.EnterLocalFrame(1, [&] {
      runtime::AssignLocalString(rt, 0, runtime::TempFromCodeLiteral(rt, "outer"));
      const FarPtr outerEntry = rt.mem().ReadFar(rt.LocalSlot(0));
      const uint16_t top = rt.LocalFrameTop();
      const uint16_t sp = rt.StackPointer();
      const int32_t r = rt.EnterProtectedBlock(
          [&]() -> int32_t { return Nest(rt, rt.StringVariable(0), 2, 47, entries); },
          [&]() -> int32_t {
            EXPECT_EQ(rt.Err(), 47);
            EXPECT_EQ(rt.LocalFrameTop(), top);
            // The catch part runs with the stack the body had at its start.
            EXPECT_EQ(rt.StackPointer(), sp - runtime::kProtectedFrameBytes);
            return -1;
          });
      EXPECT_EQ(r, -1);
      EXPECT_EQ(rt.StackPointer(), sp);
      EXPECT_EQ(rt.InnermostProtectedFrame(), 0);
      ASSERT_EQ(entries.size(), 6u);  // three frames, two slots each
      for (const FarPtr e : entries) EXPECT_EQ(rt.mem().Read32(e), 0u) << "entry freed";
      // The outer frame's string and the global one are still owned.
      EXPECT_EQ(rt.mem().ReadFar(outerEntry), rt.LocalSlot(0));
      EXPECT_EQ(runtime::StringText(rt, rt.LocalSlot(0)), "outer");
      EXPECT_EQ(runtime::StringText(rt, rt.StringVariable(0)), "global");
    });
    EXPECT_EQ(rt.LocalFrameTop(), rt.layout().localTop);
  }));
}

TEST_F(ErrorsTest, NormalReturnPopsTheFrameAndFreesItsStrings) {
  dos.Run(Link(), rttest::Body([&](Runtime& rt) {
    FarPtr entry;
    const int32_t r = rt.EnterLocalFrame(3, [&]() -> int32_t {
      EXPECT_EQ(rt.LocalFrameTop(), rt.layout().localTop - 18);
      EXPECT_EQ(rt.mem().Read16(rt.Data(uint16_t(rt.LocalFrameTop() + 4))), 3);
      for (uint16_t k = 0; k < 3; ++k) EXPECT_EQ(rt.mem().ReadFar(rt.LocalSlot(k)), rt.EmptyStringEntry());
      runtime::AssignLocalString(rt, 2, runtime::TempFromCodeLiteral(rt, "abc"));
      entry = rt.mem().ReadFar(rt.LocalSlot(2));
      EXPECT_EQ(rt.mem().ReadFar(entry), rt.LocalSlot(2));
      return 42;
    });
    EXPECT_EQ(r, 42);
    EXPECT_EQ(rt.LocalFrameTop(), rt.layout().localTop);
    EXPECT_EQ(rt.mem().Read32(entry), 0u);
  }));
}

TEST_F(ErrorsTest, LocalFrameLimitRaises14AndLeavesTheTop) {
  // Frames take 4n + 6 bytes of the 300-byte area.
  struct {
    std::vector<uint16_t> frames;  // slot counts pushed in turn
    size_t failsAt;                // index of the frame that raises 14, or size()
  } const cases[] = {
      {{73}, 1},         // 298 bytes fit
      {{74}, 0},         // 302 do not
      {{73, 0}, 1},      // 2 bytes left, a frame of 6 does not fit
      {{36, 36}, 2},     // 150 + 150 = 300 exactly
      {{36, 36, 0}, 2},  // nothing left
      {{0xFFFF}, 0},     // a count whose size wraps 16 bits
  };
  for (const auto& c : cases) {
    pc::Machine mm(Config());
    rttest::FakeDos d(mm);
    int32_t pushed = 0;
    uint16_t topAtError = 0, topBefore = 0;
    int err = 0;
    d.Run(Link(300), rttest::Body([&](Runtime& rt) {
      rt.hooks.onError = [&](Runtime& r) { topAtError = r.LocalFrameTop(); };
      rt.EnterProtectedBlock(
          [&] {
            std::function<void(size_t)> push = [&](size_t i) {
              if (i == c.frames.size()) return;
              topBefore = rt.LocalFrameTop();
              rt.EnterLocalFrame(c.frames[i], [&] {
                ++pushed;
                push(i + 1);
              });
            };
            push(0);
          },
          [&] { err = rt.Err(); });
      EXPECT_EQ(rt.LocalFrameTop(), rt.layout().localTop);
    }));
    EXPECT_EQ(pushed, static_cast<int32_t>(c.failsAt)) << c.frames[0];
    if (c.failsAt < c.frames.size()) {
      EXPECT_EQ(err, 14);
      EXPECT_EQ(topAtError, topBefore) << "top unchanged by the refused frame";
    } else {
      EXPECT_EQ(err, 0);
    }
  }
}

TEST_F(ErrorsTest, TopOnlyFrameStackRefusesEveryFrame) {
  const int code = dos.Run(Link(0), rttest::Body([&](Runtime& rt) { rt.EnterLocalFrame(0, [] {}); }));
  EXPECT_EQ(code, 14);
}

TEST_F(ErrorsTest, NestedProtectedBlocks) {
  std::vector<std::string> trace;
  dos.Run(Link(), rttest::Body([&](Runtime& rt) {
    rt.EnterProtectedBlock(
        [&] {
          const uint16_t outer = rt.InnermostProtectedFrame();
          EXPECT_NE(outer, 0);
          rt.EnterProtectedBlock(
              [&] {
                EXPECT_EQ(rt.InnermostProtectedFrame(), outer - runtime::kProtectedFrameBytes);
                rt.RuntimeError(8);
              },
              [&] { trace.push_back("inner " + std::to_string(rt.Err())); });
          EXPECT_EQ(rt.InnermostProtectedFrame(), outer) << "enclosing frame innermost again";
          // An error of a catch part goes to the enclosing block.
          rt.EnterProtectedBlock([&] { rt.RuntimeError(24); }, [&] {
            trace.push_back("second inner " + std::to_string(rt.Err()));
            rt.RuntimeError(22);
          });
          trace.push_back("not reached");
        },
        [&] { trace.push_back("outer " + std::to_string(rt.Err())); });
    EXPECT_EQ(rt.InnermostProtectedFrame(), 0);
    EXPECT_EQ(rt.StackPointer(), 0x3FFC);
  }));
  const std::vector<std::string> expected = {"inner 8", "second inner 24", "outer 22"};
  EXPECT_EQ(trace, expected);
}

TEST_F(ErrorsTest, DivideErrorInterruptRaisesOne) {
  struct {
    int32_t a, b;
  } const cases[] = {{7, 0}, {0, 0}, {INT32_MIN, -1}};
  for (const auto& c : cases) {
    int err = 0;
    pc::Machine mm(Config());
    rttest::FakeDos d(mm);
    d.Run(Link(), rttest::Body([&](Runtime& rt) {
      EXPECT_EQ(rt.IntegerDivide(-7, 2), -3);
      EXPECT_EQ(rt.IntegerRemainder(-7, 2), -1);
      rt.EnterProtectedBlock([&] { rt.IntegerDivide(c.a, c.b); }, [&] { err = rt.Err(); });
    }));
    EXPECT_EQ(err, 1) << c.a << "/" << c.b;
  }
}

TEST_F(ErrorsTest, ErrorInExitListAfterEndCannotResumeACatchPart) {
  static int firstRuns, secondRuns;
  static constexpr runtime::ModuleRoutine kExit[] = {
      [](Runtime& rt) {
        ++firstRuns;
        rt.RuntimeError(57);  // a printer error while flushing
      },
      [](Runtime&) { ++secondRuns; }};
  LinkConstants l = Link();
  l.exitList = kExit;
  firstRuns = secondRuns = 0;
  bool caught = false;
  const pc::FarPtr vector24 = m.GetVector(0x24);
  const int code = dos.Run(l, rttest::Body([&](Runtime& rt) {
    rt.EnterProtectedBlock([&] { rt.EndProgram(0); }, [&] { caught = true; });
  }));
  EXPECT_FALSE(caught);
  EXPECT_EQ(code, 57);
  EXPECT_EQ(dos.out, "RIR-EROVA Runtime Error  057");
  EXPECT_EQ(firstRuns, 1);
  EXPECT_EQ(secondRuns, 1) << "the rest of the exit list still runs, once";
  EXPECT_EQ(m.GetVector(0x24), vector24);
}

TEST_F(ErrorsTest, ErrSignExtendsTheNumber) {
  int16_t err = 0;
  dos.Run(Link(), rttest::Body([&](Runtime& rt) {
    rt.EnterProtectedBlock([&] { rt.RuntimeError(static_cast<int8_t>(0xF4)); }, [&] { err = rt.Err(); });
  }));
  EXPECT_EQ(err, -12);
}

}  // namespace
