// Start-up and exit as the machine sees them: the DOS calls in their order,
// the vectors hooked and given back, the early exits with their codes, and
// what start-up decides from the machine (colours, keyboard, configuration).
#include <gtest/gtest.h>

#include <memory>

#include "interp/build_info.h"
#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

constexpr uint16_t kShiftF3 = 0x5600;
constexpr uint16_t kEnter = 0x1C0D;

// Sets a build variant for one test.
struct BuildScope {
  explicit BuildScope(bool with386, bool with87) { zel::SetBuild({with386, with87}); }
  ~BuildScope() { zel::SetBuild({}); }
};

struct Session {
  explicit Session(pc::MachineConfig cfg = zeltest::TestConfig(), const std::string& tail = "")
      : m(cfg), fake(m, tail) {
    for (uint8_t v : {0x1B, 0x1C, 0x24}) before.push_back(m.GetVector(v));
  }

  // Runs ZELBASIC until it ends; its exit code, or -1 when it waited for keys.
  int Run() {
    z = std::make_unique<zel::Interp>(m);
    try {
      z->life.StartUp();
    } catch (const pc::ProgramExit& e) {
      return e.code;
    } catch (const pc::SessionEnd&) {
      return -1;
    }
  }

  bool VectorsAsBefore() const {
    std::vector<pc::FarPtr> now;
    for (uint8_t v : {0x1B, 0x1C, 0x24}) now.push_back(m.GetVector(v));
    return now == before;
  }

  bool Traced(const std::string& item) const {
    return std::find(fake.trace.begin(), fake.trace.end(), item) != fake.trace.end();
  }

  pc::Machine m;
  zeltest::FakePc fake;
  std::unique_ptr<zel::Interp> z;
  std::vector<pc::FarPtr> before;
};

// Each expected item appears in the trace after the one before it.
void ExpectInOrder(const std::vector<std::string>& trace, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& e : expected) {
    auto it = std::find(trace.begin() + static_cast<long>(at), trace.end(), e);
    ASSERT_NE(it, trace.end()) << "missing or out of order: " << e;
    at = static_cast<size_t>(it - trace.begin()) + 1;
  }
}

TEST(StartUp, RunsInItsOrderAndGivesEverythingBack) {
  Session s;
  s.fake.keys = {kShiftF3, kEnter};  // Enter answers the quit alert
  EXPECT_EQ(s.Run(), 0);
  ExpectInOrder(s.fake.trace, {
                                  "4A 0070 3010",                // the program keeps its image
                                  "5801 0001", "5803 0001", "5801 0081",  // best fit, upper memory, high first
                                  "48 0800",                     // the first string-heap block (32 KB)
                                  "48 0400",                     // the interpreter stack (16 KB)
                                  "48 0080",                     // the 8x8 font block
                                  "3302 0000",                   // DOS break checking off
                                  "35 001B", "25 001B", "35 001C", "25 001C", "35 0024", "25 0024",
                                  "3D ZELBASIC.CFG",             // the configuration file
                                  "48 0001",                     // the screen-switch block
                                  "35 001C", "25 001C",          // the editor clock
                                  "48 01F4",                     // the SharedWorkBuffer (8000 bytes)
                                  "25 001C",                     // exit: the clock is unhooked
                                  "25 001B", "25 001C", "25 0024", "3302 0001",
                                  "5803 0000", "5801 0000",      // upper memory unlinked, first fit
                                  "4C 0000",
                              });
  EXPECT_TRUE(s.VectorsAsBefore());
  EXPECT_TRUE(s.fake.console.empty());
  EXPECT_EQ(s.z->editor.editorFileName, "NONAME.ZEL");
}

