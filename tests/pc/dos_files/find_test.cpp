// Find first / find next over a prepared folder: wildcards, attribute masks,
// "." and "..", the DTA record, independent searches and the error numbers.
#include <sys/stat.h>

#include "pc/dos/host_fs.h"
#include "tests/pc/dos_files/dos_files_fixture.h"

namespace pc::filetest {
namespace {

// Runs DOS find-first (4Eh) and find-next (4Fh) against a host folder with known contents. SetUp
// fills the folder, SetDta chooses where results land, and FindAll drives a whole search into a
// list of names. DOS keeps each search's state in the current DTA, so a test must select the right
// DTA before every call that starts or continues a search. Both DTAs lie in the fixture's scratch
// block, above the path slots that PathCall overwrites.
class FindTest : public DosFilesTest {
 protected:
  static constexpr uint16_t kDta1 = 0x0400;
  static constexpr uint16_t kDta2 = 0x0480;

  // The base SetUp must come first, because the hidden attribute is set through int 21h on the
  // booted machine. The name longname.text does not fit 8.3 and is in none of the expected lists.
  void SetUp() override {
    DosFilesTest::SetUp();
    WriteHost("A.TXT", "12345");
    WriteHost("b.doc", "");
    WriteHost("c.txt", "x");
    WriteHost("README", "r");
    WriteHost("HIDDEN.SYS", "h");
    WriteHost("longname.text", "invisible");
    WriteHost("RO.TXT", "ro");
    ASSERT_EQ(chmod(Host("RO.TXT").c_str(), 0444), 0);
    MkHostDir("SUB");
    WriteHost("SUB/X.TXT", "x");
    ASSERT_FALSE(PathCall(0x4301, "HIDDEN.SYS", 0x22).Carry());
  }

  void SetDta(uint16_t off) {
    Regs r;
    r.SetAH(0x1A);
    r.ds = seg;
    r.SetDX(off);
    Call(r);
  }
  // The name field holds at most 8+1+3 characters and a terminating zero, hence 13.
  std::string NameAt(uint16_t dta) { return m->Mem().ReadString(At(uint16_t(dta + 0x1E)), 13); }

