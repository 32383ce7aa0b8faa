// The one-step appends (v$ = v$ + literal, + CHR$(...), + w$, on a global or
// a LOCAL) leave the heap byte for byte as the word-by-word code does: the
// same statement followed by + LEFT$(w$,0) (an empty temporary) makes the
// same entries without the one-step forms. Garbage between the strings makes
// the compactions move them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/checked_run.h"

namespace {

struct HeapImage {
  std::vector<std::string> blocks;  // each block's bytes up to its used size
  std::vector<uint32_t> descriptors;
  uint32_t top = 0;
  std::string text;
};

// One run in a machine of its own, so that both runs lay out their variable
// areas alike.
class Machine : public zeltest::CheckedRun {
 public:
  void TestBody() override {}
  HeapImage RunAndTake(const std::vector<std::string>& lines) {
    EXPECT_EQ(RunProgram(lines), 0);
    HeapImage h;
    const auto& heap = z.heap;
    for (unsigned s = 0; s <= heap.LastSlot(); ++s) {
      const uint16_t used = s == heap.LastSlot() ? heap.Top().off : heap.Slots()[s].used;
      std::string bytes(used, '\0');
      m.Mem().ReadBlock(pc::FarPtr(heap.Slots()[s].segment, 0), bytes.data(), used);
      h.blocks.push_back(bytes);
    }
    for (const char* n : {"v$", "w$", "g$"}) h.descriptors.push_back(m.Mem().Read32(v.Var(5, n)));
    h.top = heap.Top().off;
    h.text = v.Str("v$");
    return h;
  }
};

// The loop on the global v$, or on a LOCAL l$ of a procedure (the append's
// v$ read as l$) whose text v$ takes at the end.
std::vector<std::string> Program(std::string append, bool local) {
  if (!local) {
    return {"w$=\"wx\"",
            "v$=\"v\"",
            "FOR i%=1 TO 4000",
            "  g$=SPACE$(i% MOD 7)",
            "  " + append,
            "  IF LEN(v$)>9000 THEN v$=LEFT$(v$,3)",
            "NEXT i%"};
  }
  for (size_t at; (at = append.find("v$")) != std::string::npos;) append.replace(at, 2, "l$");
  return {"w$=\"wx\"",
          "@p",
          "PROCEDURE p",
          "  LOCAL l$,i%",
          "  l$=\"v\"",
          "  FOR i%=1 TO 4000",
          "    g$=SPACE$(i% MOD 7)",
          "    " + append,
          "    IF LEN(l$)>9000 THEN l$=LEFT$(l$,3)",
          "  NEXT i%",
          "  v$=l$",
          "RETURN"};
}

TEST(AppendDifferential, OneStepAppendsMatchTheWordByWordCode) {
  const char* appends[] = {"v$=v$+\"abc\"", "v$=v$+CHR$(65+(i% MOD 26))", "v$=v$+w$", "v$=w$+v$"};
  for (bool local : {false, true}) {
  for (bool opt : {false, true}) {
    for (const char* a : appends) {
      SCOPED_TRACE(std::string(a) + (opt ? " optimised" : "") + (local ? " local" : ""));
      Machine one, two;
      one.optimise = two.optimise = opt;
      const HeapImage fast = one.RunAndTake(Program(a, local));
      const HeapImage plain = two.RunAndTake(Program(std::string(a) + "+LEFT$(w$,0)", local));
      EXPECT_EQ(fast.text, plain.text);
      EXPECT_EQ(fast.top, plain.top);
      EXPECT_EQ(fast.descriptors, plain.descriptors);
      ASSERT_EQ(fast.blocks.size(), plain.blocks.size());
      for (size_t b = 0; b < fast.blocks.size(); ++b) {
        const std::string& x = fast.blocks[b];
        const std::string& y = plain.blocks[b];
        size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
        EXPECT_EQ(at, x.size()) << "block " << b << " of " << x.size() << " bytes differs at " << at;
        if (at < x.size()) {
          for (size_t k = at - at % 16; k < at + 32 && k < x.size(); ++k) printf("%02x/%02x ", (uint8_t)x[k], (uint8_t)y[k]);
          printf("\n");
        }
      }
    }
  }
  }
}

}  // namespace
