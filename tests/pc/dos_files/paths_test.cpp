// Paths on mapped drives: lookup without regard to case, upper-case creation,
// '.' and '..', current directories per drive, devices in any directory, and
// no way out of a drive's folder.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/pc/dos_files/dos_files_fixture.h"

namespace pc::filetest {
namespace {

using PathTest = DosFilesTest;

TEST_F(PathTest, NamesAreFoundWithoutRegardToCase) {
  WriteHost("mixed.Txt", "content");
  for (const char* name : {"MIXED.TXT", "mixed.txt", "C:\\MiXeD.tXt", "c:/mixed.TXT"}) {
    int h = Open(name, 0);
    ASSERT_GE(h, 0) << name;
    EXPECT_EQ(ReadH(h, 100), "content") << name;
    Close(h);
  }
}

TEST_F(PathTest, NewFilesAndFoldersAreUpperCase) {
  int h = Create("newfile.dat");
  ASSERT_GE(h, 0);
  Close(h);
  ASSERT_FALSE(PathCall(0x3900, "subDir").Carry());
  h = Create("subdir\\inner.txt");
  ASSERT_GE(h, 0);
  Close(h);
  EXPECT_TRUE(HostExists("NEWFILE.DAT"));
  EXPECT_FALSE(HostExists("newfile.dat"));
  EXPECT_TRUE(HostExists("SUBDIR/INNER.TXT"));
  // Overwriting an existing file keeps the host's spelling.
  WriteHost("lower.txt", "old");
  h = Create("LOWER.TXT");
  ASSERT_GE(h, 0);
  WriteH(h, "new");
  Close(h);
  EXPECT_EQ(ReadHost("lower.txt"), "new");
  EXPECT_FALSE(HostExists("LOWER.TXT"));
}

TEST_F(PathTest, LongNamesAreCutAndOnlyValidNamesAreSeen) {
  WriteHost("longfilename.txt", "x");
  // DOS cuts the name to LONGFILE.TXT, which does not exist on the host.
  EXPECT_EQ(Open("longfilename.txt", 0), -2);
  int h = Create("LongFileName.Text");
  ASSERT_GE(h, 0);
  Close(h);
  EXPECT_TRUE(HostExists("LONGFILE.TEX"));
}

TEST_F(PathTest, HostPipesAreNotFiles) {
  ASSERT_EQ(mkfifo(Host("PIPE").c_str(), 0666), 0);
  EXPECT_EQ(Open("PIPE", 0), -2);  // opening it would block the machine
  EXPECT_EQ(Create("PIPE"), -5);
}

TEST_F(PathTest, DotDotStopsAtTheRoot) {
  WriteHost("TOP.TXT", "top");
  MkHostDir("SUB");
  ASSERT_FALSE(PathCall(0x3B00, "\\SUB").Carry());
  int h = Open("..\\..\\..\\..\\TOP.TXT", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(ReadH(h, 10), "top");
  Close(h);
  ASSERT_FALSE(PathCall(0x3B00, "..\\..\\..").Carry());
  EXPECT_EQ(m->dos().files().HostPath("X.TXT"), std::filesystem::canonical(root).string() + "/X.TXT");
  EXPECT_EQ(m->dos().files().HostPath("\\..\\..\\..\\etc\\..\\..\\Y"),
            std::filesystem::canonical(root).string() + "/Y");
}

TEST_F(PathTest, HostAbsolutePathsStayOnTheDrive) {
  // "/etc/passwd" is \ETC\PASSWD on drive C:, which does not exist there.
  EXPECT_EQ(Open("/etc/passwd", 0), -3);
  EXPECT_FALSE(m->dos().files().HostPath("/etc/passwd").has_value());
  MkHostDir("ETC");
  WriteHost("ETC/PASSWD", "ours");
  int h = Open("/etc/passwd", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(ReadH(h, 10), "ours");
  Close(h);
}

TEST_F(PathTest, SymlinksLeadingOutsideAreRefused) {
  std::string outside = zeltest::MakeTempDir();
  std::ofstream(outside + "/SECRET.TXT") << "secret";
  ASSERT_EQ(symlink(outside.c_str(), Host("OUTDIR").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/SECRET.TXT").c_str(), Host("OUT.TXT").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/NEW.TXT").c_str(), Host("DANGLE.TXT").c_str()), 0);
  WriteHost("REAL.TXT", "real");
  ASSERT_EQ(symlink(Host("REAL.TXT").c_str(), Host("IN.TXT").c_str()), 0);

  int err = Open("OUTDIR\\SECRET.TXT", 0);
  EXPECT_TRUE(err == -3 || err == -5) << err;
  err = Open("OUT.TXT", 0);
  EXPECT_TRUE(err == -3 || err == -5) << err;
  EXPECT_TRUE(PathCall(0x3B00, "OUTDIR").Carry());
  // Creating through a link that points outside must not create the target.
  err = Create("DANGLE.TXT");
  EXPECT_TRUE(err == -3 || err == -5) << err;
  EXPECT_FALSE(std::filesystem::exists(outside + "/NEW.TXT"));
  EXPECT_FALSE(m->dos().files().HostPath("OUTDIR\\SECRET.TXT").has_value());
  // A link inside the drive is an ordinary entry.
  int h = Open("IN.TXT", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(ReadH(h, 10), "real");
  Close(h);
}

TEST_F(PathTest, DevicesAreFoundInAnyDirectory) {
  MkHostDir("SUB");
  for (const char* name : {"CON", "con.txt", "\\SUB\\NUL", "NUL:", "lpt1:", "C:\\SUB\\prn.dat", "AUX",
                           "COM2", "CLOCK$"}) {
    int h = Open(name, 2);
    ASSERT_GE(h, 0) << name;
    Regs r = Call(0x4400, uint16_t(h));
    EXPECT_TRUE(r.DX() & 0x80) << name;
    Close(h);
  }
  // A device in a folder that does not exist is not found.
  EXPECT_EQ(Open("\\NODIR\\NUL", 0), -3);
  // Names that only resemble devices are files.
  for (const char* name : {"LPT5", "CONFIG.SYS", "COM", "NULL"}) {
    int h = Create(name);
    ASSERT_GE(h, 0) << name;
    EXPECT_FALSE(Call(0x4400, uint16_t(h)).DX() & 0x80) << name;
    Close(h);
  }
}

TEST_F(PathTest, DrivesHaveTheirOwnCurrentDirectory) {
  std::string d = zeltest::MakeTempDir();
  MachineConfig c = Config();
  c.drives.push_back(DriveMapping{'D', d});
  Boot(c);
  std::filesystem::create_directories(d + "/WORK/DEEP");
  MkHostDir("HOME");
  ASSERT_FALSE(PathCall(0x3B00, "D:\\work\\deep").Carry());
  ASSERT_FALSE(PathCall(0x3B00, "\\home").Carry());
  auto cwd = [&](uint8_t drive) {
    Regs r;
    r.SetAX(0x4700);
    r.SetDX(drive);
    r.ds = seg;
    r.SetSI(kData);
    r = Call(r);
    return r.Carry() ? "E" + std::to_string(r.AX()) : m->Mem().ReadString(At(kData));
  };
  EXPECT_EQ(cwd(0), "HOME");
  EXPECT_EQ(cwd(3), "HOME");
  EXPECT_EQ(cwd(4), "WORK\\DEEP");
  EXPECT_EQ(cwd(5), "E15");  // E: is not mapped
  EXPECT_EQ(Call(0x1900).AL(), 2);
  EXPECT_EQ(Call(0x0E00, 0, 0, 3).AL(), 5);  // select D:; five logical drives
  EXPECT_EQ(Call(0x1900).AL(), 3);
  std::ofstream(d + "/WORK/DEEP/HERE.TXT") << "d";
  int h = Open("HERE.TXT", 0);
  ASSERT_GE(h, 0);
  Close(h);
  Call(0x0E00, 0, 0, 7);  // H: does not exist: nothing changes
  EXPECT_EQ(Call(0x1900).AL(), 3);
  // Disk free: mapped drives answer, others give FFFFh.
  Regs r = Call(0x3600, 0, 0, 3);
  EXPECT_GT(r.AX(), 0);
  EXPECT_NE(r.AX(), 0xFFFF);
  EXPECT_EQ(r.CX(), 512);
  EXPECT_LE(r.BX(), r.DX());
  EXPECT_EQ(Call(0x3600, 0, 0, 8).AX(), 0xFFFF);
  // Removable and remote queries.
  EXPECT_EQ(Call(0x4408, 3).AX(), 1);
  EXPECT_EQ(Result(Call(0x4408, 9)), -15);
}

}  // namespace
}  // namespace pc::filetest
