// The program store against a plain list of lines: random edit scripts with
// refused allocations, the block invariants after every step, and the limits.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using zel::store::StoredLine;

struct ModelLine {
  std::vector<uint8_t> text;
  std::vector<uint16_t> code;
  uint8_t kind = 1;
  bool header = false;
};

ModelLine FromStored(const StoredLine& s) { return ModelLine{s.text, s.code, s.kind, s.blockHeader}; }

class StoreTest : public ::testing::Test {
 public:
  StoreTest() : m(zeltest::TestConfig()), fake(m), z(m) { z.life.RunTimeStartUp(); }

  zel::store::ProgramStore& ps() { return z.store; }

  // Runs an operation; a refusal must come as -8 or 122 and change nothing.
  template <typename Op>
  bool Try(Op op, std::vector<ModelLine>& model, const std::vector<ModelLine>& after) {
    std::vector<uint16_t> allocations;
    for (unsigned b = 0; b <= ps().LastBlockIndex(); ++b) allocations.push_back(ps().Entry(b).alloc);
    try {
      op();
    } catch (const zel::ErrorTrapJump& e) {
      EXPECT_TRUE(e.error == -8 || e.error == 122) << e.error;
      Check(model);
      // The blocks keep their allocations too (the status line shows them).
      for (unsigned b = 0; b <= ps().LastBlockIndex() && b < allocations.size(); ++b) {
        if (b > 0 || !ps().Entry(0).block.IsNull()) {
          EXPECT_EQ(ps().Entry(b).alloc, allocations[b]) << "block " << b;
        }
      }
      return false;
    }
    model = after;
    Check(model);
    return true;
  }

  void InsertAt(uint16_t p, const StoredLine& line) {
    ps().LocateLine(p);
    if (p >= ps().LineCount()) {
      ps().InsertLine(line);
    } else {
      ps().InsertEmptyLine();
      ps().LocateLine(p);
      ps().ReplaceLine(line);
    }
  }

  // Every invariant of the store, and its lines equal to the model.
  void Check(const std::vector<ModelLine>& model) {
    const auto& s = ps();
    ASSERT_EQ(s.LineCount(), model.size());
    // The blocks the model implies: block 0 up to the first header, then one
    // block per header.
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < model.size(); ++i)
      if (model[i].header) starts.push_back(i);
    ASSERT_EQ(s.LastBlockIndex() + 1, starts.size());
    starts.push_back(model.size());
    for (unsigned b = 0; b <= s.LastBlockIndex(); ++b) {
      const zel::store::BlockEntry& e = s.Entry(b);
      size_t first = starts[b], count = starts[b + 1] - starts[b];
      ASSERT_EQ(e.lines, count) << "block " << b;
      if (b > 0) {
        ASSERT_FALSE(e.block.IsNull()) << "block " << b << " has no memory";
      }
      if (e.block.IsNull()) continue;
      uint32_t lines = e.lines, text = s.TextSize(b), code = s.CodeSize(b);
      uint32_t textStart = 16 + 6 * lines, codeStart = textStart + text;
      EXPECT_EQ(e.AllocBytes() % 32, 0u);
      EXPECT_LE(e.AllocBytes(), 0xFE00u);
      EXPECT_GE(e.AllocBytes(), codeStart + code + 2);
      EXPECT_GE(zel::engine::FarBlockParagraphs(m, e.block) * 16u, e.AllocBytes());
      ASSERT_EQ(s.EntryTextOffset(b, 0), textStart);
      ASSERT_EQ(s.EntryCodeOffset(b, 0), codeStart);
      for (unsigned end : {lines, lines + 1}) {
        ASSERT_EQ(s.EntryTextOffset(b, end), codeStart);
        ASSERT_EQ(s.EntryCodeOffset(b, end), codeStart + code);
      }
      for (unsigned j = 0; j < lines; ++j) {
        const ModelLine& want = model[first + j];
        ASSERT_LE(s.EntryTextOffset(b, j), s.EntryTextOffset(b, j + 1));
        ASSERT_LE(s.EntryCodeOffset(b, j), s.EntryCodeOffset(b, j + 1));
        std::vector<uint8_t> text2 = want.text;
        if (text2.size() % 2) text2.push_back(0);
        EXPECT_EQ(s.LineTextBytes(b, j), text2) << "line " << first + j;
        std::vector<uint16_t> code2;
        if (!want.code.empty()) {
          code2.push_back(zel::engine::kStatementStartToken);
          code2.insert(code2.end(), want.code.begin(), want.code.end());
        }
        EXPECT_EQ(s.LineCodeWords(b, j), code2) << "line " << first + j;
        EXPECT_EQ(s.EntryKind(b, j), want.kind);
        // Only the first line of a procedure block is a header.
        EXPECT_EQ(want.header, b > 0 && j == 0) << "line " << first + j;
      }
    }
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
};

