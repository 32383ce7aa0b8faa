// The in-process run harness: a machine with our test DOS, an interpreter
// started as for a run, lines checked into code and that code run by the
// engine; the variables are read back through VariableReader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "interp/engine/engine.h"
#include "interp/engine/far_block.h"
#include "interp/engine/optimised_forms.h"
#include "interp/interp.h"
#include "interp/store/checker.h"
#include "interp/store/optimiser.h"
#include "interp/store/structure_pass.h"
#include "tests/interp/support/fake_pc.h"
#include "tests/interp/support/variables.h"

namespace zeltest {

class CheckedRun : public ::testing::Test {
 public:
  CheckedRun() : m(TestConfig()), fake(m), z(m) {
    z.life.RunTimeStartUp();
    z.heap.InitStringHeap();
    EXPECT_TRUE(z.engine.AllocInterpreterStack());
    z.settings.lowerCaseNames = false;
    z.settings.confirmNewNames = false;
    code = zel::engine::FarAlloc(m, 0x4000);
  }

  // Checks a line and appends its code to words (with requireCode, a line
  // that gives no code is a failure; with optimise, the optimiser rewrites
  // it as in the editor).
  void Line(const std::string& text) {
    zel::store::CheckResult r;
    zel::store::CheckerOptions options;
    if (optimise) {
      options.optimiseLine = [this](std::span<uint16_t> c) {
        zel::store::OptimiseTokenCode(c, [this](uint16_t t) { return zel::engine::TokenRuns(z.engine, t); });
      };
    }
    zel::store::Checker checker(z, std::move(options));
    checker.CheckLine(text, r);
    if (requireCode) {
      ASSERT_FALSE(r.code.empty()) << text;
    }
    words.insert(words.end(), r.code.begin(), r.code.end());
  }

  // Runs the code so far; the error that reached the ErrorTrap, or 0. The
  // variable areas are made at the first run only: making them again moves
  // the string descriptors.
  int Run() {
    if (!resized) z.store.ResizeVariableAreas();
    resized = true;
    WriteCode(words);
    return RunCode();
  }
  int Run(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) Line(l);
    return Run();
  }
  // One line run on its own (the variable areas kept).
  int RunOne(const std::string& line) {
    words.clear();
    Line(line);
    return Run();
  }

  // Checks the lines as a program of their own (words is left alone; with
  // optimise, each line rewritten as in the editor), makes
  // the variable areas for it, defines its procedures afresh, links it by the
  // structure pass and runs it; the error number or 0.
  int RunProgram(const std::vector<std::string>& lines) {
    std::vector<uint16_t> program;
    for (const std::string& l : lines) {
      zel::store::CheckResult r;
      zel::store::CheckerOptions options;
      if (optimise) {
        options.optimiseLine = [this](std::span<uint16_t> c) {
          zel::store::OptimiseTokenCode(c, [this](uint16_t t) { return zel::engine::TokenRuns(z.engine, t); });
        };
      }
      zel::store::Checker checker(z, std::move(options));
      checker.CheckLine(l, r);
      program.insert(program.end(), r.code.begin(), r.code.end());
    }
    z.store.ResizeVariableAreas();
    if (pc::FarPtr procs = z.store.Area(12); !procs.IsNull())
      m.Mem().Fill(procs, 0, size_t(z.store.AreaNameCount(12)) * 4);
    WriteCode(program);
    zel::store::StructurePass pass(z);
    pass.StartRun();
    EXPECT_EQ(pass.CheckProgramStructure(code), 0);
    return RunCode();
  }

  // The handler words at code, then the end word.
  void WriteCode(const std::vector<uint16_t>& handlerWords) {
    for (size_t i = 0; i < handlerWords.size(); ++i) m.Mem().Write16(code + 2u * i, handlerWords[i]);
    m.Mem().Write16(code + 2u * handlerWords.size(), z.engine.HandlerWordOfToken(0));
  }
  // Runs what stands at code; the error that reached the ErrorTrap, or 0.
  int RunCode() {
    try {
      z.engine.RunProgram(code);
    } catch (const zel::ErrorTrapJump& j) {
      return j.error;
    }
    return 0;
  }

  pc::Machine m;
  FakePc fake;
  zel::Interp z;
  VariableReader v{z};
  pc::FarPtr code;
  std::vector<uint16_t> words;  // handler words for Run()
  bool resized = false;         // the variable areas are made
  bool requireCode = false;
  bool optimise = false;
};

}  // namespace zeltest
