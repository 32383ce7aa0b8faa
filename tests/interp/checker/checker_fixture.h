// The smallest interpreter the line checker needs: a machine with our test
// DOS, the run-time start-up (so that name tables get memory), and helpers
// that check a line and give its code back as token numbers.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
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

}  // namespace checkertest
