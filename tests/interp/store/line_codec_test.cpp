// The stored line text codec: its byte format on hand-worked lines, the type
// suffix rule, and round trips of random lines with names.
#include <gtest/gtest.h>

#include <random>

#include "interp/interp.h"
#include "interp/store/line_codec.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using zel::store::CompressLineText;
using zel::store::ExpandStoredText;
using zel::store::NamePosition;
using Bytes = std::vector<uint8_t>;

class CodecTest : public ::testing::Test {
 protected:
  CodecTest() : m(zeltest::TestConfig()), fake(m), z(m) { z.life.RunTimeStartUp(); }

  std::string Expand(const Bytes& b, int level = 0) { return ExpandStoredText(b, level, z.names); }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
};

TEST_F(CodecTest, HandWorkedLines) {
  struct Case {
    std::string text;
    Bytes stored;
  };
  const Case cases[] = {
      {std::string(40, ' ') + "X", {0x1E, 0x0A, 'X'}},
      {"' a\tb", {'\'', 0x01, 'a', 0xDF, 0x09, 'b'}},
      {"x = \xE1", {'x', 0x01, '=', 0x01, 0xDF, 0xE1}},
      {"\xDE\xDF\xFF", {0xDE, 0xDF, 0xDF, 0xDF, 0xFF}},
      {std::string(30, ' '), {0x1E}},
      {std::string(31, ' '), {0x1E, 0x01}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompressLineText(c.text, {}), c.stored) << c.text;
    EXPECT_EQ(Expand(c.stored), c.text) << c.text;
  }
  // 1Fh is read as 31 blanks too, and a line may end without its terminator.
  EXPECT_EQ(Expand({0x1F, 'y'}), std::string(31, ' ') + "y");
  EXPECT_EQ(Expand({'a', 0x00, 'b'}), "a");
}

TEST_F(CodecTest, NamesShowTheirSuffixOnlyAgainstTheDefaultType) {
  uint16_t a = z.names.AppendName(0, "a");     // a double
  uint16_t b = z.names.AppendName(7, "b");     // an integer array
  uint16_t n = z.names.AppendName(12, "Draw"); // a procedure
  // "a# = b%(1)": the names are recorded without their suffixes.
  std::string text = "a# = b%(1):Draw";
  std::vector<NamePosition> names = {
      {0, 1, 0, static_cast<uint16_t>(a << 3)},
      {5, 1, 7, static_cast<uint16_t>(b << 4)},
      {11, 4, 12, static_cast<uint16_t>(n << 2)},
  };
  Bytes stored = CompressLineText(text, names);
  EXPECT_EQ(stored, (Bytes{0xE0, 0, 0, 0x01, '=', 0x01, 0xE7, 0, 0, '(', '1', ')', ':', 0xEC, 0, 0}));
  z.names.SetDefaultType('b', 1);
  EXPECT_EQ(Expand(stored), "a = b(1):Draw");
  z.names.SetDefaultType('A', 1);
  z.names.SetDefaultType('B', 0);
  EXPECT_EQ(Expand(stored), "a# = b%(1):Draw");
}

TEST_F(CodecTest, IndentationAndTheEditBufferBound) {
  EXPECT_EQ(Expand({'x'}, 2), "    x");
  EXPECT_EQ(Expand({'x'}, -1), "x");
  // Indentation and text never exceed the 240 characters of the EditBuffer.
  EXPECT_EQ(Expand({'x'}, 150), std::string(240, ' '));
  Bytes many(300, 'q');
  EXPECT_EQ(Expand(many).size(), 240u);
  uint16_t longName = z.names.AppendName(1, std::string(200, 'n'));
  Bytes two = {0xE1, static_cast<uint8_t>(longName << 2), 0, 0xE1, static_cast<uint8_t>(longName << 2), 0};
  EXPECT_EQ(Expand(two).size(), 240u);
  // A reference to a name that does not exist shows nothing.
  EXPECT_EQ(Expand({'<', 0xE1, 0x40, 0x00, '>'}), "<>");
}

// Random lines of text and names whose suffixes are written the way the
// checker writes them come back unchanged.
TEST_F(CodecTest, RandomLinesRoundTrip) {
  std::mt19937 rng(7);
  std::vector<std::pair<unsigned, uint16_t>> known;
  for (unsigned c : {0u, 1u, 5u, 6u, 11u, 12u, 13u, 19u, 21u}) {
    for (int i = 0; i < 3; ++i) {
      std::string name(1, static_cast<char>('a' + rng() % 26));
      name += std::to_string(i);
      known.emplace_back(c, z.names.AppendName(c, name));
    }
  }
  for (char l = 'a'; l <= 'z'; ++l) z.names.SetDefaultType(l, static_cast<uint8_t>(rng() % 6));
  const std::string suffixes = "#%!&|$";
  for (int round = 0; round < 500; ++round) {
    std::string text;
    std::vector<NamePosition> names;
    while (text.size() < 160) {  // at most 236 characters: the EditBuffer holds 240
      if (rng() % 3 == 0) {
        auto [c, index] = known[rng() % known.size()];
        std::string name = z.names.NameText(c, index);
        names.push_back({static_cast<uint8_t>(text.size()), static_cast<uint8_t>(name.size()), static_cast<uint16_t>(c),
                         static_cast<uint16_t>(index << zel::store::kCategoryShift[c])});
        text += name;
        int type = zel::store::CategoryScalarType(c);
        if (type >= 0 && z.names.DefaultType(name[0]) != type) text += suffixes[size_t(type)];
        // What follows a name is never taken for its suffix.
        text += ' ';
      } else if (rng() % 4 == 0) {
        text += std::string(1 + rng() % 70, ' ');
      } else {
        text += static_cast<char>(1 + rng() % 255);
      }
    }
    EXPECT_EQ(Expand(CompressLineText(text, names)), text) << "round " << round;
  }
}

}  // namespace