  // All names a search finds, or "E<n>" for the error that ended it at once.
  std::vector<std::string> FindAll(const std::string& pattern, uint16_t attr) {
    SetDta(kDta1);
    std::vector<std::string> names;
    Regs r = PathCall(0x4E00, pattern, attr);
    // Only a failing first call yields an "E" entry. Once something was found, the search has to
    // end with 12h (18), which is checked after the loop.
    if (r.Carry()) return {"E" + std::to_string(r.AX())};
    while (!r.Carry()) {
      names.push_back(NameAt(kDta1));
      r = Call(0x4F00);
    }
    EXPECT_EQ(r.AX(), 0x12);
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(FindTest, PatternsAndAttributes) {
  struct Case {
    const char* pattern;
    uint16_t attr;
    Names expected;
  };
  // The attribute adds hidden (02h) or directory (10h) entries to the normal ones; it does not
  // filter, so RO.TXT appears even with 00h. Order counts, since whole vectors are compared. A
  // missing plain name gives error 2, an unmatched wildcard 18, a missing folder 3.
  const Case kCases[] = {
      {"*.*", 0x00, {"A.TXT", "B.DOC", "C.TXT", "README", "RO.TXT"}},
      {"*.*", 0x01, {"A.TXT", "B.DOC", "C.TXT", "README", "RO.TXT"}},
      {"*.*", 0x10, {"A.TXT", "B.DOC", "C.TXT", "README", "RO.TXT", "SUB"}},
      {"*.*", 0x02, {"A.TXT", "B.DOC", "C.TXT", "HIDDEN.SYS", "README", "RO.TXT"}},
      {"*.*", 0x27, {"A.TXT", "B.DOC", "C.TXT", "HIDDEN.SYS", "README", "RO.TXT"}},
      {"*.TXT", 0x00, {"A.TXT", "C.TXT", "RO.TXT"}},
      {"*", 0x10, {"README", "SUB"}},
      {"?.*", 0x00, {"A.TXT", "B.DOC", "C.TXT"}},
      {"c.TXT", 0x00, {"C.TXT"}},
      {"SUB", 0x10, {"SUB"}},
      {"SUB", 0x00, {"E2"}},
      {"SUB\\*.*", 0x10, {".", "..", "X.TXT"}},
      {"C:\\SUB\\*.*", 0x00, {"X.TXT"}},
      {"SUB\\..\\R*", 0x00, {"README"}},  // "R*" leaves the extension blank
      {"*.XYZ", 0x00, {"E18"}},
      {"NOFILE.TXT", 0x00, {"E2"}},
      {"NODIR\\*.*", 0x00, {"E3"}},
      {"*.*", 0x08, {"E18"}},  // no volume labels on these drives
  };
  for (const Case& c : kCases)
    EXPECT_EQ(FindAll(c.pattern, c.attr), c.expected) << c.pattern << " attr " << c.attr;
}

TEST_F(FindTest, DtaRecordDescribesTheEntry) {
  SetDta(kDta1);
  Regs r = PathCall(0x4E00, "A.TXT", 0);
  ASSERT_FALSE(r.Carry());
  Memory& mem = m->Mem();
  struct stat st;
  ASSERT_EQ(stat(Host("A.TXT").c_str(), &st), 0);
  DosStamp s = StampFromUnix(int64_t(st.st_mtime));
  EXPECT_EQ(mem.Read8(At(kDta1 + 0x15)), 0x20);
  EXPECT_EQ(mem.Read16(At(kDta1 + 0x16)), s.time);
  EXPECT_EQ(mem.Read16(At(kDta1 + 0x18)), s.date);
  EXPECT_EQ(mem.Read32(At(kDta1 + 0x1A)), 5u);
  EXPECT_EQ(NameAt(kDta1), "A.TXT");
  // "A.TXT" has five characters, so its terminator is at 1Eh + 5.
  EXPECT_EQ(mem.Read8(At(kDta1 + 0x1E + 5)), 0);
  ASSERT_FALSE(PathCall(0x4E00, "RO.TXT", 0).Carry());
  // Archive (20h) plus read-only (01h), the latter from the host mode 0444.
  EXPECT_EQ(mem.Read8(At(kDta1 + 0x15)), 0x21);
  ASSERT_FALSE(PathCall(0x4E00, "SUB", 0x10).Carry());
  EXPECT_EQ(mem.Read8(At(kDta1 + 0x15)), 0x10);
  EXPECT_EQ(mem.Read32(At(kDta1 + 0x1A)), 0u);
  // The DTA address is what 2Fh reports.
  Regs g = Call(0x2F00);
  EXPECT_EQ(FarPtr(g.es, g.BX()), At(kDta1));
}

TEST_F(FindTest, TwoSearchesInTwoDtasRunIndependently) {
  SetDta(kDta1);
  ASSERT_FALSE(PathCall(0x4E00, "*.TXT", 0).Carry());
  SetDta(kDta2);
  ASSERT_FALSE(PathCall(0x4E00, "SUB\\*.*", 0x10).Carry());
  Names a{NameAt(kDta1)}, b{NameAt(kDta2)};
  // Each search has two names left after its first, so the third round fails in both and adds
  // nothing.
  for (int i = 0; i < 3; ++i) {
    SetDta(kDta1);
    if (!Call(0x4F00).Carry()) a.push_back(NameAt(kDta1));
    SetDta(kDta2);
    if (!Call(0x4F00).Carry()) b.push_back(NameAt(kDta2));
  }
  EXPECT_EQ(a, (Names{"A.TXT", "C.TXT", "RO.TXT"}));
  EXPECT_EQ(b, (Names{".", "..", "X.TXT"}));
}

TEST_F(FindTest, FilesMadeMeanwhileAreSeenByTheNextSearch) {
  EXPECT_EQ(FindAll("N*.*", 0), (Names{"E18"}));
  // Written on the host, not through DOS, so a folder listing kept from the first search would
  // miss it.
  WriteHost("new.txt", "");
  EXPECT_EQ(FindAll("N*.*", 0), (Names{"NEW.TXT"}));
  int h = Create("NEXT.TXT");
  Close(h);
  EXPECT_EQ(FindAll("N*.*", 0), (Names{"NEW.TXT", "NEXT.TXT"}));
}

TEST_F(FindTest, DevicesAreFound) {
  SetDta(kDta1);
  // SUB holds no file called NUL; the device name matches in any existing folder, with attribute
  // 40h and no second match.
  Regs r = PathCall(0x4E00, "\\SUB\\NUL", 0);
  ASSERT_FALSE(r.Carry());
  EXPECT_EQ(NameAt(kDta1), "NUL");
  EXPECT_EQ(m->Mem().Read8(At(kDta1 + 0x15)), 0x40);
  EXPECT_TRUE(Call(0x4F00).Carry());
}

TEST_F(FindTest, NextWithoutFirstFindsNothing) {
  SetDta(0x0600);
  // 43 bytes is the whole record: 1Eh (30) plus the 13-byte name, so no search state remains.
  m->Mem().Fill(At(0x0600), 0, 43);
  Regs r = Call(0x4F00);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.AX(), 0x12);
}

}  // namespace
}  // namespace pc::filetest
