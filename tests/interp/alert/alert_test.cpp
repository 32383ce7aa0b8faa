// The text-screen alert box: the keys that choose a button, the box drawn over
// the screen and the cells put back, boxes that do not fit, and the splitting
// of the alert and button texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/interp.h"
#include "interp/screen/dialogs.h"
#include "tests/interp/support/fake_pc.h"

namespace {

constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kTab = 0x0F09;
uint16_t Char(char c) { return static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(c)); }

struct Alert : ::testing::Test {
  Alert() : m(zeltest::TestConfig()), fake(m), z(m) {}

  uint16_t Cell(int col, int row) { return m.Mem().Read16(pc::FarPtr(0xB800, static_cast<uint16_t>((row * 80 + col) * 2))); }
  std::string Row(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(Cell(c, row) & 0xFF);
    return s;
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
};

TEST_F(Alert, KeysChooseTheButton) {
  struct Case {
    const char* buttons;
    int defaultButton;
    std::vector<uint16_t> keys;
    int result;
  };
  const Case cases[] = {
      {"_Yes|_No", 1, {Char('n')}, 2},
      {"_Yes|_No", 1, {Char('N')}, 2},
      {"_Yes|_No", 2, {Char('y')}, 1},
      {"_Yes|_No", 1, {kEnter}, 1},
      {"_Yes|_No", 2, {kEnter}, 2},
      {"_Yes|_No", 1, {kEsc}, 0},
      // Other characters and keys choose nothing; the box waits on.
      {"_Yes|_No", 1, {Char('x'), kTab, Char('1'), kEnter}, 1},
      {"_Yes|_No", 1, {kRight, kEnter}, 2},
      {"_Yes|_No", 1, {kRight, kRight, kEnter}, 1},  // from the last to the first
      {"A|B|C", 1, {kLeft, kEnter}, 3},              // from the first to the last
      {"A|B|C", 3, {kLeft, kLeft, kEnter}, 1},
      // A button without hot letter is chosen by no character.
      {"OK|Cont", 1, {Char('c'), Char('o'), kRight, kEnter}, 2},
      {"_Save+Quit|_Quit|_Cancel", 1, {Char('c')}, 3},
      // A default outside the buttons selects none; Enter still gives it.
      {"A|B", 0, {kEnter}, 0},
      {"A|B", 5, {kRight, kEnter}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.buttons) + " default " + std::to_string(c.defaultButton));
    fake.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(zel::screen::ShowAlert(z, 1, "Question ?", c.defaultButton, c.buttons), c.result);
    EXPECT_TRUE(fake.keys.empty());
  }
}

std::string Rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }

