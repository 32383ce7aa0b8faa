// ZELBASIC.CFG lines and what they set.
#include <gtest/gtest.h>

#include "interp/editor/config.h"

namespace {

using zel::editor::ApplyConfigLine;
using zel::editor::HexDigitValue;
using zel::editor::Settings;

// The lines of a short file, each as a line read returns it (LF included).
Settings Read(const std::string& file) {
  Settings s;
  for (size_t p = 0; p < file.size();) {
    size_t lf = file.find('\n', p);
    size_t end = lf == std::string::npos ? file.size() : lf + 1;
    ApplyConfigLine(s, file.substr(p, end - p));
    p = end;
  }
  return s;
}

TEST(Config, DefaultsWithoutAFile) {
  Settings s = Read("");
  EXPECT_TRUE(s.lowerCaseNames);
  EXPECT_FALSE(s.confirmNewNames);
  EXPECT_EQ(s.printLineLength, 78);
  EXPECT_EQ(s.printPageLength, 0);
  EXPECT_EQ(s.defaultProgramName, "NONAME.ZEL");
  EXPECT_EQ(s.editorColours, (zel::editor::EditorColours{0x0E, 0x17, 0x0F, 0x0E, 0x1E, 0x07}));
}

TEST(Config, FlagLines) {
  struct Case {
    const char* line;
    bool confirm;
  };
  const Case cases[] = {
      {"CN+\r\n", true},
      {"'CN+\r\n", true},         // one apostrophe is skipped
      {"''CN+\r\n", false},       // a second one is not
      {"   cn   +\n", true},      // lower case, blanks before the plus
      {"Cn\t+\n", false},         // only blanks are skipped
      {"CN=+\n", false},          // an equals sign before the plus switches it off
      {"CN-\n", false},
      {"CN\n", false},
      {"CN", false},
      {"C", false},
      {"CNX+\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.line).confirmNewNames, c.confirm) << c.line;
  // Each flag key reaches its own setting; a later line overrides an earlier one.
  Settings s = Read("LN-\nKB+\nFF+\nNU+\nPW+\nLS+\nCN+\nCN-\n");
  EXPECT_FALSE(s.lowerCaseNames);
  EXPECT_TRUE(s.noEnhancedKeyboard && s.printFormFeed && s.printLineNumbers && s.printPagePause);
  EXPECT_TRUE(s.tallEditorScreen);
  EXPECT_FALSE(s.confirmNewNames);
}

TEST(Config, NumberLines) {
  struct Case {
    const char* line;
    uint16_t value;
  };
  const Case cases[] = {
      {"LL 100\r\n", 100}, {"LL=100\r\n", 0},   {"ll100", 100},     {"LL   7x9", 7},
      {"LL\n", 0},         {"LL -5\n", 0},      {"LL 65536\n", 0},  {"LL 70000\n", 4464},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.line).printLineLength, c.value) << c.line;
  EXPECT_EQ(Read("PL 66\n").printPageLength, 66);
}

TEST(Config, ProgramNameLines) {
  struct Case {
    std::string line;
    std::string name;
  };
  const Case cases[] = {
      {"NN START.ZEL\r\n", "START.ZEL"},
      {"NN \t \tC:\\WORK\\A B\r\n", "C:\\WORK\\A B"},  // blanks and tabs skipped, inner blanks kept
      {"NN\n", ""},
      {"NNfoo", "foo"},
      {"NN " + std::string(150, 'x') + "\n", std::string(127, 'x')},
      {"NN a\rb\n", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.line).defaultProgramName, c.name) << c.line;
  // NN changes nothing else: a KB line before or after it stays in force.
  EXPECT_TRUE(Read("KB+\nNN X.ZEL\n").noEnhancedKeyboard);
  EXPECT_TRUE(Read("NN X.ZEL\nKB+\n").noEnhancedKeyboard);
}

TEST(Config, ColourLines) {
  using C = zel::editor::EditorColours;
  const C base = zel::editor::kColourColours;
  struct Case {
    const char* line;
    C colours;
  };
  const Case cases[] = {
      {"CO 1F 70 0F\n", {0x1F, 0x70, 0x0F, base[3], base[4], base[5]}},
      {"CO 1F,70,,0F 01 02 03\n", {0x1F, 0x70, 0x0F, 0x01, 0x02, 0x03}},
      {"CO 1f 7a\n", {0x1F, 0x7A, base[2], base[3], base[4], base[5]}},
      {"CO G1 70\n", base},                                                   // a bad first pair sets none
      {"CO 1F 7G 0F\n", {0x1F, base[1], base[2], base[3], base[4], base[5]}}, // the list ends at a bad pair
      {"CO :0\n", {0x30, base[1], base[2], base[3], base[4], base[5]}},       // ':' counts 3
      {"CO W`\n", {0x09, base[1], base[2], base[3], base[4], base[5]}},       // 'W' 0, '`' 9
      {"CO 1F 70 0F 01 02 03 04\n", {0x1F, 0x70, 0x0F, 0x01, 0x02, 0x03}},   // six at most
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.line).editorColours, c.colours) << c.line;
}

TEST(Config, HexDigits) {
  const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},
                                        {':', 3}, {'@', 9}, {'W', 0},  {'`', 9},  {'G', -1}, {'g', -1},
                                        {' ', -1}, {'/', -1}, {'\0', -1}};
  for (auto [c, v] : cases) {
    std::optional<uint8_t> d = HexDigitValue(c);
    EXPECT_EQ(d ? int(*d) : -1, v) << "'" << c << "'";
  }
}

}  // namespace
