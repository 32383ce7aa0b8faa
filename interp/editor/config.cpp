// The configuration keys CN LN KB FF NU PW LS LL PL NN CO.
#include "interp/editor/config.h"

namespace zel::editor {

namespace {

// Applies one configuration line to Settings. ApplyConfigLine finds the two-letter key and passes
// the whole line with the key's position to the reader for that kind of value; the readers step
// over the key themselves. An unknown key, or a line too short for one, changes nothing.
size_t SkipBlanks(const std::string& line, size_t p) {
  while (p < line.size() && line[p] == ' ') ++p;
  return p;
}

// Reading past the end gives a zero character, which ends the scanning loops without a length
// test.
char At(const std::string& line, size_t p) { return p < line.size() ? line[p] : '\0'; }

void ReadColours(Settings& s, const std::string& line, size_t keyPos) {
  size_t p = keyPos + 2;
  for (size_t k = 0; k < s.editorColours.size(); ++k) {
    while (At(line, p) == ' ' || At(line, p) == ',') ++p;
    std::optional<uint8_t> hi = HexDigitValue(At(line, p));
    std::optional<uint8_t> lo = HexDigitValue(At(line, p + 1));
    // The first pair that is not hex ends the list: colours already read stay changed, the rest
    // keep their values.
    if (!hi || !lo) return;
    s.editorColours[k] = static_cast<uint8_t>(*hi * 16 + *lo);
    p += 2;
  }
}

// Blanks inside and after the name are kept. A key with nothing after it gives an empty name.
std::string ReadName(const std::string& line, size_t keyPos) {
  size_t p = keyPos + 2;
  while (At(line, p) == ' ' || At(line, p) == '\t') ++p;
  std::string name;
  while (p < line.size() && name.size() < kProgramNameLimit) {
    char c = line[p++];
    if (c == '\r' || c == '\n' || c == '\0') break;
    name += c;
  }
  return name;
}

}  // namespace

std::optional<uint8_t> HexDigitValue(char c) {
  int v = static_cast<unsigned char>(c);
  // Digits must be tested first: '8' - '7' is 1, which the next test would accept.
  if (v - '0' >= 0 && v - '0' <= 9) return static_cast<uint8_t>(v - '0');
  if (v - '7' >= 0 && v - '7' <= 15) return static_cast<uint8_t>(v - '7');
  if (v - 'W' >= 0 && v - 'W' <= 15) return static_cast<uint8_t>(v - 'W');
  return std::nullopt;
}

bool ReadPlusFlag(const std::string& line, size_t keyPos) {
  return At(line, SkipBlanks(line, keyPos + 2)) == '+';
}

uint16_t ReadDecimal(const std::string& line, size_t keyPos) {
  uint16_t n = 0;
  // The cast wraps modulo 65536, so 65537 reads as 1.
  for (size_t p = SkipBlanks(line, keyPos + 2); At(line, p) >= '0' && At(line, p) <= '9'; ++p)
    n = static_cast<uint16_t>(n * 10u + static_cast<unsigned>(line[p] - '0'));
  return n;
}

void ApplyConfigLine(Settings& s, const std::string& read) {
  // A line read as a C string ends at its first zero byte.
  std::string line = read.substr(0, read.find('\0'));
  size_t p = 0;
  // One leading apostrophe is skipped, so the key behind it still takes effect.
  if (At(line, p) == '\'') ++p;
  p = SkipBlanks(line, p);
  if (p + 1 >= line.size()) return;
  // Clearing bit 20h makes the keys case-blind: 'c' (63h) becomes 'C' (43h).
  char a = static_cast<char>(line[p] & ~0x20);
  char b = static_cast<char>(line[p + 1] & ~0x20);
  auto key = [&](char x, char y) { return a == x && b == y; };
  if (key('C', 'N')) s.confirmNewNames = ReadPlusFlag(line, p);
  else if (key('L', 'N')) s.lowerCaseNames = ReadPlusFlag(line, p);
  else if (key('K', 'B')) s.noEnhancedKeyboard = ReadPlusFlag(line, p);
  else if (key('F', 'F')) s.printFormFeed = ReadPlusFlag(line, p);
  else if (key('N', 'U')) s.printLineNumbers = ReadPlusFlag(line, p);
  else if (key('P', 'W')) s.printPagePause = ReadPlusFlag(line, p);
  else if (key('L', 'S')) s.tallEditorScreen = ReadPlusFlag(line, p);
  else if (key('L', 'L')) s.printLineLength = ReadDecimal(line, p);
  else if (key('P', 'L')) s.printPageLength = ReadDecimal(line, p);
  else if (key('N', 'N')) s.defaultProgramName = ReadName(line, p);
  else if (key('C', 'O')) ReadColours(s, line, p);
}

}  // namespace zel::editor
