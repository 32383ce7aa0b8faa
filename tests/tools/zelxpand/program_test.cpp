// The built zelxpand executable on the headless virtual PC: files in a host
// folder mapped as drive C:, the screen dump, exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <iterator>

#include "tests/support/run_program.h"
#include "tests/tools/zelxpand/packer.h"

namespace {

using zxtest::Bytes;

// Runs the built program against real files and judges it by its exit status, its screen and what
// it leaves on disk. A test makes a temporary folder, writes fixtures from PackedFixture into it,
// calls RunHeadless with that folder as drive C: and reads the results back from the host. The
// packed fixtures share one fixed stamp, which DosStamp recovers from the host's modification
// time, while the read-only attribute is judged by the owner's write permission.
void WriteHostFile(const std::string& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), long(data.size()));
}

// False means the file could not be opened; data then keeps its old content.
bool ReadHostFile(const std::string& path, Bytes& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// DOS time and date of the host file's modification time, as local time.
std::pair<uint16_t, uint16_t> DosStamp(const std::string& path) {
  struct stat st {};
  // A missing file yields 0, 0, which differs from the fixture stamp, so the comparison fails.
  if (stat(path.c_str(), &st) != 0) return {0, 0};
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  // DOS stores seconds in steps of two and years from 1980: tm_sec 8 becomes 4 and tm_year 94
  // becomes 14.
  auto time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  auto date = uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  return {time, date};
}

// A missing file counts as not read-only, so the test that expects false reads the file first.
bool HostReadOnly(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

// 1994-12-15 15:30:08 in DOS packing.
constexpr uint16_t kTime = 15 << 11 | 30 << 5 | 4;
constexpr uint16_t kDate = 14 << 9 | 12 << 5 | 15;

Bytes PackedFixture(const std::string& stored, const Bytes& data, uint16_t attributes = 0x20) {
  return zxtest::PackFile({stored, kTime, kDate, attributes}, zxtest::PackStream(data));
}

// A failure here does not stop the test. The text is sought anywhere in the dump and may span
// several rows.
void ExpectOnScreen(const zeltest::RunResult& r, const std::string& text) {
  EXPECT_NE(r.screen.find(text), std::string::npos) << "missing: " << text << "\nscreen:\n" << r.screen;
}

zeltest::RunOptions In(const std::string& dir) {
  zeltest::RunOptions o;
  o.driveC = dir;
  return o;
}

TEST(ZelxpandExe, ExpandsOneFileWithItsStampAndAttributes) {
  std::string dir = zeltest::MakeTempDir();
  Bytes data = zxtest::TextLike(30000, 42);
  // Attribute 21h includes bit 0, the DOS read-only bit, which HostReadOnly looks for below.
  WriteHostFile(dir + "/A.LZK", PackedFixture("HELLO.TXT", data, 0x21));
  zeltest::RunResult r = zeltest::RunHeadless("zelxpand", "A.LZK", In(dir));
  EXPECT_EQ(r.status, 0) << r.err;
  Bytes out;
  ASSERT_TRUE(ReadHostFile(dir + "/HELLO.TXT", out));
  EXPECT_TRUE(out == data);
  EXPECT_EQ(DosStamp(dir + "/HELLO.TXT"), std::make_pair(kTime, kDate));
  EXPECT_TRUE(HostReadOnly(dir + "/HELLO.TXT"));
  ExpectOnScreen(r, "ZEL-Expansion-Utility v1.0 (Feb 17 1994)");
  ExpectOnScreen(r, "Expandiere Datei [A.LZK] nach [HELLO.TXT]\n\nEntpacke 30000 (100%) von 30000 bytes\n");
}

TEST(ZelxpandExe, OutfileAndSubdirectory) {
  std::string dir = zeltest::MakeTempDir();
  mkdir((dir + "/DIST").c_str(), 0755);
  Bytes data = zxtest::RandomBytes(12345, 7);
  WriteHostFile(dir + "/DIST/A.LZK", PackedFixture("HELLO.TXT", data));
  // The outfile is given without a directory, yet it is expected beside the infile in DIST, in
  // upper case and in place of the stored HELLO.TXT.
  zeltest::RunResult r = zeltest::RunHeadless("zelxpand", "C:\\DIST\\a.lzk neu.txt", In(dir));
  EXPECT_EQ(r.status, 0) << r.err;
  Bytes out;
  ASSERT_TRUE(ReadHostFile(dir + "/DIST/NEU.TXT", out));
  EXPECT_TRUE(out == data);
  ExpectOnScreen(r, "Expandiere Datei [C:\\DIST\\A.LZK] nach [NEU.TXT]");
}

TEST(ZelxpandExe, WildcardOverSeveralFiles) {
  std::string dir = zeltest::MakeTempDir();
  mkdir((dir + "/DIST").c_str(), 0755);
  Bytes one = zxtest::TextLike(25000, 1), two = zxtest::TextLike(10240, 2), three = {'3'};
  WriteHostFile(dir + "/DIST/A.LZK", PackedFixture("ONE.TXT", one));
  WriteHostFile(dir + "/DIST/B.LZK", PackedFixture("TWO.TXT", two, 0x21));
  WriteHostFile(dir + "/DIST/C.LZK", PackedFixture("THREE.TXT", three));
  // This file matches the wildcard but has no packed header. The run must still return 0 and leave
  // its 5 bytes in place.
  WriteHostFile(dir + "/DIST/README.LZK", {'p', 'l', 'a', 'i', 'n'});
  zeltest::RunResult r = zeltest::RunHeadless("zelxpand", "DIST\\*.LZK", In(dir));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::pair<const char*, const Bytes*> wants[] = {{"ONE.TXT", &one}, {"TWO.TXT", &two}, {"THREE.TXT", &three}};
  for (auto [name, data] : wants) {
    Bytes out;
    ASSERT_TRUE(ReadHostFile(dir + "/DIST/" + name, out)) << name;
    EXPECT_TRUE(out == *data) << name;
    EXPECT_EQ(DosStamp(dir + "/DIST/" + name), std::make_pair(kTime, kDate)) << name;
  }
  EXPECT_TRUE(HostReadOnly(dir + "/DIST/TWO.TXT"));
  EXPECT_FALSE(HostReadOnly(dir + "/DIST/ONE.TXT"));
  Bytes plain;
  ASSERT_TRUE(ReadHostFile(dir + "/DIST/README.LZK", plain));
  EXPECT_EQ(plain.size(), 5u);
  // Only the common start of the messages is checked, so the order in which the files are expanded
  // does not matter.
  ExpectOnScreen(r, "Expandiere Datei [DIST\\");
}

TEST(ZelxpandExe, RefusalsAndMessages) {
  struct Case {
    std::string args;
    std::string message;
  };
  // The first case names the infile as its own outfile in other letter case, and SELF.LZK stores
  // its own name in lower case, so both would write over their source. PLAIN.TXT exists but lacks
  // the packed header, and *.XYZ matches none of the files.
  const Case cases[] = {
      {"A.LZK a.lzk", "Runtime error 012: Kann expandierte Datei nicht erstellen."},
      {"SELF.LZK", "Runtime error 012: Kann expandierte Datei nicht erstellen."},
      {"MISSING.LZK", "Runtime error 005: Kann komprimierte Datei nicht finden."},
      {"PLAIN.TXT", "Runtime error 007: No .LZK-file."},
      {"*.XYZ", "Runtime error 018: keine zutreffenden Dateien gefunden."},
      {"", "Aufruf: ZELXPAND infile [outfile]\n\n    infile   : die zu expandierende Datei"},
      // The usage text is code page 437; the dump shows it as UTF-8.
      {"", "ist es NICHT m\xc3\xb6glich, \"outfile\" zu definieren!"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps the files of one run from affecting the next.
    std::string dir = zeltest::MakeTempDir();
    Bytes a = PackedFixture("HELLO.TXT", {'h', 'i'});
    Bytes self = PackedFixture("self.lzk", {'h', 'i'});
    WriteHostFile(dir + "/A.LZK", a);
    WriteHostFile(dir + "/SELF.LZK", self);
    WriteHostFile(dir + "/PLAIN.TXT", {'n', 'o', 't', ' ', 'p', 'a', 'c', 'k', 'e', 'd'});
    zeltest::RunResult r = zeltest::RunHeadless("zelxpand", c.args, In(dir));
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
    Bytes now;
    // A refusal must leave both packed files byte for byte as they were. A failed ASSERT ends the
    // whole test, remaining cases included.
    ASSERT_TRUE(ReadHostFile(dir + "/A.LZK", now));
    EXPECT_TRUE(now == a) << c.args;
    ASSERT_TRUE(ReadHostFile(dir + "/SELF.LZK", now));
    EXPECT_TRUE(now == self) << c.args;
    ExpectOnScreen(r, c.message);
  }
}

}  // namespace
