// DOS names: which host names are visible and how, how program-given names are
// folded and cut, wildcard matching, and DOS time stamps.
#include <gtest/gtest.h>

#include <ctime>

#include "pc/dos/host_fs.h"

namespace pc {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool match;
};

TEST(DosNames, WildcardMatching) {
  constexpr MatchCase kCases[] = {
      {"*.*", "README", true},
      {"*.*", "A.TXT", true},
      {"*", "README", true},
      {"*", "A.TXT", false},         // "*" leaves the extension blank
      {"*.", "README", true},
      {"*.", "A.TXT", false},
      {"*.TXT", "A.TXT", true},
      {"*.TXT", "A.TX", false},
      {"A?.TXT", "A.TXT", true},     // '?' matches nothing at the field's end
      {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false},
      {"?.*", "AB", false},
      {"AB*X.*", "ABCDEF.Q", true},  // what follows '*' in a field is ignored
      {"*.T*", "X.TXT", true},
      {"*.T*", "X.DOC", false},
      {"N.$??", "N.$@@", true},
      {"N.$??", "N.$1", true},
      {"N.$??", "NN.$@@", false},
      {"????????.???", "ABCDEFGH.IJK", true},
      {"a*.txt", "ABC.TXT", true},   // patterns are folded to upper case
      {"LONGFILENAME.TEXT", "LONGFILE.TEX", true},
      {"*.*", "..", true},
      {"A*", ".", false},
  };
  for (const MatchCase& c : kCases)
    EXPECT_EQ(FcbMatch(ToFcbName(c.pattern), ToFcbName(c.name)), c.match)
        << c.pattern << " vs " << c.name;
}

TEST(DosNames, HostNamesVisibleToDos) {
  struct Case {
    const char* host;
    const char* dos;  // null: not visible
  };
  constexpr Case kCases[] = {
      {"readme.txt", "README.TXT"},
      {"README", "README"},
      {"Mixed.Dat", "MIXED.DAT"},
      {"12345678.123", "12345678.123"},
      {"$@@.$$$", "$@@.$$$"},
      {"a_b-c~1.(x)", "A_B-C~1.(X)"},
      {"123456789", nullptr},
      {"longfilename.txt", nullptr},
      {"a.html", nullptr},
      {".hidden", nullptr},
      {"a.b.c", nullptr},
      {"name.", nullptr},
      {"with space", nullptr},
      {"plus+.txt", nullptr},
      {"semi;.txt", nullptr},
      {"\xC3\x9C" "ber.txt", "\x9A" "BER.TXT"},  // Über: CP437 9Ah
      {"\xC3\xBC.txt", "\x9A.TXT"},              // ü upper-cased to Ü
      {"\xC3\xA9t\xC3\xA9", "\x90T\x90"},        // été -> ÉTÉ
      {"\xE6\x97\xA5.txt", nullptr},             // not in CP437
      {"\xFF\xFE.txt", nullptr},                 // not UTF-8
  };
  for (const Case& c : kCases) {
    std::optional<std::string> got = HostToDosName(c.host);
    if (c.dos) {
      ASSERT_TRUE(got.has_value()) << c.host;
      EXPECT_EQ(*got, c.dos) << c.host;
    } else {
      EXPECT_FALSE(got.has_value()) << c.host << " -> " << got.value_or("");
    }
  }
  // New names go to the host in UTF-8.
  EXPECT_EQ(DosToHostName("\x9A" "BER.TXT"), "\xC3\x9C" "BER.TXT");
  EXPECT_EQ(DosToHostName("PLAIN.TXT"), "PLAIN.TXT");
}

TEST(DosNames, ProgramNamesAreFoldedAndCut) {
  struct Case {
    const char* in;
    const char* out;
    NameKind kind;
  };
  const Case kCases[] = {
      {"readme.txt", "README.TXT", NameKind::kPlain},
      {"LongFileName.Text", "LONGFILE.TEX", NameKind::kPlain},
      {"foo.", "FOO", NameKind::kPlain},
      {"*.txt", "*.TXT", NameKind::kWild},
      {"a?b", "A?B", NameKind::kWild},
      {"\x81" "ber", "\x9A" "BER", NameKind::kPlain},
      {".txt", "", NameKind::kBad},
      {"a.b.c", "", NameKind::kBad},
      {"a+b", "", NameKind::kBad},
      {"a b", "", NameKind::kBad},
      {"a\"b", "", NameKind::kBad},
  };
  for (const Case& c : kCases) {
    std::string out;
    EXPECT_EQ(NormalizeComponent(c.in, out), c.kind) << c.in;
    if (c.kind != NameKind::kBad) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

TEST(DosNames, CodePageUpperCase) {
  constexpr std::pair<uint8_t, uint8_t> kCases[] = {
      {'z', 'Z'}, {'A', 'A'}, {0x81, 0x9A}, {0x84, 0x8E}, {0x94, 0x99}, {0x82, 0x90},
      {0x87, 0x80}, {0x83, 'A'}, {0xA4, 0xA5}, {0xE1, 0xE1}, {'1', '1'}};
  for (auto [lower, upper] : kCases) EXPECT_EQ(DosUpper(lower), upper) << int(lower);
}

TEST(DosNames, TimeStampsAreLocalDosFields) {
  std::tm tm{};
  tm.tm_year = 95;
  tm.tm_mon = 11;
  tm.tm_mday = 24;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  int64_t t = int64_t(std::mktime(&tm));
  DosStamp s = StampFromUnix(t);
  EXPECT_EQ(s.date, (15 << 9) | (12 << 5) | 24);
  EXPECT_EQ(s.time, (9 << 11) | (5 << 5) | 3);  // seconds in 2-second units
  EXPECT_EQ(UnixFromStamp(s), t - 1);
  // Before 1980 DOS cannot say; it shows the first day it knows.
  EXPECT_EQ(StampFromUnix(0).date, (0 << 9) | (1 << 5) | 1);
}

}  // namespace
}  // namespace pc