StoredLine RandomLine(std::mt19937& rng, bool allowHeader) {
  StoredLine l;
  std::uniform_int_distribution<int> pct(0, 99);
  size_t textLen = pct(rng) < 5 ? 800 + rng() % 400 : rng() % 40;
  for (size_t i = 0; i < textLen; ++i) l.text.push_back(static_cast<uint8_t>(1 + rng() % 255));
  size_t codeLen = pct(rng) < 30 ? 0 : rng() % 12;
  for (size_t i = 0; i < codeLen; ++i) l.code.push_back(static_cast<uint16_t>(rng()));
  l.kind = static_cast<uint8_t>(1 + rng() % 4);
  l.blockHeader = allowHeader && pct(rng) < 15;
  return l;
}

TEST_F(StoreTest, RandomEditScriptsMatchAListOfLines) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    ps().ClearProgramStore();
    std::vector<ModelLine> model;
    Check(model);
    int refused = 0;
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
      // Now and then DOS refuses memory after a few more allocations.
      fake.allocationsLeft = rng() % 10 == 0 ? int(rng() % 3) : -1;
      auto n = static_cast<uint16_t>(model.size());
      int op = int(rng() % 10);
      std::vector<ModelLine> after = model;
      bool ok = true;
      if (op < 4 || n == 0) {
        auto p = static_cast<uint16_t>(rng() % (n + 1));
        StoredLine line = RandomLine(rng, true);
        if (p == n) {
          after.insert(after.begin() + p, FromStored(line));
          ok = Try([&] { InsertAt(p, line); }, model, after);
        } else {
          // Two steps, each its own change: the empty line, then its text.
          after.insert(after.begin() + p, ModelLine{});
          if (Try([&] { ps().LocateLine(p); ps().InsertEmptyLine(); }, model, after)) {
            after[p] = FromStored(line);
            ok = Try([&] { ps().LocateLine(p); ps().ReplaceLine(line); }, model, after);
          } else {
            ok = false;
          }
        }
      } else if (op < 7) {
        auto p = static_cast<uint16_t>(rng() % n);
        StoredLine line = RandomLine(rng, true);
        after[p] = FromStored(line);
        ok = Try([&] { ps().LocateLine(p); ps().ReplaceLine(line); }, model, after);
      } else if (op < 9) {
        auto p = static_cast<uint16_t>(rng() % n);
        after.erase(after.begin() + p);
        ok = Try([&] { ps().LocateLine(p); ps().DeleteLine(); }, model, after);
      } else {
        auto p = static_cast<uint16_t>(rng() % (n + 1));
        // An empty line before a header joins the block before it.
        after.insert(after.begin() + p, ModelLine{});
        ok = Try([&] { ps().LocateLine(p); ps().InsertEmptyLine(); }, model, after);
      }
      if (!ok) ++refused;
      fake.allocationsLeft = -1;
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(refused, 0) << "the script never hit a refusal";
  }
}

StoredLine Line(const std::string& text, bool header = false, std::vector<uint16_t> code = {}) {
  StoredLine l;
  l.text.assign(text.begin(), text.end());
  l.code = std::move(code);
  l.blockHeader = header;
  l.kind = header ? 2 : 1;
  return l;
}

