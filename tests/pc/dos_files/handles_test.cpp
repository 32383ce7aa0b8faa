// File handles: transfers and positions, DOS error numbers, share modes and
// region locks between handles, inheritance, IOCTL, time stamps, attributes
// and the extended open and create functions.
#include <sys/stat.h>

#include "pc/dos/host_fs.h"
#include "tests/pc/dos_files/dos_files_fixture.h"

namespace pc::filetest {
namespace {

using HandleTest = DosFilesTest;

constexpr uint16_t kPspHandleCount = 0x32;
constexpr uint16_t kPspHandlePtr = 0x34;

TEST_F(HandleTest, ReadWriteSeekAndTruncate) {
  int h = Create("DATA.BIN");
  ASSERT_GE(h, 0);
  EXPECT_EQ(WriteH(h, "hello world"), 11);
  EXPECT_EQ(SeekH(h, 0, 0), 0);
  EXPECT_EQ(ReadH(h, 5), "hello");
  EXPECT_EQ(SeekH(h, 1, 1), 6);
  EXPECT_EQ(ReadH(h, 100), "world");
  EXPECT_EQ(ReadH(h, 100), "");  // at the end: 0 bytes, no error
  EXPECT_EQ(SeekH(h, 2, -5), 6);
  EXPECT_EQ(ReadH(h, 1), "w");
  // A write of no bytes cuts the file at the position, or extends it.
  EXPECT_EQ(SeekH(h, 0, 5), 5);
  EXPECT_EQ(WriteH(h, ""), 0);
  EXPECT_EQ(ReadHost("DATA.BIN"), "hello");
  EXPECT_EQ(SeekH(h, 0, 100), 100);
  EXPECT_EQ(WriteH(h, ""), 0);
  EXPECT_EQ(std::filesystem::file_size(Host("DATA.BIN")), 100u);
  // A position before the start wraps as DOS's 32-bit position does.
  EXPECT_EQ(SeekH(h, 0, 0), 0);
  EXPECT_EQ(SeekH(h, 1, -1), 0xFFFFFFFF);
  EXPECT_EQ(ReadH(h, 10), "");
  EXPECT_EQ(Close(h), 0);
}

TEST_F(HandleTest, CommonFailuresGiveDosErrorNumbers) {
  WriteHost("FILE.TXT", "x");
  WriteHost("RO.TXT", "x");
  ASSERT_EQ(chmod(Host("RO.TXT").c_str(), 0444), 0);
  MkHostDir("DIR");
  WriteHost("DIR/F.TXT", "x");
  MkHostDir("EMPTY");
  std::string other = zeltest::MakeTempDir();
  MachineConfig c = Config();
  c.drives.push_back(DriveMapping{'D', other});
  Boot(c);

  struct Case {
    const char* what;
    std::function<Regs(HandleTest&)> call;
    uint16_t error;
  };
  const std::vector<Case> kCases = {
      {"open missing file", [](HandleTest& t) { return t.PathCall(0x3D00, "NOPE.TXT"); }, 0x02},
      {"open in missing dir", [](HandleTest& t) { return t.PathCall(0x3D00, "NODIR\\F.TXT"); }, 0x03},
      {"open on missing drive", [](HandleTest& t) { return t.PathCall(0x3D00, "Q:\\F.TXT"); }, 0x03},
      {"open a directory", [](HandleTest& t) { return t.PathCall(0x3D00, "DIR"); }, 0x05},
      {"open with wildcard", [](HandleTest& t) { return t.PathCall(0x3D00, "*.TXT"); }, 0x02},
      {"access code 3", [](HandleTest& t) { return t.PathCall(0x3D03, "FILE.TXT"); }, 0x0C},
      {"share mode 50h", [](HandleTest& t) { return t.PathCall(0x3D50, "FILE.TXT"); }, 0x0C},
      {"write a read-only file", [](HandleTest& t) { return t.PathCall(0x3D01, "RO.TXT"); }, 0x05},
      {"create over read-only", [](HandleTest& t) { return t.PathCall(0x3C00, "RO.TXT"); }, 0x05},
      {"create in missing dir", [](HandleTest& t) { return t.PathCall(0x3C00, "NODIR\\N.TXT"); }, 0x03},
      {"create new, exists", [](HandleTest& t) { return t.PathCall(0x5B00, "FILE.TXT"); }, 0x50},
      {"read bad handle", [](HandleTest& t) { return t.Call(0x3F00, 42, 1, kData); }, 0x06},
      {"close bad handle", [](HandleTest& t) { return t.Call(0x3E00, 19); }, 0x06},
      {"seek bad handle", [](HandleTest& t) { return t.Call(0x4200, 250); }, 0x06},
      {"mkdir existing", [](HandleTest& t) { return t.PathCall(0x3900, "DIR"); }, 0x05},
      {"mkdir in missing dir", [](HandleTest& t) { return t.PathCall(0x3900, "NODIR\\X"); }, 0x03},
      {"rmdir not empty", [](HandleTest& t) { return t.PathCall(0x3A00, "DIR"); }, 0x05},
      {"rmdir missing", [](HandleTest& t) { return t.PathCall(0x3A00, "NODIR"); }, 0x03},
      {"rmdir a file", [](HandleTest& t) { return t.PathCall(0x3A00, "FILE.TXT"); }, 0x03},
      {"rmdir current",
       [](HandleTest& t) {
         t.PathCall(0x3B00, "EMPTY");
         return t.PathCall(0x3A00, "\\EMPTY");
       },
       0x10},
      {"chdir missing", [](HandleTest& t) { return t.PathCall(0x3B00, "NODIR"); }, 0x03},
      {"chdir to a file", [](HandleTest& t) { return t.PathCall(0x3B00, "FILE.TXT"); }, 0x03},
      {"delete missing", [](HandleTest& t) { return t.PathCall(0x4100, "NOPE.TXT"); }, 0x02},
      {"delete read-only", [](HandleTest& t) { return t.PathCall(0x4100, "RO.TXT"); }, 0x05},
      {"delete a directory", [](HandleTest& t) { return t.PathCall(0x4100, "DIR"); }, 0x05},
      {"rename missing", [](HandleTest& t) { return t.PathCall(0x5600, "NOPE.TXT", 0, "NEW.TXT"); }, 0x02},
      {"rename onto existing",
       [](HandleTest& t) { return t.PathCall(0x5600, "FILE.TXT", 0, "DIR\\F.TXT"); }, 0x05},
      {"rename across drives",
       [](HandleTest& t) { return t.PathCall(0x5600, "FILE.TXT", 0, "D:\\FILE.TXT"); }, 0x11},
      {"attributes of missing", [](HandleTest& t) { return t.PathCall(0x4300, "NOPE.TXT"); }, 0x02},
      {"current dir of bad drive", [](HandleTest& t) { return t.Call(0x4700, 0, 0, 17); }, 0x0F},
      {"lock on a device", [](HandleTest& t) { return t.Call(0x5C00, 1); }, 0x01},
  };
  for (const Case& c : kCases) {
    Regs r = c.call(*this);
    EXPECT_TRUE(r.Carry()) << c.what;
    EXPECT_EQ(r.AX(), c.error) << c.what;
    PathCall(0x3B00, "\\");
  }
  // And what must still work after all that.
  EXPECT_FALSE(PathCall(0x3A00, "EMPTY").Carry());
  EXPECT_FALSE(PathCall(0x5600, "FILE.TXT", 0, "DIR\\MOVED.TXT").Carry());
  EXPECT_EQ(ReadHost("DIR/MOVED.TXT"), "x");
}

TEST_F(HandleTest, ReadOnlyAccessAndWriteOnlyAccess) {
  WriteHost("F.TXT", "abc");
  int r = Open("F.TXT", 0);
  int w = Open("F.TXT", 1);
  ASSERT_GE(r, 0);
  ASSERT_GE(w, 0);
  EXPECT_EQ(WriteH(r, "x"), -5);
  EXPECT_EQ(ReadH(w, 1), "E5");
  EXPECT_EQ(ReadH(r, 3), "abc");
}

struct ShareCase {
  uint8_t first;
  uint8_t second;
  bool allowed;
};

TEST_F(HandleTest, ShareModesBetweenTwoHandles) {
  // Access in bits 0-2 (0 read, 1 write, 2 both), sharing in bits 4-6
  // (00h compatibility, 10h deny all, 20h deny write, 30h deny read, 40h deny none).
  constexpr ShareCase kCases[] = {
      {0x42, 0x42, true},   // deny none both
      {0x10, 0x40, false},  // deny all refuses even a reader
      {0x12, 0x10, false},
      {0x20, 0x40, true},   // deny write lets a reader in
      {0x20, 0x41, false},  //   but not a writer
      {0x31, 0x41, true},   // deny read lets a writer in
      {0x31, 0x40, false},  //   but not a reader
      {0x41, 0x20, false},  // the new open would deny the writer already there
      {0x40, 0x20, true},   // deny write next to an existing reader
      {0x20, 0x20, true},   // two readers denying writes
      {0x40, 0x30, false},  // deny read next to an existing reader
      {0x02, 0x00, true},   // compatibility mode within one process
      {0x02, 0x40, false},  // compatibility mode does not mix with the others
      {0x40, 0x00, false},
  };
  WriteHost("S.DAT", "data");
  for (const ShareCase& c : kCases) {
    int a = Open("S.DAT", c.first);
    ASSERT_GE(a, 0) << std::hex << int(c.first);
    int b = Open("S.DAT", c.second);
    if (c.allowed) {
      EXPECT_GE(b, 0) << std::hex << int(c.first) << " then " << int(c.second);
    } else {
      EXPECT_EQ(b, -0x20) << std::hex << int(c.first) << " then " << int(c.second);
    }
    if (b >= 0) Close(b);
    Close(a);
  }
  // Closing the first handle lifts its denial.
  int a = Open("S.DAT", 0x12);
  ASSERT_GE(a, 0);
  EXPECT_EQ(Open("S.DAT", 0x40), -0x20);
  Close(a);
  int b = Open("S.DAT", 0x40);
  EXPECT_GE(b, 0);
}

TEST_F(HandleTest, CompatibilityModeIsPrivateToAProcess) {
  WriteHost("S.DAT", "data");
  int a = Open("S.DAT", 0x02);
  ASSERT_GE(a, 0);
  int child = -1;
  m->dos().RunProgram("C:\\CHILD.EXE", "", [&](Machine&) {
    child = Open("S.DAT", 0x00);
    return 0;
  });
  EXPECT_EQ(child, -0x20);
}

TEST_F(HandleTest, RegionLocks) {
  WriteHost("L.DAT", std::string(100, 'x'));
  int h1 = Open("L.DAT", 0x42);
  int h2 = Open("L.DAT", 0x42);
  ASSERT_GE(h1, 0);
  ASSERT_GE(h2, 0);
  auto lock = [&](int h, uint8_t al, uint32_t start, uint32_t len) {
    Regs r;
    r.SetAX(uint16_t(0x5C00 | al));
    r.SetBX(uint16_t(h));
    r.SetCX(uint16_t(start >> 16));
    r.SetDX(uint16_t(start));
    r.SetSI(uint16_t(len >> 16));
    r.SetDI(uint16_t(len));
    return Status(Call(r));
  };
  auto readAt = [&](int h, uint32_t pos, uint16_t n) {
    SeekH(h, 0, int32_t(pos));
    return ReadH(h, n);
  };
  auto writeAt = [&](int h, uint32_t pos, const std::string& s) {
    SeekH(h, 0, int32_t(pos));
    return WriteH(h, s);
  };
  ASSERT_EQ(lock(h1, 0, 10, 10), 0);           // [10, 20)
  EXPECT_EQ(lock(h2, 0, 15, 10), -0x21);       // overlaps
  EXPECT_EQ(lock(h1, 0, 19, 1), -0x21);        // overlaps the handle's own lock too
  EXPECT_EQ(lock(h2, 0, 20, 5), 0);            // [20, 25) touches but does not overlap
  EXPECT_EQ(readAt(h2, 5, 10), "E33");         // another handle reads into the lock
  EXPECT_EQ(readAt(h2, 0, 10), std::string(10, 'x'));
  EXPECT_EQ(readAt(h1, 10, 10), std::string(10, 'x'));  // the owner may
  EXPECT_EQ(writeAt(h2, 19, "y"), -0x21);
  EXPECT_EQ(writeAt(h1, 19, "y"), 1);
  EXPECT_EQ(lock(h1, 1, 10, 5), -0x21);        // unlock must name the locked region exactly
  EXPECT_EQ(lock(h2, 1, 10, 10), -0x21);       // and come from its owner
  EXPECT_EQ(lock(h1, 1, 10, 10), 0);
  EXPECT_EQ(lock(h1, 1, 10, 10), -0x21);       // not locked any more
  EXPECT_EQ(readAt(h2, 5, 10), std::string(10, 'x'));
  // Closing a handle drops its locks.
  EXPECT_EQ(lock(h2, 0, 50, 10), 0);
  EXPECT_EQ(readAt(h1, 55, 1), "E33");
  Close(h2);
  EXPECT_EQ(readAt(h1, 55, 1), "x");
}

TEST_F(HandleTest, InheritanceDuplicationAndNoInherit) {
  WriteHost("IN.TXT", "0123456789");
  int shared = Open("IN.TXT", 0x40);
  int privateH = Open("IN.TXT", 0xC0);  // no-inherit bit
  ASSERT_GE(shared, 0);
  ASSERT_GE(privateH, 0);
  EXPECT_EQ(ReadH(shared, 2), "01");
  std::string childRead, childPrivate;
  int childClose = 0;
  m->dos().RunProgram("C:\\CHILD.EXE", "", [&](Machine&) {
    childRead = ReadH(shared, 3);  // the same open file: the position is shared
    childPrivate = ReadH(privateH, 1);
    childClose = Close(shared);  // closes only the child's handle
    return 0;
  });
  EXPECT_EQ(childRead, "234");
  EXPECT_EQ(childPrivate, "E6");
  EXPECT_EQ(childClose, 0);
  EXPECT_EQ(ReadH(shared, 2), "56");

  // 45h: a second handle on the same open file.
  int dup = Result(Call(0x4500, uint16_t(shared)));
  ASSERT_GE(dup, 0);
  EXPECT_EQ(ReadH(dup, 1), "7");
  EXPECT_EQ(ReadH(shared, 1), "8");
  Close(dup);
  EXPECT_EQ(ReadH(shared, 1), "9");

  // 46h: standard output redirected into a file, then restored.
  int out = Create("OUT.TXT");
  ASSERT_GE(out, 0);
  int saved = Result(Call(0x4500, 1));
  ASSERT_GE(saved, 0);
  ASSERT_FALSE(Call(0x4600, uint16_t(out), 1).Carry());
  EXPECT_EQ(WriteH(1, "via stdout"), 10);
  ASSERT_FALSE(Call(0x4600, uint16_t(saved), 1).Carry());
  Close(saved);
  Close(out);
  EXPECT_EQ(ReadHost("OUT.TXT"), "via stdout");
  EXPECT_TRUE(Call(0x4400, 1).DX() & 0x80);  // handle 1 is the console again
  EXPECT_TRUE(Call(0x4600, 40, 1).Carry());
}

TEST_F(HandleTest, StandardHandlesAndProcessTable) {
  uint16_t psp = m->dos().CurrentPsp();
  EXPECT_EQ(m->Mem().Read16(FarPtr(psp, kPspHandleCount)), 20);
  EXPECT_EQ(m->Mem().ReadFar(FarPtr(psp, kPspHandlePtr)), FarPtr(psp, 0x18));
  // CON, CON, CON, AUX, PRN
  for (uint16_t h = 0; h < 5; ++h) EXPECT_TRUE(Call(0x4400, h).DX() & 0x80) << h;
  EXPECT_EQ(Call(0x4400, 0).DX() & 0x03, 0x03);  // CON: standard input and output
  EXPECT_EQ(Call(0x4400, 3).DX() & 0x03, 0x00);
  uint8_t con = m->Mem().Read8(FarPtr(psp, 0x18));
  EXPECT_EQ(m->Mem().Read8(FarPtr(psp, 0x19)), con);
  EXPECT_EQ(m->Mem().Read8(FarPtr(psp, 0x1A)), con);
  EXPECT_EQ(m->Mem().Read8(FarPtr(psp, 0x18 + 5)), 0xFF);
  // Opening takes the lowest free entry; the 21st handle does not exist.
  std::vector<int> hs;
  WriteHost("F.TXT", "");
  for (int i = 0; i < 15; ++i) hs.push_back(Open("F.TXT", 0));
  EXPECT_EQ(hs.front(), 5);
  EXPECT_EQ(hs.back(), 19);
  EXPECT_EQ(Open("F.TXT", 0), -4);
  // 67h: a larger table in a DOS block.
  ASSERT_FALSE(Call(0x6700, 30).Carry());
  EXPECT_EQ(m->Mem().Read16(FarPtr(psp, kPspHandleCount)), 30);
  EXPECT_NE(m->Mem().ReadFar(FarPtr(psp, kPspHandlePtr)).seg, psp);
  EXPECT_EQ(Open("F.TXT", 0), 20);
  EXPECT_EQ(ReadH(hs[3], 5), "");  // old handles survive the move
  EXPECT_EQ(Result(Call(0x6700, 10)), -4);  // handles above 10 are open
}

TEST_F(HandleTest, DeviceInformation) {
  int f = Create("F.TXT");
  ASSERT_GE(f, 0);
  EXPECT_EQ(Call(0x4400, uint16_t(f)).DX(), 0x40 | 2);  // drive C:, not written
  WriteH(f, "x");
  EXPECT_EQ(Call(0x4400, uint16_t(f)).DX(), 2);
  EXPECT_EQ(Result(Call(0x4401, uint16_t(f), 0, 0x20)), -1);
  int con = Open("CON", 2);
  ASSERT_GE(con, 0);
  uint16_t info = Call(0x4400, uint16_t(con)).DX();
  EXPECT_EQ(info & 0xA0, 0x80);  // a device, cooked
  ASSERT_FALSE(Call(0x4401, uint16_t(con), 0, uint16_t((info & 0xFF) | 0x20)).Carry());
  EXPECT_EQ(Call(0x4400, uint16_t(con)).DX() & 0x20, 0x20);
  // Another handle on CON is another open file: still cooked.
  EXPECT_EQ(Call(0x4400, 0).DX() & 0x20, 0);
  // Input status of a file: ready until the end.
  SeekH(f, 0, 0);
  EXPECT_EQ(Call(0x4406, uint16_t(f)).AL(), 0xFF);
  SeekH(f, 2, 0);
  EXPECT_EQ(Call(0x4406, uint16_t(f)).AL(), 0x00);
  EXPECT_EQ(Result(Call(0x4477, uint16_t(f))), -1);
}

TEST_F(HandleTest, TimeStampsFollowTheHostFile) {
  int h = Create("T.TXT");
  ASSERT_GE(h, 0);
  WriteH(h, "abc");
  const uint16_t time = (13 << 11) | (45 << 5) | 10;  // 13:45:20
  const uint16_t date = (16 << 9) | (2 << 5) | 29;    // 29.2.1996
  ASSERT_FALSE(Call(0x5701, uint16_t(h), time, date).Carry());
  WriteH(h, "def");  // written after the stamp was set: the stamp still wins
  Close(h);
  h = Open("T.TXT", 0);
  Regs r = Call(0x5700, uint16_t(h));
  EXPECT_EQ(r.CX(), time);
  EXPECT_EQ(r.DX(), date);
  Close(h);
  struct stat st;
  ASSERT_EQ(stat(Host("T.TXT").c_str(), &st), 0);
  EXPECT_EQ(int64_t(st.st_mtime), UnixFromStamp(DosStamp{time, date}));
  EXPECT_EQ(ReadHost("T.TXT"), "abcdef");
}

TEST_F(HandleTest, AttributesMapToHostPermissions) {
  WriteHost("A.TXT", "a");
  EXPECT_EQ(PathCall(0x4300, "A.TXT").CX(), 0x20);
  ASSERT_FALSE(PathCall(0x4301, "A.TXT", 0x21).Carry());
  struct stat st;
  ASSERT_EQ(stat(Host("A.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(PathCall(0x4300, "A.TXT").CX(), 0x21);
  EXPECT_EQ(Open("A.TXT", 2), -5);
  ASSERT_FALSE(PathCall(0x4301, "A.TXT", 0x02).Carry());  // hidden, archive cleared
  EXPECT_EQ(PathCall(0x4300, "A.TXT").CX(), 0x02);
  EXPECT_GE(Open("A.TXT", 2), 0);
  MkHostDir("D");
  EXPECT_EQ(PathCall(0x4300, "D").CX(), 0x10);
  EXPECT_EQ(Result(PathCall(0x4301, "A.TXT", 0x08)), -5);
}

TEST_F(HandleTest, ExtendedOpenActions) {
  auto ext = [&](const std::string& name, uint8_t mode, uint8_t action, uint16_t& taken) {
    Str(kPath1, name);
    Regs r;
    r.SetAX(0x6C00);
    r.SetBX(mode);
    r.SetCX(0);
    r.SetDX(action);
    r.ds = seg;
    r.SetSI(kPath1);
    r = Call(r);
    taken = r.CX();
    return Result(r);
  };
  uint16_t taken = 0;
  EXPECT_EQ(ext("X.TXT", 0x02, 0x01, taken), -2);  // open only, absent
  int h = ext("X.TXT", 0x02, 0x10, taken);          // create only
  ASSERT_GE(h, 0);
  EXPECT_EQ(taken, 2);
  WriteH(h, "keep");
  Close(h);
  EXPECT_EQ(ext("X.TXT", 0x02, 0x10, taken), -0x50);
  h = ext("X.TXT", 0x00, 0x11, taken);
  ASSERT_GE(h, 0);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(ReadH(h, 10), "keep");
  Close(h);
  h = ext("X.TXT", 0x02, 0x12, taken);
  ASSERT_GE(h, 0);
  EXPECT_EQ(taken, 3);
  Close(h);
  EXPECT_EQ(ReadHost("X.TXT"), "");
  EXPECT_EQ(ext("X.TXT", 0x02, 0x00, taken), -1);
}

TEST_F(HandleTest, TemporaryAndNewFiles) {
  MkHostDir("TMP");
  Str(kPath1, "C:\\TMP\\");
  Regs r;
  r.SetAX(0x5A00);
  r.ds = seg;
  r.SetDX(kPath1);
  r = Call(r);
  ASSERT_FALSE(r.Carry());
  std::string full = m->Mem().ReadString(At(kPath1));
  ASSERT_EQ(full.size(), std::string("C:\\TMP\\").size() + 8);
  std::string name = full.substr(7);
  EXPECT_TRUE(HostExists("TMP/" + name)) << name;
  WriteH(r.AX(), "t");
  Close(r.AX());
  // Two temporary files never share a name.
  r.SetAX(0x5A00);
  Str(kPath1, "C:\\TMP");
  r = Call(r);
  ASSERT_FALSE(r.Carry());
  EXPECT_NE(m->Mem().ReadString(At(kPath1)).substr(7), name);
  int h = Result(PathCall(0x5B00, "FRESH.TXT"));
  ASSERT_GE(h, 0);
  Close(h);
  EXPECT_EQ(Result(PathCall(0x5B00, "FRESH.TXT")), -0x50);
}

TEST_F(HandleTest, ProcessEndClosesItsFiles) {
  int inChild = -1;
  m->dos().RunProgram("C:\\CHILD.EXE", "", [&](Machine&) {
    inChild = Open("F.TXT", 0x12);  // deny all
    if (inChild < 0) inChild = Create("F.TXT");
    return 0;
  });
  ASSERT_GE(inChild, 0);
  // The child's deny-all handle is gone with the child.
  int h = Open("F.TXT", 0x12);
  EXPECT_GE(h, 0);
}

}  // namespace
}  // namespace pc::filetest
