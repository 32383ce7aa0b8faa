// The string core the local frames use: entry format, hand-over of
// temporaries, copies, limits and the missing first block.
#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "tests/runtime/fake_dos.h"

namespace {

using pc::FarPtr;
using runtime::LinkConstants;
using runtime::Runtime;

// Checks the string core by reading its slots and entries directly from machine memory while a
// program runs under FakeDos. A slot holds a far pointer to an entry, and the entry's back-pointer
// names the slot that owns it, so the tests follow both directions after each assignment. Errors
// are observed either in a protected block or as the exit code of the run.
pc::MachineConfig Config() {
  pc::MachineConfig c;
  c.virtualTime = true;
  return c;
}

// Runs before the program and supplies the heap block that strings with characters need; the last
// test shows the error without it.
constexpr runtime::ModuleRoutine kInit[] = {runtime::StringHeapInit};

LinkConstants Link() {
  LinkConstants l;
  l.stringVariables = 2;
  l.initList = kInit;
  return l;
}

struct StringsTest : ::testing::Test {
  pc::Machine m{Config()};
  rttest::FakeDos dos{m};
  LinkConstants link = Link();
};

TEST_F(StringsTest, TemporaryIsHandedOverWithoutCopy) {
  dos.Run(link, rttest::Body([&](Runtime& rt) {
    const FarPtr a = rt.StringVariable(0);
    const FarPtr temp = runtime::TempFromCodeLiteral(rt, "hello");
    const FarPtr entry = rt.mem().ReadFar(temp);
    // Entry: back-pointer to the slot, length, characters, one pad byte.
    EXPECT_EQ(rt.mem().ReadFar(entry), temp);
    EXPECT_EQ(rt.mem().Read16(entry + 4), 5);
    EXPECT_EQ(rt.mem().ReadString(entry + 6, 5), "hello");
    runtime::AssignStringSlot(rt, a, temp);
    EXPECT_EQ(rt.mem().ReadFar(a), entry) << "same entry, no copy";
    EXPECT_EQ(rt.mem().ReadFar(entry), a) << "back-pointer names the variable";
    EXPECT_EQ(rt.mem().Read32(temp), 0u) << "temporary slot free";
    // The next temporary follows after 5 + 7 rounded to even = 12 bytes.
    const FarPtr next = runtime::TempFromCodeLiteral(rt, "x");
    EXPECT_EQ(rt.mem().ReadFar(next).off, entry.off + 12);
  }));
}

TEST_F(StringsTest, VariableToVariableCopiesAndSelfAssignmentDoesNothing) {
  dos.Run(link, rttest::Body([&](Runtime& rt) {
    const FarPtr a = rt.StringVariable(0), b = rt.StringVariable(1);
    runtime::AssignStringSlot(rt, a, runtime::TempFromCodeLiteral(rt, "abc"));
    const FarPtr entryA = rt.mem().ReadFar(a);
    runtime::AssignStringSlot(rt, a, a);
    EXPECT_EQ(rt.mem().ReadFar(a), entryA);
    runtime::AssignStringSlot(rt, b, a);
    EXPECT_NE(rt.mem().ReadFar(b), entryA);
    EXPECT_EQ(runtime::StringText(rt, b), "abc");
    EXPECT_EQ(rt.mem().ReadFar(rt.mem().ReadFar(b)), b);
    // Same length: the entry is kept and overwritten in place.
    const FarPtr entryB = rt.mem().ReadFar(b);
    runtime::AssignStringSlot(rt, b, runtime::TempFromCodeLiteral(rt, "xyz"));
    // Variable to variable copies the characters, and as "abc" and "xyz" are both 3 long, a's
    // entry is reused. The temporary assigned to b just before behaved differently: its entry
    // replaced b's although the lengths matched.
    runtime::AssignStringSlot(rt, a, b);
    EXPECT_EQ(rt.mem().ReadFar(a), entryA);
    EXPECT_EQ(runtime::StringText(rt, a), "xyz");
    EXPECT_NE(rt.mem().ReadFar(b), entryB) << "the temporary's entry replaced b's";
    // A zero back-pointer marks an entry that no slot owns.
    EXPECT_EQ(rt.mem().Read32(entryB), 0u) << "b's old entry freed";
    // The empty string frees the entry and points at the empty entry.
    runtime::AssignStringSlot(rt, a, runtime::EmptyTemp(rt));
    EXPECT_EQ(rt.mem().ReadFar(a), rt.EmptyStringEntry());
    EXPECT_EQ(rt.mem().Read32(entryA), 0u);
    EXPECT_EQ(runtime::StringLength(rt, a), 0);
  }));
}

TEST_F(StringsTest, LengthLimitAndTemporaryCountRaise14) {
  struct {
    int step;  // 0: 32761 characters, 1: 32760 characters, 2: 101 temporaries
    int err;
  } const cases[] = {{0, 14}, {1, 0}, {2, 14}};
  for (const auto& c : cases) {
    pc::Machine mm(Config());
    rttest::FakeDos d(mm);
    int err = 0;
    // The second lambda runs only when the first raises an error, so err stays 0 for the row that
    // must succeed.
    d.Run(link, rttest::Body([&](Runtime& rt) {
      rt.EnterProtectedBlock(
          [&] {
            if (c.step == 0) runtime::TempStringAlloc(rt, 32761);
            if (c.step == 1) {
              // 32760 is the longest string allowed; one character more raises error 14.
              EXPECT_EQ(runtime::StringLength(rt, runtime::TempStringAlloc(rt, 32760)), 32760);
            }
            // 0 to 100 makes 101 temporaries, none of them released, and the last one exceeds the
            // limit of 100.
            if (c.step == 2)
              for (int i = 0; i <= 100; ++i) runtime::EmptyTemp(rt);
          },
          [&] { err = rt.Err(); });
    }));
    EXPECT_EQ(err, c.err) << c.step;
  }
}

TEST_F(StringsTest, NoStringWithoutAHeapBlock) {
  LinkConstants noHeap;  // StringHeapInit not linked
  noHeap.stringVariables = 1;
  const int code = dos.Run(noHeap, rttest::Body([&](Runtime& rt) {
    runtime::EmptyTemp(rt);  // the empty string needs no block
    // The first string with a character needs a heap block. Error 8 is raised outside a protected
    // block, so it ends the program and becomes the exit code.
    runtime::TempFromCodeLiteral(rt, "a");
  }));
  EXPECT_EQ(code, 8);
}

}  // namespace
