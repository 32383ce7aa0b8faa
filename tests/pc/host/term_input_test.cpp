// The terminal key decoder: byte sequences of common terminals to BIOS key
// words, the Alt prefix, lone ESC, split reads and SGR mouse reports.
#include <gtest/gtest.h>

#include "pc/host/term_input.h"

namespace {

using pc::host::TermDecoder;
using pc::host::TermEvent;

std::string Show(const std::vector<TermEvent>& evs) {
  std::string out;
  for (const TermEvent& e : evs) {
    char buf[48];
    if (e.kind == TermEvent::Kind::kMouse)
      std::snprintf(buf, sizeof buf, "mouse %d,%d,%d", e.col, e.row, int(e.buttons));
    else if (e.key.ctrlBreak)
      std::snprintf(buf, sizeof buf, "break");
    else if (e.key.shift)
      std::snprintf(buf, sizeof buf, "%04X/%02X", unsigned(e.key.word), unsigned(e.key.shift));
    else
      std::snprintf(buf, sizeof buf, "%04X", unsigned(e.key.word));
    out += (out.empty() ? "" : " ") + std::string(buf);
  }
  return out;
}

// All bytes at once, then the pause after which a lone ESC counts.
std::string Decode(const std::string& bytes) {
  TermDecoder d;
  std::vector<TermEvent> evs = d.Feed(bytes);
  std::vector<TermEvent> more = d.Flush();
  evs.insert(evs.end(), more.begin(), more.end());
  return Show(evs);
}

TEST(TermDecoder, Sequences) {
  struct Case {
    const char* bytes;
    const char* keys;
  };
  const Case cases[] = {
      {"aZ5", "1E61 2C5A/02 0635"},
      {"\r", "1C0D"},
      {"\n", "1C0A/04"},
      {"\t", "0F09"},
      {"\x7f", "0E08"},     // the backspace key of most terminals
      {"\x08", "0E08"},     // and of a few
      {"\x01\x03\x1a", "1E01/04 2E03/04 2C1A/04"},
      {"\x1b", "011B"},     // a lone ESC is the Esc key
      {"\x1c", "break"},    // Ctrl-\ is Ctrl-Break
      // Cursor block: normal and application mode, VT220 numbers.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "48E0 50E0 4DE0 4BE0"},
      {"\x1bOA\x1bOD\x1bOH\x1bOF", "48E0 4BE0 47E0 4FE0"},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "47E0 4FE0 47E0 4FE0 47E0 4FE0"},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "52E0 53E0 49E0 51E0"},
      // Function keys: SS3, VT220 numbers, the Linux console.
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", "3B00 3C00 3D00 3E00"},
      {"\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", "3F00 4000 4400 8500 8600"},
      {"\x1b[[A\x1b[[E", "3B00 3F00"},
      // xterm modifiers: 2 Shift, 3 Alt, 5 Ctrl.
      {"\x1b[1;5D\x1b[1;5C", "73E0/04 74E0/04"},
      {"\x1b[1;3A\x1b[1;2P\x1b[1;5H", "9800/08 5400/02 77E0/04"},
      {"\x1b[15;5~\x1b[24;3~\x1b[5;5~\x1b[3;3~", "6200/04 8C00/08 84E0/04 A300/08"},
      {"\x1b[Z", "0F00/02"},
      // ESC as the Alt prefix.
      {"\x1bx\x1bX\x1b" "1", "2D00/08 2D00/0A 7800/08"},
      {"\x1b\r\x1b\x7f", "1C00/08 0E00/08"},
      {"\x1b\x1b[A", "9800/08"},
      {"\x1b\x1b", "011B 011B"},
      {"\x1b[", "1A00/08"},  // cut short: Alt-[
      // modifyOtherKeys and CSI u forms of Ctrl-Enter.
      {"\x1b[27;5;13~\x1b[13;5u", "1C0A/04 1C0A/04"},
      // UTF-8 text: code page glyphs as Alt+keypad entries.
      {"\xC3\xA9\xE2\x94\x80", "0082 00C4"},
      // Replies and sequences with no key are dropped.
      {"\x1b[?1;2c\x1b[I" "a", "1E61"},
  };
  for (const Case& c : cases) {
    std::string printable;
    for (unsigned char ch : std::string(c.bytes)) printable += ch < 0x20 || ch == 0x7F ? "^" + std::to_string(ch) : std::string(1, char(ch));
    EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << printable;
  }
}

TEST(TermDecoder, SequenceSplitAcrossReads) {
  TermDecoder d;
  EXPECT_EQ(Show(d.Feed("\x1b")), "");
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(Show(d.Feed("[1;")), "");
  EXPECT_EQ(Show(d.Feed("5Dq")), "73E0/04 1071");
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(Show(d.Feed("\xE2\x94")), "");  // half a UTF-8 character
  EXPECT_EQ(Show(d.Feed("\x80")), "00C4");
}

TEST(TermDecoder, SgrMouseKeepsButtonState) {
  TermDecoder d;
  // Left press at column 10 row 5, drag, right press, left release, motion, right release.
  std::string bytes =
      "\x1b[<0;10;5M"
      "\x1b[<32;11;5M"
      "\x1b[<2;11;5M"
      "\x1b[<0;11;6m"
      "\x1b[<35;12;7M"
      "\x1b[<2;12;7m"
      "\x1b[<64;1;1M";  // wheel: no event
  EXPECT_EQ(Show(d.Feed(bytes)),
            "mouse 9,4,1 mouse 10,4,1 mouse 10,4,3 mouse 10,5,2 mouse 11,6,2 mouse 11,6,0");
}

}  // namespace
