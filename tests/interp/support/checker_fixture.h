// The line checker's test harness: the smallest interpreter the checker needs
// (a machine with our test DOS and the run-time start-up, so that name tables
// get memory), checking a line into token numbers, the short notation for
// expected code, and the runners for tables of golden lines.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"
#include "tests/interp/support/fake_pc.h"

namespace checkertest {

// Handler code back to token numbers; operand words stay as they are.
inline std::vector<uint16_t> TokenCode(const std::vector<uint16_t>& handlers) {
  std::vector<uint16_t> code = handlers;
  for (size_t i = 0; i < code.size();) {
    code[i] = zel::store::kHandlerTokenTable.at(code[i]);
    i += 1 + zel::store::OperandWords(&code[i], code.size() - i);
  }
  return code;
}

class CheckerTest : public ::testing::Test {
 public:
  CheckerTest() : m(zeltest::TestConfig()), fake(m), z(m) {
    z.life.RunTimeStartUp();
    z.settings.lowerCaseNames = false;
    z.settings.confirmNewNames = false;
  }

  struct Outcome {
    bool ok = false;
    std::string text;
    std::vector<uint16_t> code;  // token numbers, without the end word
    size_t furthest = 0;
    zel::store::CheckResult result;
  };

  Outcome Check(const std::string& line, zel::store::CheckerOptions options = {}) {
    Outcome o;
    zel::store::Checker checker(z, std::move(options));
    try {
      checker.CheckLine(line, o.result);
      o.ok = true;
    } catch (const zel::SyntaxTrapJump&) {
      o.ok = false;
    }
    o.furthest = checker.FurthestPosition();
    o.text = o.result.text;
    o.code = TokenCode(o.result.code);
    return o;
  }

  std::string Name(unsigned category, uint16_t index) const { return z.names.NameText(category, index); }
  const zel::store::NameTables& Names() const { return z.names; }
  // A new program as far as the checker sees it: no names, all letters #.
  void Reset() {
    z.names.Clear();
    z.names.ClearDefaultTypes();
  }

  pc::Machine m;
  zeltest::FakePc fake;
  zel::Interp z;
};

inline bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The four code words of an IEEE double, lowest first, after token 3.
inline std::vector<uint16_t> DoubleWords(uint64_t bits) {
  return {3, static_cast<uint16_t>(bits), static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits >> 32),
          static_cast<uint16_t>(bits >> 48)};
}

// Expected code in a short notation, words separated by blanks:
//   123      a plain word
//   #v, d:v  a number constant: token 3 and the double v
//   i:v      an integer argument: the constant v, then token 1
//   L:n      a 32-bit constant: token 4, low word, high word
//   s:abc    a string literal: 404, the count, the bytes low first ("_" a blank)
//   name@c   the encoded reference of name in category c (the extra word of a
//            scalar follows as a plain 0)
inline std::vector<uint16_t> ExpandCode(const std::string& notation, const zel::store::NameTables& names) {
  std::vector<uint16_t> out;
  std::istringstream in(notation);
  for (std::string w; in >> w;) {
    if (w[0] == '#' || w.rfind("d:", 0) == 0 || w.rfind("i:", 0) == 0) {
      const char* number = w.c_str() + (w[0] == '#' ? 1 : 2);
      for (uint16_t x : DoubleWords(std::bit_cast<uint64_t>(std::strtod(number, nullptr)))) out.push_back(x);
      if (w[0] == 'i') out.push_back(1);
    } else if (w.rfind("L:", 0) == 0) {
      auto v = static_cast<uint32_t>(std::strtol(w.c_str() + 2, nullptr, 10));
      out.insert(out.end(), {4, static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)});
    } else if (w.rfind("s:", 0) == 0) {
      std::string s = w.substr(2);
      for (char& c : s) {
        if (c == '_') c = ' ';
      }
      out.push_back(404);
      out.push_back(static_cast<uint16_t>(s.size()));
      for (size_t i = 0; i < s.size(); i += 2) {
        auto lo = static_cast<uint8_t>(s[i]);
        auto hi = i + 1 < s.size() ? static_cast<uint8_t>(s[i + 1]) : uint8_t{0};
        out.push_back(static_cast<uint16_t>(lo | (hi << 8)));
      }
    } else if (size_t at = w.find('@'); at != std::string::npos) {
      std::string name = w.substr(0, at);
      unsigned category = static_cast<unsigned>(std::stoul(w.substr(at + 1)));
      uint16_t index = 0;
      while (index < names.Count(category) && !EqualNoCase(names.NameText(category, index), name)) ++index;
      EXPECT_LT(index, names.Count(category)) << name << " is not in category " << category;
      out.push_back(static_cast<uint16_t>(index << zel::store::kCategoryShift[category]));
    } else {
      out.push_back(static_cast<uint16_t>(std::stoul(w)));
    }
  }
  return out;
}

// A line, the normalized text it must become (nullptr: not compared), and its
// code in ExpandCode's notation.
struct GoldenLine {
  const char* line;
  const char* text;
  const char* code;
};

// Checks each line on a fresh program: accepted, with its text and code. The
// first rejected line ends the table.
inline void RunGoldenLines(CheckerTest& t, std::span<const GoldenLine> table) {
  for (const GoldenLine& g : table) {
    SCOPED_TRACE(g.line);
    t.Reset();
    auto o = t.Check(g.line);
    ASSERT_TRUE(o.ok) << "rejected at " << o.furthest;
    if (g.text != nullptr) {
      EXPECT_EQ(o.text, g.text);
    }
    EXPECT_EQ(o.code, ExpandCode(g.code, t.Names()));
  }
}

// A line, its normalized text, its token code written out word by word, and
// the line kind (negative: not compared).
struct CodeCase {
  const char* line;
  const char* text;
  std::vector<uint16_t> code;
  int kind = -1;
};

// Checks each case on a fresh program; `more` adds checks of the outcome. The
// first rejected line ends the list.
inline void RunCodeCases(CheckerTest& t, const std::vector<CodeCase>& cases,
                         const std::function<void(const CheckerTest::Outcome&, const CodeCase&)>& more = {}) {
  for (const CodeCase& c : cases) {
    t.Reset();
    auto o = t.Check(c.line);
    ASSERT_TRUE(o.ok) << c.line;
    EXPECT_EQ(o.text, c.text) << c.line;
    EXPECT_EQ(o.code, c.code) << c.line;
    if (c.kind >= 0) {
      EXPECT_EQ(o.result.kind, c.kind) << c.line;
    }
    if (more) more(o, c);
  }
}

}  // namespace checkertest