TEST(StartUp, BuildsEndWithTheirRequirementMessage) {
  struct Case {
    bool with386, with87;
    pc::CpuKind cpu;
    bool fpu;
    const char* message;  // null: ZELBASIC runs
  };
  const Case cases[] = {
      {true, false, pc::CpuKind::k80286, true, "Need 80386/486 or better CPU\r\n"},
      {true, false, pc::CpuKind::k8086, true, "Need 80386/486 or better CPU\r\n"},
      {true, false, pc::CpuKind::k80386, false, nullptr},
      {false, true, pc::CpuKind::k80386, false, "No 80x87 Coprozessor installed\r\n"},
      {false, true, pc::CpuKind::k8086, true, nullptr},
      {true, true, pc::CpuKind::k80286, false, "No 80x87 Coprozessor installed\r\n"},
      {true, true, pc::CpuKind::k80286, true, "Need 80386/486 or better CPU\r\n"},
      {false, false, pc::CpuKind::k8086, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("386 ") + (c.with386 ? "yes" : "no") + ", 87 " + (c.with87 ? "yes" : "no"));
    BuildScope build(c.with386, c.with87);
    pc::MachineConfig cfg = zeltest::TestConfig();
    cfg.cpu = c.cpu;
    cfg.fpu = c.fpu;
    Session s(cfg);
    s.fake.equipment = c.fpu ? 0x0022 : 0x0020;
    s.fake.keys = {kShiftF3, kEnter};  // Enter answers the quit alert
    int code = s.Run();
    if (c.message) {
      EXPECT_EQ(code, 255);
      EXPECT_EQ(s.fake.console, c.message);
      EXPECT_FALSE(s.Traced("25 001B"));
      // The allocation strategy is set back even on this early exit.
      ExpectInOrder(s.fake.trace, {"5801 0081", "5803 0000", "5801 0000", "4C 00FF"});
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(s.fake.console.empty());
      EXPECT_EQ(s.z->engine.FloatingPointHandlerRegistered(), c.with87);
    }
    EXPECT_TRUE(s.VectorsAsBefore());
  }
}