TEST_F(Alert, DrawsACentredBoxAndPutsTheScreenBack) {
  for (int i = 0; i < 80 * 25; ++i)
    m.Mem().Write16(pc::FarPtr(0xB800, static_cast<uint16_t>(i * 2)), static_cast<uint16_t>(0x1700 | ('a' + i % 26)));
  std::vector<uint16_t> before;
  for (int i = 0; i < 80 * 25; ++i) before.push_back(Cell(i % 80, i / 80));

  // What the screen shows as each key arrives: rows 8-16, columns 28-50.
  std::vector<std::vector<std::string>> shown;
  std::vector<uint16_t> hot;
  fake.keys = {kRight, kEnter};
  fake.onKey = [&](uint16_t) {
    std::vector<std::string> rows;
    for (int r = 8; r <= 16; ++r) rows.push_back(Row(r, 28, 50));
    shown.push_back(rows);
    hot.push_back(Cell(33, 13));
  };
  const uint8_t colour = z.settings.editorColours[1];
  EXPECT_EQ(zel::screen::ShowAlert(z, 0, "Pipe \\| here|second line", 1, " _Yes |  _No  "), 2);

  // Lines of 11 characters and two buttons of at most 6: the box is 21 cells
  // wide from column 29 and 7 rows high from row 9, with a double frame; the
  // buttons have single frames, the selected one a double frame.
  const std::string dbl = "\xC9" + Rep('\xCD', 6) + "\xBB";
  const std::string sgl = "\xDA" + Rep('\xC4', 6) + "\xBF";
  const std::string dblEnd = "\xC8" + Rep('\xCD', 6) + "\xBC";
  const std::string sglEnd = "\xC0" + Rep('\xC4', 6) + "\xD9";
  auto box = [&](bool firstSelected) {
    const std::string v1 = firstSelected ? "\xBA" : "\xB3";
    const std::string v2 = firstSelected ? "\xB3" : "\xBA";
    return std::vector<std::string>{
        "\xC9" + Rep('\xCD', 19) + "\xBB",
        "\xBA Pipe | here       \xBA",
        "\xBA second line       \xBA",
        "\xBA " + (firstSelected ? dbl : sgl) + " " + (firstSelected ? sgl : dbl) + " \xBA",
        "\xBA " + v1 + " Yes  " + v1 + " " + v2 + "  No  " + v2 + " \xBA",
        "\xBA " + (firstSelected ? dblEnd : sglEnd) + " " + (firstSelected ? sglEnd : dblEnd) + " \xBA",
        "\xC8" + Rep('\xCD', 19) + "\xBC",
    };
  };
  auto pattern = [&](int col, int row) { return static_cast<char>(before[size_t(row * 80 + col)] & 0xFF); };
  ASSERT_EQ(shown.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const std::vector<std::string> expected = box(k == 0);
    EXPECT_EQ(shown[k][0], Row(8, 28, 50));  // the row above is untouched
    EXPECT_EQ(shown[k][8], Row(16, 28, 50));
    for (size_t r = 0; r < 7; ++r) {
      const int row = 9 + static_cast<int>(r);
      EXPECT_EQ(shown[k][r + 1], pattern(28, row) + expected[r] + pattern(50, row)) << "row " << row;
    }
  }
  // The hot letter Y shows with the intensity bit inverted.
  ASSERT_EQ(hot.size(), 2u);
  EXPECT_EQ(hot[0], static_cast<uint16_t>('Y' | ((colour ^ 0x08) << 8)));
  for (int i = 0; i < 80 * 25; ++i) ASSERT_EQ(Cell(i % 80, i / 80), before[size_t(i)]) << i;
}

TEST_F(Alert, BoxesThatDoNotFitShowNothing) {
  std::string fourteen = "1|2|3|4|5|6|7|8|9|10|11|12|13|14";
  struct Case {
    std::string text;
    std::string buttons;
    int result;
  };
  const Case cases[] = {
      {fourteen + "|15", "OK", 0},         // 17 rows with the buttons
      {std::string(76, 'w'), "OK", 0},     // 80 columns wide
      {std::string(10, 'w'), std::string(78, 'b'), 0},
  };
  auto screen = [&] {
    std::string all;
    for (int r = 0; r < 25; ++r) all += Row(r, 0, 79);
    return all;
  };
  const std::string empty = screen();
  for (const Case& c : cases) {
    fake.keys = {kEnter};
    EXPECT_EQ(zel::screen::ShowAlert(z, 1, c.text, 1, c.buttons), c.result);
    EXPECT_EQ(fake.keys.size(), 1u) << "no key is read";
    EXPECT_EQ(screen(), empty);
  }
  // Fourteen lines and a 75-character line still fit.
  fake.keys = {kEnter};
  EXPECT_EQ(zel::screen::ShowAlert(z, 1, fourteen, 1, "OK"), 1);
  fake.keys = {kEnter};
  EXPECT_EQ(zel::screen::ShowAlert(z, 1, std::string(75, 'w'), 1, "OK"), 1);
}

TEST_F(Alert, WithoutButtonsAnyKeyGivesZero) {
  fake.keys = {Char('q'), kEnter};
  EXPECT_EQ(zel::screen::ShowAlert(z, 0, "Just a message", 1, ""), 0);
  EXPECT_EQ(fake.keys.size(), 1u);
}

TEST(AlertText, LinesAndButtons) {
  using zel::screen::SplitAlertText;
  EXPECT_EQ(SplitAlertText("a|b\\|c|"), (std::vector<std::string>{"a", "b|c", ""}));
  EXPECT_EQ(SplitAlertText("\\\\x"), (std::vector<std::string>{"\\x"}));
  std::vector<zel::screen::AlertButton> b = zel::screen::SplitAlertButtons(" _yes |No|s_Ave");
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].label, " yes ");
  EXPECT_EQ(b[0].hotIndex, 1);
  EXPECT_EQ(b[0].hotLetter, 'Y');
  EXPECT_EQ(b[1].label, "No");
  EXPECT_EQ(b[1].hotIndex, -1);
  EXPECT_EQ(b[2].label, "sAve");
  EXPECT_EQ(b[2].hotLetter, 'A');
}

}  // namespace