TEST_F(StoreTest, HeadersSplitAndJoinBlocks) {
  for (const char* t : {"a", "b", "c", "d", "e"}) InsertAt(ps().LineCount(), Line(t));
  EXPECT_EQ(ps().LastBlockIndex(), 0u);
  // A header typed in the middle of the main program splits it there.
  ps().LocateLine(2);
  ps().ReplaceLine(Line("PROCEDURE p", true));
  ASSERT_EQ(ps().LastBlockIndex(), 1u);
  EXPECT_EQ(ps().Entry(0).lines, 2);
  EXPECT_EQ(ps().Entry(1).lines, 3);
  // An empty line inserted before the header belongs to the block before it.
  ps().LocateLine(2);
  ps().InsertEmptyLine();
  EXPECT_EQ(ps().Entry(0).lines, 3);
  EXPECT_EQ(ps().Entry(1).lines, 3);
  // The header turned into a plain line joins its block to the previous one.
  ps().LocateLine(3);
  ps().ReplaceLine(Line("x"));
  EXPECT_EQ(ps().LastBlockIndex(), 0u);
  EXPECT_EQ(ps().Entry(0).lines, 6);
  // A header on the very first line opens block 1 and leaves block 0 empty.
  ps().LocateLine(0);
  ps().ReplaceLine(Line("FUNCTION f", true));
  ASSERT_EQ(ps().LastBlockIndex(), 1u);
  EXPECT_EQ(ps().Entry(0).lines, 0);
  EXPECT_EQ(ps().Entry(1).lines, 6);
  // Deleting the header joins the remaining lines to block 0.
  ps().LocateLine(0);
  ps().DeleteLine();
  EXPECT_EQ(ps().LastBlockIndex(), 0u);
  EXPECT_EQ(ps().Entry(0).lines, 5);
}