// DOS refuses one of start-up's blocks: each exit releases only what was
// acquired before it.
TEST(StartUp, MissingMemoryEndsWithTheCodesOfEachStep) {
  struct Case {
    uint16_t paragraphs;
    const char* step;
    int code;
    bool hooked;
  };
  const Case cases[] = {
      {0x0800, "string heap", 248, false},
      {0x0400, "interpreter stack", 248, false},
      {0x0080, "font block", 255, false},
      {0x0001, "screen-switch block", 255, true},
      {0x01F4, "SharedWorkBuffer", 248, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Session s;
    s.fake.refuse = [&](uint16_t p) { return p == c.paragraphs; };
    s.fake.keys = {kShiftF3, kEnter};  // Enter answers the quit alert
    EXPECT_EQ(s.Run(), c.code);
    EXPECT_EQ(s.Traced("25 001B"), c.hooked);
    EXPECT_TRUE(s.VectorsAsBefore());
    ASSERT_GE(s.fake.trace.size(), 3u);
    std::vector<std::string> tail(s.fake.trace.end() - 3, s.fake.trace.end());
    char exit[8];
    std::snprintf(exit, sizeof exit, "4C %04X", c.code);
    EXPECT_EQ(tail, (std::vector<std::string>{"5803 0000", "5801 0000", exit}));
  }
}

TEST(StartUp, TheCommandTailIsTerminatedInsideThePsp) {
  for (size_t len : {3u, 0x7Eu, 0x7Fu}) {
    SCOPED_TRACE(len);
    Session s(zeltest::TestConfig(), std::string(len, 'q'));
    pc::Memory& mem = s.m.Mem();
    mem.Write8(pc::FarPtr(zeltest::FakePc::kPspSeg, 0x100), 0xAA);
    s.fake.keys = {kShiftF3, kEnter};  // Enter answers the quit alert
    s.Run();
    size_t end = std::min<size_t>(len, 0x7E);
    EXPECT_EQ(mem.Read8(pc::FarPtr(zeltest::FakePc::kPspSeg, static_cast<uint16_t>(0x81 + end))), 0);
    EXPECT_EQ(mem.Read8(pc::FarPtr(zeltest::FakePc::kPspSeg, 0x100)), 0xAA);
  }
}

TEST(StartUp, TheConfigurationFileComesFromTheProgramFolderToo) {
  struct Case {
    uint8_t dos;
    const char* where;
    bool read;
  };
  const Case cases[] = {
      {6, "ZELBASIC.CFG", true},
      {6, "ZEL\\ZELBASIC.CFG", true},
      {2, "ZEL\\ZELBASIC.CFG", false},  // DOS 2 looks in the current folder only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Session s;
    s.fake.WriteEnvironment("C:\\ZEL\\ZELBASIC.EXE");
    s.fake.dosMajor = c.dos;
    s.fake.files[c.where] = "'LS+\r\nNN START.ZEL\r\nCO 1F\r\nLL 100\r\n";
    s.fake.keys = {kShiftF3, kEnter};  // Enter answers the quit alert
    EXPECT_EQ(s.Run(), 0);
    EXPECT_EQ(s.z->editor.editorFileName, c.read ? "START.ZEL" : "NONAME.ZEL");
    EXPECT_EQ(s.z->settings.printLineLength, c.read ? 100 : 78);
    EXPECT_EQ(s.z->settings.editorColours[0], c.read ? 0x1F : 0x0E);
  }
}

// Lines are read 199 bytes at a time: a longer line goes on as a line of its own.
TEST(StartUp, LongConfigurationLinesContinueAsTheNextLine) {
  const std::string comment = "' " + std::string(197, '-');  // 199 bytes
  struct Case {
    std::string file;
    bool confirm;
  };
  const Case cases[] = {
      {comment + "CN+ and the rest of the long line\r\nLL 90\r\n", true},
      {comment.substr(1) + "CN+\r\nLL 90\r\n", false},  // one byte less: the key is in the comment
  };
  for (const Case& c : cases) {
    Session s;
    s.fake.files["ZELBASIC.CFG"] = c.file;
    s.fake.keys = {kShiftF3, kEnter};  // Enter answers the quit alert
    EXPECT_EQ(s.Run(), 0);
    EXPECT_EQ(s.z->settings.confirmNewNames, c.confirm);
    EXPECT_EQ(s.z->settings.printLineLength, 90);
  }
}

TEST(StartUp, MonochromeScreensChangeTheColourDefaults) {
  Session s;
  s.fake.mono = true;
  s.fake.keys = {kShiftF3, kEnter};  // Enter answers the quit alert
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.z->video.TextSegment(), 0xB000);
  EXPECT_EQ(s.z->settings.editorColours, zel::editor::kMonoEgaVgaColours);
  // A CO line still overrides them.
  Session t;
  t.fake.mono = true;
  t.fake.files["ZELBASIC.CFG"] = "CO 0F 70\r\n";
  t.fake.keys = {kShiftF3, kEnter};  // Enter answers the quit alert
  EXPECT_EQ(t.Run(), 0);
  EXPECT_EQ(t.z->settings.editorColours[0], 0x0F);
  EXPECT_EQ(t.z->settings.editorColours[1], 0x70);
  EXPECT_EQ(t.z->settings.editorColours[2], 0x70);
}

TEST(StartUp, EnhancedKeyboardByProcessorAndBiosYear) {
  struct Case {
    const char* year;
    pc::CpuKind cpu;
    bool noEnhanced;
    bool enhanced;
  };
  const Case cases[] = {
      {"87", pc::CpuKind::k80286, false, false}, {"88", pc::CpuKind::k80286, false, true},
      {"99", pc::CpuKind::k80386, false, true},  {"00", pc::CpuKind::k80386, false, true},
      {"09", pc::CpuKind::k80386, false, true},  {"10", pc::CpuKind::k80386, false, false},
      {"92", pc::CpuKind::k8086, false, false},  {"92", pc::CpuKind::k80386, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    pc::MachineConfig cfg = zeltest::TestConfig();
    cfg.cpu = c.cpu;
    pc::Machine m(cfg);
    zeltest::FakePc fake(m);
    // The ROM is written through the RAM behind it.
    m.Mem().Ram()[0xFFFFB] = static_cast<uint8_t>(c.year[0]);
    m.Mem().Ram()[0xFFFFC] = static_cast<uint8_t>(c.year[1]);
    zel::Interp z(m);
    z.settings.noEnhancedKeyboard = c.noEnhanced;
    z.life.DetectEnhancedKeyboard();
    EXPECT_EQ(z.settings.enhancedKeyboard, c.enhanced);
  }
}

}  // namespace
