// Processes: PSP, environment and command tail of a started program, nested
// programs giving back their memory, EXEC of registered and host programs with
// the exit status through 4Dh, and what an ending process restores.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/pc/dos_core/dos_test_util.h"

namespace pc::dostest {
namespace {

// Runs programs as C++ callbacks on the machine and checks what DOS built for them in guest memory
// and what it takes back when they end. A program starts out owning all free conventional memory,
// so a parent has to shrink its block before it can start a child. The child's exit status is then
// read through 4Dh or from the DOS object. For EXEC, a fixture registers a child that records its
// tail, path, environment and FCB, and the tests build the parameter block in the parent's own
// memory.
std::vector<std::string> EnvStrings(Memory& mem, uint16_t env, std::string* path) {
  std::vector<std::string> out;
  uint16_t off = 0;
  for (;;) {
    std::string s = mem.ReadString(FarPtr(env, off));
    // Steps over the string and its zero. An empty string ends the list, and the offset then
    // stands on the count word that precedes the program path: after "A=1" and the empty string it
    // is 5, with the path at 7.
    off = static_cast<uint16_t>(off + s.size() + 1);
    if (s.empty()) break;
    out.push_back(s);
  }
  EXPECT_EQ(mem.Read16(FarPtr(env, off)), 1);
  if (path) *path = mem.ReadString(FarPtr(env, static_cast<uint16_t>(off + 2)));
  return out;
}

// A block's MCB header sits one paragraph below its memory, so the segment a program knows is the
// header's plus 1. The result points into the chain passed in and is valid only as long as that
// vector.
const Mcb* FindBlock(const std::vector<Mcb>& chain, uint16_t seg) {
  for (const Mcb& b : chain)
    if (b.seg + 1 == seg) return &b;
  return nullptr;
}

// Shrinks the running program to what its start-up code keeps.
void ShrinkToStack(Machine& m) {
  uint16_t psp = m.dos().CurrentPsp();
  FarPtr stack = m.dos().ProgramStack();
  // Counts the paragraphs from the PSP to the stack segment, then the stack offset rounded up plus
  // one spare paragraph. An offset of 100h gives (256 + 31) / 16 = 17, that is 16 and 1.
  uint16_t keep = static_cast<uint16_t>((stack.seg - psp) + (stack.off + 31) / 16);
  // A failed ASSERT leaves only this helper; the calling program carries on.
  ASSERT_FALSE(Dos21(m, 0x4A00, keep, 0, 0, psp).Carry());
}

TEST(Process, PspEnvironmentAndTail) {
  MachineConfig cfg = TestConfig();
  cfg.environment = {"FOO=bar", "87=NO"};
  Machine m(cfg);
  const uint16_t shell = m.dos().ShellPsp();
  bool ran = false;
  int code = m.dos().RunProgram("ZELTEST.EXE", " /A  b", [&](Machine& mm) -> int {
    ran = true;
    Memory& mem = mm.Mem();
    uint16_t psp = Dos21(mm, 0x6200).BX();
    EXPECT_EQ(Dos21(mm, 0x5100).BX(), psp);
    EXPECT_EQ(mm.dos().CurrentPsp(), psp);
    EXPECT_NE(psp, shell);
    // Words are little-endian, so the bytes CDh 20h read as 20CDh.
    EXPECT_EQ(mem.Read16(FarPtr(psp, 0)), 0x20CD);  // INT 20h
    EXPECT_EQ(mem.ReadFar(FarPtr(psp, 0x0A)), mm.GetVector(0x22));
    EXPECT_EQ(mem.ReadFar(FarPtr(psp, 0x0E)), mm.GetVector(0x23));
    EXPECT_EQ(mem.ReadFar(FarPtr(psp, 0x12)), mm.GetVector(0x24));
    EXPECT_EQ(mem.Read16(FarPtr(psp, 0x16)), shell);
    // The three bytes at 50h are int 21h followed by a far return, which lets a program call DOS
    // through its PSP.
    EXPECT_EQ(mem.Read8(FarPtr(psp, 0x50)), 0xCD);
    EXPECT_EQ(mem.Read8(FarPtr(psp, 0x51)), 0x21);
    EXPECT_EQ(mem.Read8(FarPtr(psp, 0x52)), 0xCB);
    // Without file names in the tail, both FCBs hold drive 0 and eleven blanks for name and
    // extension.
    for (uint16_t fcb : {0x5C, 0x6C}) {
      EXPECT_EQ(mem.Read8(FarPtr(psp, fcb)), 0);
      for (uint16_t i = 1; i < 12; ++i) EXPECT_EQ(mem.Read8(FarPtr(psp, fcb + i)), ' ');
    }
    // The count leaves out the closing carriage return, which therefore stands at 81h + 6 = 87h.
    EXPECT_EQ(mem.Read8(FarPtr(psp, 0x80)), 6);
    std::string tail(6, '\0');
    mem.ReadBlock(FarPtr(psp, 0x81), tail.data(), 6);
    EXPECT_EQ(tail, " /A  b");
    EXPECT_EQ(mem.Read8(FarPtr(psp, 0x87)), 0x0D);

    // The program owns all free conventional memory; the top word says where it ends.
    std::vector<Mcb> chain = WalkChain(mm);
    const Mcb* own = FindBlock(chain, psp);
    // ASSERT macros return without a value and cannot be used in a callback that returns int, so
    // the failure is recorded and the callback left by hand.
    if (own == nullptr) {
      ADD_FAILURE() << "no block for the PSP";
      return 0;
    }
    EXPECT_EQ(own->owner, psp);
    EXPECT_EQ(own->name, "ZELTEST");
    EXPECT_EQ(mem.Read16(FarPtr(psp, 2)), psp + own->size);
    EXPECT_EQ(psp + own->size, 0x9FFF);
    EXPECT_EQ(LargestFree(mm), 0);

    uint16_t env = mem.Read16(FarPtr(psp, 0x2C));
    const Mcb* envBlock = FindBlock(chain, env);
    if (envBlock == nullptr) {
      ADD_FAILURE() << "no block for the environment";
      return 0;
    }
    EXPECT_EQ(envBlock->owner, psp);
    std::string path;
    std::vector<std::string> strings = EnvStrings(mem, env, &path);
    // The default COMSPEC and PATH come ahead of the configured strings.
    EXPECT_EQ(strings, (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "FOO=bar",
                                                 "87=NO"}));
    EXPECT_EQ(path, "C:\\ZELTEST.EXE");

    // The notional stack lies inside the block, and shrinking to it works.
    FarPtr stack = mm.dos().ProgramStack();
    EXPECT_GT(stack.seg, psp);
    uint16_t keep = static_cast<uint16_t>((stack.seg - psp) + (stack.off + 31) / 16);
    EXPECT_LE(keep, own->size);
    EXPECT_GE(keep, 0x1010);
    EXPECT_FALSE(Dos21(mm, 0x4A00, keep, 0, 0, psp).Carry());
    EXPECT_GT(LargestFree(mm), 0x8000);
    return 3;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(m.dos().CurrentPsp(), shell);
  // 4Dh returns the way the program ended in AH, 0 for a normal end, and its exit code in AL.
  EXPECT_EQ(Dos21(m, 0x4D00).AX(), 0x0003);
}

TEST(Process, ConfiguredComspecAndPathAreNotDoubled) {
  MachineConfig cfg = TestConfig();
  cfg.environment = {"PATH=C:\\BIN", "COMSPEC=D:\\SHELL.COM"};
  Machine m(cfg);
  m.dos().RunProgram("A.EXE", "", [&](Machine& mm) -> int {
    uint16_t env = mm.Mem().Read16(FarPtr(mm.dos().CurrentPsp(), 0x2C));
    // Comparing the whole list catches an added default as well as a changed order.
    EXPECT_EQ(EnvStrings(mm.Mem(), env, nullptr), cfg.environment);
    return 0;
  });
}

TEST(Process, NestedProgramGivesBackItsMemoryAndVectors) {
  Machine m(TestConfig());
  const uint16_t shellLargest = LargestFree(m);
  m.dos().RunProgram("PARENT.EXE", "", [&](Machine& mm) -> int {
    ShrinkToStack(mm);
    const uint16_t parent = mm.dos().CurrentPsp();
    const uint16_t before = LargestFree(mm);
    const FarPtr int23 = mm.GetVector(0x23);
    const FarPtr int24 = mm.GetVector(0x24);
    uint16_t childPsp = 0;
    int code = mm.dos().RunProgram("CHILD.EXE", " x", [&](Machine& c) -> int {
      childPsp = c.dos().CurrentPsp();
      EXPECT_EQ(c.Mem().Read16(FarPtr(childPsp, 0x16)), parent);
      ShrinkToStack(c);
      // These two blocks are never freed by the child, so the parent's largest free block can only
      // match again if DOS releases them at exit.
      EXPECT_FALSE(Dos21(c, 0x4800, 0x100).Carry());
      EXPECT_FALSE(Dos21(c, 0x4800, 0x2000).Carry());
      // The child hooks the break and critical-error vectors and never unhooks.
      Dos21(c, 0x2523, 0, 0, 0x1234, 0, 0x5678);
      // 25h takes the vector number in AL and the new address in DS:DX, here 8765:4321.
      Dos21(c, 0x2524, 0, 0, 0x4321, 0, 0x8765);
      // 4Ch ends the child at once, so nothing after it in the callback may run.
      Dos21(c, 0x4C07);
      ADD_FAILURE() << "4Ch returned";
      return 0;
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(Dos21(mm, 0x4D00).AX(), 0x0007);
    EXPECT_EQ(Dos21(mm, 0x4D00).AX(), 0x0000);  // reported once
    EXPECT_EQ(mm.dos().CurrentPsp(), parent);
    EXPECT_EQ(LargestFree(mm), before);
    // No block may still name the dead child as its owner, its environment included.
    for (const Mcb& b : WalkChain(mm)) EXPECT_NE(b.owner, childPsp);
    EXPECT_EQ(mm.GetVector(0x23), int23);
    EXPECT_EQ(mm.GetVector(0x24), int24);
    return 0;
  });
  EXPECT_EQ(LargestFree(m), shellLargest);
}

TEST(Process, UpperBlocksAreFreedAtExitEvenWhenUnlinked) {
  Machine m(TestConfig());
  for (bool freeOwnBlock : {false, true}) {
    SCOPED_TRACE(freeOwnBlock ? "freed by the program" : "left to DOS");
    m.dos().RunProgram("T.EXE", "", [&](Machine& c) -> int {
      ShrinkToStack(c);
      // Links upper memory into the MCB chain; the next call selects first fit in upper memory
      // only, so the allocation cannot come from below.
      Dos21(c, 0x5803, 1);
      Dos21(c, 0x5801, 0x40);
      Regs r = Dos21(c, 0x4800, 0x100);
      EXPECT_FALSE(r.Carry());
      EXPECT_EQ(r.AX(), kUmbFirstSeg + 1);
      Dos21(c, 0x5803, 0);  // the system unlinks before it ends
      Dos21(c, 0x5801, 0);
      if (freeOwnBlock) {
        // The block is freed by its segment while the upper area is out of the chain, and that
        // must still work.
        EXPECT_FALSE(Dos21(c, 0x4900, 0, 0, 0, r.AX()).Carry());
      }
      return 0;
    });
    // The walk reaches the upper area only while it is linked. Its single free block must then be
    // the last in the chain.
    Dos21(m, 0x5803, 1);
    const Mcb umb = WalkChain(m).back();
    EXPECT_EQ(umb.seg, kUmbFirstSeg);
    EXPECT_EQ(umb.owner, 0);
    // One block of this size means the area has merged again: everything between the two limits
    // except the header paragraph. The second pass also starts from that state.
    EXPECT_EQ(umb.size, kUmbTopSeg - kUmbFirstSeg - 1);
    Dos21(m, 0x5803, 0);
  }
}

class ExecTest : public ::testing::Test {
 protected:
  ExecTest() : m(TestConfig()) {
    m.dos().RegisterProgram("CHILD.EXE", [this](Machine& c) -> int {
      ++runs;
      uint16_t psp = c.dos().CurrentPsp();
      uint8_t n = c.Mem().Read8(FarPtr(psp, 0x80));
      seenTail.assign(n, '\0');
      c.Mem().ReadBlock(FarPtr(psp, 0x81), seenTail.data(), n);
      std::string path;
      EnvStrings(c.Mem(), c.Mem().Read16(FarPtr(psp, 0x2C)), &path);
      seenPath = path;
      // 5Dh is the first letter of the name in the FCB at 5Ch, just after the drive byte.
      seenFcb = c.Mem().Read8(FarPtr(psp, 0x5D));
      seenEnv = EnvStrings(c.Mem(), c.Mem().Read16(FarPtr(psp, 0x2C)), nullptr);
      // The tail length is part of the exit code, so " one two" must come back as 48.
      return 40 + n;
    });
  }

  // Writes the path, the tail and the parameter block into the running program's
  // own memory (its PSP and the paragraphs after it) and calls 4B00h.
  Regs Exec(const std::string& path, const std::string& tail, uint16_t env = 0,
           uint8_t function = 0) {
    Memory& mem = m.Mem();
    uint16_t psp = m.dos().CurrentPsp();
    // The PSP takes 10h paragraphs, so this is the first one after it. The path goes at offset 0,
    // the counted tail at 100h and the parameter block at 200h. The caller must have kept enough
    // memory and must not need what was there.
    uint16_t data = static_cast<uint16_t>(psp + 0x10);
    mem.WriteString(FarPtr(data, 0), path);
    mem.Write8(FarPtr(data, 0x100), static_cast<uint8_t>(tail.size()));
    mem.WriteBlock(FarPtr(data, 0x101), tail.data(), tail.size());
    mem.Write8(FarPtr(data, static_cast<uint16_t>(0x101 + tail.size())), 0x0D);
    FarPtr block(data, 0x200);
    // An environment segment of 0 lets the child inherit a copy of the parent's strings.
    mem.Write16(block, env);
    mem.WriteFar(block + 2, FarPtr(data, 0x100));
    mem.WriteFar(block + 6, FarPtr(psp, 0x5C));
    mem.WriteFar(block + 10, FarPtr(psp, 0x6C));
    // Twelve bytes: drive 0, eight for the name and three for the extension. The child should find
    // the N at 5Dh in its own PSP.
    mem.WriteBlock(FarPtr(psp, 0x5C), "\0NAME    TXT", 12);
    // 4Bh takes the path in DS:DX and the parameter block in ES:BX.
    return Dos21(m, static_cast<uint16_t>(0x4B00 | function), block.off, 0, 0, block.seg, data);
  }

  Machine m;
  int runs = 0;
  std::string seenTail, seenPath;
  std::vector<std::string> seenEnv;
  uint8_t seenFcb = 0;
};

TEST_F(ExecTest, RegisteredProgramByAnySpelling) {
  struct Row {
    const char* path;
    const char* fullPath;
  };
  // A missing extension becomes .EXE, case is ignored, and a directory does not prevent the match
  // but stays in the path the child sees. CHILD.COM also starts the program registered as
  // CHILD.EXE, whereas CHILD.BAT does not.
  const Row rows[] = {
      {"CHILD", "C:\\CHILD.EXE"},
      {"child.exe", "C:\\CHILD.EXE"},
      {"C:\\SOME\\DIR\\CHILD.EXE", "C:\\SOME\\DIR\\CHILD.EXE"},
      {"d:Child.Com", "D:\\CHILD.COM"},
  };
  m.dos().RunProgram("PARENT.EXE", "", [&](Machine& mm) -> int {
    ShrinkToStack(mm);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.path);
      int before = runs;
      Regs r = Exec(row.path, " one two");
      EXPECT_FALSE(r.Carry()) << r.AX();
      EXPECT_EQ(runs, before + 1);
      EXPECT_EQ(seenTail, " one two");
      EXPECT_EQ(seenPath, row.fullPath);
      EXPECT_EQ(seenFcb, 'N');  // the first FCB came from the block
      EXPECT_EQ(Dos21(mm, 0x4D00).AX(), 40 + 8);
    }
    // Not registered, not on any drive: file not found.
    for (const char* missing : {"CHILD.BAT", "OTHER.EXE"}) {
      Regs r = Exec(missing, "");
      EXPECT_TRUE(r.Carry()) << missing;
      // Either file not found or path not found is accepted.
      EXPECT_TRUE(r.AX() == 2 || r.AX() == 3) << missing << " " << r.AX();
    }
    return 0;
  });
  // One run for each row; the missing names must not have started the child.
  EXPECT_EQ(runs, 4);
}

TEST_F(ExecTest, EnvironmentInheritedOrFromTheBlock) {
  m.dos().RunProgram("PARENT.EXE", "", [&](Machine& mm) -> int {
    ShrinkToStack(mm);
    uint16_t own = mm.Mem().Read16(FarPtr(mm.dos().CurrentPsp(), 0x2C));
    EXPECT_FALSE(Exec("CHILD", "").Carry());
    EXPECT_EQ(seenEnv, EnvStrings(mm.Mem(), own, nullptr));
    // A block of the parent's own holding other strings.
    uint16_t env = Dos21(mm, 0x4800, 2).AX();
    // The twelfth byte is the literal's own closing zero. The two paragraphs allocated give 32
    // bytes, enough for the strings.
    mm.Mem().WriteBlock(FarPtr(env, 0), "A=1\0B=two\0\0", 12);
    EXPECT_FALSE(Exec("CHILD", "", env).Carry());
    EXPECT_EQ(seenEnv, (std::vector<std::string>{"A=1", "B=two"}));
    // Only load-and-execute is offered.
    Regs r = Exec("CHILD", "", 0, 0x01);
    EXPECT_TRUE(r.Carry());
    // Error 1 is invalid function, and the run count below shows that this call started nothing.
    EXPECT_EQ(r.AX(), 1);
    return 0;
  });
  EXPECT_EQ(runs, 2);
}

TEST_F(ExecTest, ParentHoldingAllMemoryGetsError8) {
  // This parent does not shrink, so no memory is left for the child. EXEC must fail with error 8,
  // not enough memory, before the child's code runs.
  m.dos().RunProgram("GREEDY.EXE", "", [&](Machine&) -> int {
    Regs r = Exec("CHILD.EXE", "");
    EXPECT_TRUE(r.Carry());
    EXPECT_EQ(r.AX(), 8);
    EXPECT_EQ(runs, 0);
    return 0;
  });
}

TEST_F(ExecTest, CtrlCInTheChildEndsItWithType1) {
  m.dos().RegisterProgram("READER.EXE", [](Machine& c) -> int {
    Dos21(c, 0x0100);  // waits for a key; Ctrl-C arrives
    ADD_FAILURE() << "the read returned";
    return 0;
  });
  m.dos().RunProgram("PARENT.EXE", "", [&](Machine& mm) -> int {
    ShrinkToStack(mm);
    KeyEvent ctrlC;
    // Scan code 2Eh in the high byte and character 03h in the low one. The key is posted before
    // EXEC, so it is already waiting when the child reads.
    ctrlC.word = 0x2E03;
    mm.PostKey(ctrlC);
    ConsoleCapture out(mm);
    Regs r = Exec("READER", "");
    // EXEC itself succeeded, so carry is clear; the break shows only in 4Dh, where type 1 in AH
    // gives 0100h.
    EXPECT_FALSE(r.Carry());
    EXPECT_EQ(Dos21(mm, 0x4D00).AX(), 0x0100);
    EXPECT_EQ(out.Text(), "^C\r\n");
    return 0;
  });
}

TEST_F(ExecTest, HostProgramGetsTheTailAsArgumentsWithoutAShell) {
  std::string dir = ::testing::TempDir() + "doscore_exec_XXXXXX";
  // mkdtemp writes the unique name over the X characters, so it needs the string's own writable
  // buffer.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  {
    std::ofstream script(dir + "/TOOL.EXE");
    // The script writes one argument per line to a file beside itself and exits with 40 plus their
    // number, which makes both the splitting and the exit code visible.
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\nexit $(( $# + 40 ))\n";
  }
  ASSERT_EQ(chmod((dir + "/TOOL.EXE").c_str(), 0755), 0);
  MachineConfig cfg = TestConfig();
  cfg.drives = {DriveMapping{'C', dir}};
  Machine hm(cfg);
  if (!hm.dos().files().HostPath("C:\\TOOL.EXE")) GTEST_SKIP() << "drive mapping not available yet";
  hm.dos().RunProgram("PARENT.EXE", "", [&](Machine& mm) -> int {
    ShrinkToStack(mm);
    Memory& mem = mm.Mem();
    uint16_t data = static_cast<uint16_t>(mm.dos().CurrentPsp() + 0x10);
    // Blanks separate arguments, and two in a row make no empty one. The semicolon and $HOME must
    // arrive unchanged, which they would not if a shell read the line.
    const std::string tail = " one  two;rm $HOME";
    mem.WriteString(FarPtr(data, 0), "c:\\tool.exe");
    mem.Write8(FarPtr(data, 0x100), static_cast<uint8_t>(tail.size()));
    mem.WriteBlock(FarPtr(data, 0x101), tail.data(), tail.size());
    FarPtr block(data, 0x200);
    mem.Write16(block, 0);
    mem.WriteFar(block + 2, FarPtr(data, 0x100));
    Regs r = Dos21(mm, 0x4B00, block.off, 0, 0, block.seg, data);
    EXPECT_FALSE(r.Carry()) << r.AX();
    // Three arguments plus 40.
    EXPECT_EQ(Dos21(mm, 0x4D00).AX(), 43);
    mem.WriteString(FarPtr(data, 0), "c:\\absent.exe");
    r = Dos21(mm, 0x4B00, block.off, 0, 0, block.seg, data);
    EXPECT_TRUE(r.Carry());
    EXPECT_EQ(r.AX(), 2);
    return 0;
  });
  std::ifstream args(dir + "/args.txt");
  std::stringstream text;
  text << args.rdbuf();
  // The exact text shows where the tail was split and that $HOME was not expanded.
  EXPECT_EQ(text.str(), "one\ntwo;rm\n$HOME\n");
}

TEST(Process, TerminationTypesAndInt20) {
  Machine m(TestConfig());
  struct Row {
    const char* what;
    std::function<void(Machine&)> body;
    uint16_t status;
  };
  // The status has the type in its high byte and the code in its low one: 4C2Ah ends as 002Ah, and
  // 3105h as type 3 with code 5. Only the last body simply returns, so its status is the
  // callback's 9.
  const Row rows[] = {
      {"4Ch", [](Machine& c) { Dos21(c, 0x4C2A); }, 0x002A},
      {"00h", [](Machine& c) { Dos21(c, 0x0000); }, 0x0000},
      {"int 20h", [](Machine& c) { Regs r; c.Int(0x20, r); }, 0x0000},
      {"int 23h default", [](Machine& c) { Regs r; c.Int(0x23, r); }, 0x0100},
      {"31h stays resident", [](Machine& c) { Dos21(c, 0x3105, 0, 0, 0x20); }, 0x0305},
      {"return value", [](Machine&) {}, 0x0009},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    uint16_t psp = 0;
    m.dos().RunProgram("T.EXE", "", [&](Machine& c) -> int {
      psp = c.dos().CurrentPsp();
      row.body(c);
      return 9;
    });
    EXPECT_EQ(m.dos().ExitStatus(), row.status);
    // If several blocks carry the program's PSP as owner, the last in the chain decides. It must
    // be the program's own block, cut to the 20h paragraphs requested in DX.
    bool kept = false;
    for (const Mcb& b : WalkChain(m))
      if (b.owner == psp) kept = b.seg + 1 == psp && b.size == 0x20;
    // Only the resident program may keep memory; for the other endings no such block may remain.
    EXPECT_EQ(kept, row.status == 0x0305);
  }
}

}  // namespace
}  // namespace pc::dostest
