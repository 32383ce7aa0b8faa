// Key scripts: characters, named keys with modifiers, waits, braces and errors,
// against the key words an enhanced keyboard BIOS stores.
#include <gtest/gtest.h>

#include "pc/host/keys.h"

namespace {

using pc::host::ParseKeyScript;
using pc::host::ScriptStep;

// A step written as text: "1E61" (word), "1E41/02" (word/shift flags),
// "break" or "wait 5".
std::string Show(const ScriptStep& s) {
  char buf[32];
  if (s.wait) {
    std::snprintf(buf, sizeof buf, "wait %u", unsigned(s.waitTicks));
  } else if (s.key.ctrlBreak) {
    std::snprintf(buf, sizeof buf, "break");
  } else if (s.key.shift) {
    std::snprintf(buf, sizeof buf, "%04X/%02X", unsigned(s.key.word), unsigned(s.key.shift));
  } else {
    std::snprintf(buf, sizeof buf, "%04X", unsigned(s.key.word));
  }
  return buf;
}

std::string ShowAll(const std::string& script) {
  std::string out;
  for (const ScriptStep& s : ParseKeyScript(script)) out += (out.empty() ? "" : " ") + Show(s);
  return out;
}

struct Case {
  const char* script;
  const char* expected;
};

TEST(KeyScript, KeyWords) {
  const Case cases[] = {
      // Characters on the US layout; Shift where the character needs it.
      {"a", "1E61"},
      {"A", "1E41/02"},
      {"z9 ", "2C7A 0A39 3920"},
      {"!@~", "0221/02 0340/02 297E/02"},
      {"[]\\;',./`-=", "1A5B 1B5D 2B5C 273B 2827 332C 342E 352F 2960 0C2D 0D3D"},
      {"*+", "092A/02 0D2B/02"},
      // Named keys; case does not matter.
      {"{Enter}{enter}{ESC}{Tab}{BS}{Space}", "1C0D 1C0D 011B 0F09 0E08 3920"},
      // The grey cursor block carries E0h.
      {"{Ins}{Del}{Home}{End}{PgUp}{PgDn}", "52E0 53E0 47E0 4FE0 49E0 51E0"},
      {"{Up}{Down}{Left}{Right}", "48E0 50E0 4BE0 4DE0"},
      {"{F1}{F5}{F10}{F11}{F12}", "3B00 3F00 4400 8500 8600"},
      // Modifiers: their own scan codes, shift flags held.
      {"{Shift-F10}{Shift-F11}{Shift-Tab}", "5D00/02 8700/02 0F00/02"},
      {"{Ctrl-F1}{Ctrl-F12}{Alt-F3}{Alt-F12}", "5E00/04 8A00/04 6A00/08 8C00/08"},
      {"{Ctrl-Y}{ctrl-y}{Ctrl-A}{Ctrl-[}", "1519/04 1519/04 1E01/04 1A1B/04"},
      {"{Alt-X}{Alt-x}{Alt-1}{Alt-0}{Alt--}{Alt-=}", "2D00/08 2D00/08 7800/08 8100/08 8200/08 8300/08"},
      {"{Ctrl-Left}{Ctrl-Right}{Ctrl-Home}{Ctrl-End}", "73E0/04 74E0/04 77E0/04 75E0/04"},
      {"{Ctrl-PgUp}{Ctrl-PgDn}{Alt-Up}{Alt-Del}", "84E0/04 76E0/04 9800/08 A300/08"},
      {"{Ctrl-Enter}{Alt-Enter}{Ctrl-BS}{Alt-BS}{Ctrl-Tab}", "1C0A/04 1C00/08 0E7F/04 0E00/08 9400/04"},
      {"{Shift-1}{Shift-a}{Ctrl-2}{Ctrl-6}", "0221/02 1E41/02 0300/04 071E/04"},
      // Alt wins over Ctrl, as in the BIOS.
      {"{Ctrl-Alt-F1}", "6800/0C"},
      // Break, waits, braces, line breaks.
      {"{Ctrl-Break}", "break"},
      {"x{Wait 5}y{wait 0}", "2D78 wait 5 1579 wait 0"},
      {"{{x}}", "1A7B/02 2D78 1B7D/02"},
      {"ab\ncd\r\n", "1E61 3062 2E63 2064"},
      // Glyphs of the code page beyond ASCII come as Alt+keypad entries.
      {"\xC3\xA9\xE2\x94\x80", "0082 00C4"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowAll(c.script), c.expected) << "script: " << c.script;
}

TEST(KeyScript, TwoKeyOrderIsKept) {
  // The first character of "ab" is 'a': order matters, not only the set.
  EXPECT_EQ(ShowAll("ba"), "3062 1E61");
}

TEST(KeyScript, BadScriptsAreRejected) {
  const char* bad[] = {
      "{Foo}",         // unknown name
      "{}",            // empty name
      "abc{Enter",     // unclosed
      "x}",            // lone closing brace
      "{Wait}",        // no count
      "{Wait x}",      // not a number
      "{Wait 5x}",     // trailing junk
      "{Ctrl-5}",      // the BIOS stores nothing for it
      "{Ctrl-Alt-Del}",
      "{Shift-Shift-A}",
      "{Alt-}",
      "{Ctrl-Esc-x}",
      "\xE2\x82\xAC",  // the euro sign: no glyph in the code page
      "\xC3",          // cut UTF-8
  };
  for (const char* s : bad) EXPECT_THROW(ParseKeyScript(s), pc::host::KeyScriptError) << "script: " << s;
}

TEST(KeyScript, ErrorNamesTheOffendingKey) {
  try {
    ParseKeyScript("ab{Nope}");
    FAIL() << "no error";
  } catch (const pc::host::KeyScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("{Nope}"), std::string::npos) << e.what();
  }
}

}  // namespace