// Each change, with DOS refusing memory at each of its allocations in turn:
// either the change is complete or the store is as it was.
TEST_F(StoreTest, RefusedMemoryAtAnyPointLeavesTheStoreAsItWas) {
  const std::vector<StoredLine> base = {Line("a"), Line("b", false, {1, 2}), Line("PROCEDURE p", true),
                                        Line("c"), Line("d"), Line("FUNCTION f", true), Line("e")};
  const StoredLine big = Line(std::string(300, 'y'), false, {7, 7, 7});
  struct Change {
    const char* name;
    std::function<void(StoreTest&)> run;
    std::function<void(std::vector<ModelLine>&)> model;
  };
  const std::vector<Change> changes = {
      {"append a line", [&](StoreTest& t) { t.InsertAt(t.ps().LineCount(), big); },
       [&](auto& v) { v.push_back(FromStored(big)); }},
      {"append a header", [&](StoreTest& t) { t.InsertAt(t.ps().LineCount(), Line("PROCEDURE q", true)); },
       [&](auto& v) { v.push_back(FromStored(Line("PROCEDURE q", true))); }},
      {"split by a header", [&](StoreTest& t) { t.ps().LocateLine(3); t.ps().ReplaceLine(Line("PROCEDURE r", true)); },
       [&](auto& v) { v[3] = FromStored(Line("PROCEDURE r", true)); }},
      {"join by a plain line", [&](StoreTest& t) { t.ps().LocateLine(5); t.ps().ReplaceLine(big); },
       [&](auto& v) { v[5] = FromStored(big); }},
      {"join by deleting a header", [&](StoreTest& t) { t.ps().LocateLine(2); t.ps().DeleteLine(); },
       [&](auto& v) { v.erase(v.begin() + 2); }},
      {"empty line before a header", [&](StoreTest& t) { t.ps().LocateLine(5); t.ps().InsertEmptyLine(); },
       [&](auto& v) { v.insert(v.begin() + 5, ModelLine{}); }},
      {"grow a line", [&](StoreTest& t) { t.ps().LocateLine(1); t.ps().ReplaceLine(big); },
       [&](auto& v) { v[1] = FromStored(big); }},
      {"header on the first line", [&](StoreTest& t) { t.ps().LocateLine(0); t.ps().ReplaceLine(Line("FUNCTION g", true)); },
       [&](auto& v) { v[0] = FromStored(Line("FUNCTION g", true)); }},
  };
  for (const Change& c : changes) {
    for (int allowed = 0; allowed <= 4; ++allowed) {
      SCOPED_TRACE(std::string(c.name) + ", allocations allowed: " + std::to_string(allowed));
      ps().ClearProgramStore();
      std::vector<ModelLine> model;
      for (const StoredLine& l : base) {
        InsertAt(ps().LineCount(), l);
        model.push_back(FromStored(l));
      }
      Check(model);
      std::vector<ModelLine> after = model;
      c.model(after);
      fake.allocationsLeft = allowed;
      Try([&] { c.run(*this); }, model, after);
      fake.allocationsLeft = -1;
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(StoreTest, AppendPositionAndIndentLevels) {
  const uint8_t kinds[] = {2, 1, 4, 1, 3, 1};
  for (uint8_t k : kinds) {
    StoredLine l = Line("s");
    l.kind = k;
    InsertAt(ps().LineCount(), l);
  }
  const int levels[] = {0, 1, 1, 1, 1, 0};
  for (uint16_t i = 0; i < 6; ++i) {
    ps().LocateLine(i);
    EXPECT_EQ(ps().IndentLevel(), levels[i]) << i;
  }
  ps().LocateLine(6);
  EXPECT_EQ(ps().LineInBlock(), 6);
  EXPECT_EQ(ps().IndentLevel(), 0);
  ps().FetchLine(6);
  EXPECT_EQ(z.editor.editBuffer, "");
  // The kind-4 line stands one level left of its neighbours.
  ps().FetchLine(2);
  EXPECT_EQ(z.editor.editBuffer, "s");
  ps().FetchLine(3);
  EXPECT_EQ(z.editor.editBuffer, "  s");
}

TEST_F(StoreTest, TheBlockTableHoldsAtMost317Blocks) {
  for (int i = 0; i < 316; ++i) InsertAt(ps().LineCount(), Line("PROCEDURE p" + std::to_string(i), true));
  ASSERT_EQ(ps().LastBlockIndex(), 316u);
  std::vector<ModelLine> model;
  for (int i = 0; i < 316; ++i) model.push_back(FromStored(Line("PROCEDURE p" + std::to_string(i), true)));
  InsertAt(ps().LineCount(), Line("x"));
  model.push_back(FromStored(Line("x")));
  Check(model);
  // Neither a new header at the end nor a split in the middle can add a block.
  auto expect122 = [&](auto op) {
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const zel::ErrorTrapJump& e) {
      EXPECT_EQ(e.error, 122);
    }
    Check(model);
  };
  expect122([&] {
    ps().LocateLine(ps().LineCount());
    ps().InsertLine(Line("PROCEDURE q", true));
  });
  expect122([&] {
    ps().LocateLine(316);
    ps().ReplaceLine(Line("PROCEDURE q", true));
  });
}

TEST_F(StoreTest, ABlockGrowsToAtMostFE00Bytes) {
  std::vector<ModelLine> model;
  StoredLine big = Line(std::string(4000, 'x'));
  for (;;) {
    try {
      InsertAt(ps().LineCount(), big);
    } catch (const zel::ErrorTrapJump& e) {
      EXPECT_EQ(e.error, 122);
      break;
    }
    model.push_back(FromStored(big));
    ASSERT_LT(model.size(), 20u);
  }
  EXPECT_EQ(model.size(), 16u);  // 16 x 4006 bytes fit, 17 do not
  Check(model);
  // Joining a procedure to a full main program is refused the same way.
  InsertAt(ps().LineCount(), Line("PROCEDURE p", true));
  InsertAt(ps().LineCount(), big);
  model.push_back(FromStored(Line("PROCEDURE p", true)));
  model.push_back(FromStored(big));
  Check(model);
  try {
    ps().LocateLine(16);
    ps().DeleteLine();
    ADD_FAILURE() << "no error";
  } catch (const zel::ErrorTrapJump& e) {
    EXPECT_EQ(e.error, 122);
  }
  Check(model);
}

TEST_F(StoreTest, VariableAreasFollowTheNameCounts) {
  z.names.AppendName(0, "x");
  z.names.AppendName(5, "s");
  ps().ResizeVariableAreas();
  pc::FarPtr doubles = ps().Area(0);
  ASSERT_FALSE(doubles.IsNull());
  m.Mem().WriteDouble(doubles, 2.5);
  // Strings start at the static empty string.
  EXPECT_EQ(m.Mem().ReadFar(ps().Area(5)), z.heap.EmptyEntry());
  z.names.AppendName(0, "y");
  ps().ResizeVariableAreas();
  EXPECT_EQ(m.Mem().ReadDouble(ps().Area(0)), 2.5);
  EXPECT_EQ(m.Mem().ReadDouble(ps().Area(0) + 8), 0.0);
  EXPECT_TRUE(ps().Area(1).IsNull());
  EXPECT_EQ(zel::engine::FarBlockParagraphs(m, ps().Area(0)), 1);
  // Without memory the old areas stay and -8 goes to the ErrorTrap.
  z.names.AppendName(0, "w");
  fake.allocationsLeft = 0;
  EXPECT_THROW(ps().ResizeVariableAreas(), zel::ErrorTrapJump);
  fake.allocationsLeft = -1;
  EXPECT_EQ(m.Mem().ReadDouble(ps().Area(0)), 2.5);
}

}  // namespace
