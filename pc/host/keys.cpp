// The key table (US layout, enhanced BIOS key words) and the key script reader.
#include "pc/host/keys.h"

#include <array>
#include <cctype>
#include <charconv>

#include "pc/cp437.h"

namespace pc::host {

namespace {

// One physical key: the word the BIOS stores for it alone and with Shift, Ctrl
// or Alt held (0: the BIOS stores nothing). Grey keys carry E0h as character;
// Alt combinations carry character 0. Named keys come first, so that a control
// character finds Enter, Tab, BS and Esc before the Ctrl-letter it shares.
struct KeyRow {
  // KeyByName matches names longer than one character against this, ignoring case. A
  // single-character row is found through the characters in its words instead, so its name matters
  // only to the tests for "2" and "Pad" in RowForChar.
  std::string_view name;
  // High byte scan code, low byte character: Enter alone is 0x1C0D, scan code 1Ch with character
  // 0Dh.
  uint16_t plain, shift, ctrl, alt;
};

// Both searches stop at the first match, so the order of the rows is part of the data. An alias
// repeats the words of an earlier row and is reached by its name, not by its character. The size
// counts the rows exactly: raise it with each new row, since too small a number does not compile
// and too large a one leaves zeroed rows at the end.
constexpr std::array<KeyRow, 86> kKeys = {{
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"BS", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Esc", 0x011B, 0x011B, 0x011B, 0x0100},
    {"Space", 0x3920, 0x3920, 0x3920, 0x3920},
    // The grey cursor block.
    {"Ins", 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {"Del", 0x53E0, 0x53E0, 0x93E0, 0xA300},
    {"Home", 0x47E0, 0x47E0, 0x77E0, 0x9700},
    {"End", 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {"PgUp", 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {"PgDn", 0x51E0, 0x51E0, 0x76E0, 0xA100},
    {"Up", 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {"Down", 0x50E0, 0x50E0, 0x91E0, 0xA000},
    {"Left", 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {"Right", 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    // Function keys.
    {"F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3", 0x3D00, 0x5600, 0x6000, 0x6A00},
    {"F4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5", 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F6", 0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7", 0x4100, 0x5A00, 0x6400, 0x6E00},
    {"F8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9", 0x4300, 0x5C00, 0x6600, 0x7000},
    {"F10", 0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11", 0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
    // The number row.
    {"1", 0x0231, 0x0221, 0, 0x7800},
    {"2", 0x0332, 0x0340, 0x0300, 0x7900},
    {"3", 0x0433, 0x0423, 0, 0x7A00},
    {"4", 0x0534, 0x0524, 0, 0x7B00},
    {"5", 0x0635, 0x0625, 0, 0x7C00},
    {"6", 0x0736, 0x075E, 0x071E, 0x7D00},
    {"7", 0x0837, 0x0826, 0, 0x7E00},
    {"8", 0x0938, 0x092A, 0, 0x7F00},
    {"9", 0x0A39, 0x0A28, 0, 0x8000},
    {"0", 0x0B30, 0x0B29, 0, 0x8100},
    {"-", 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"=", 0x0D3D, 0x0D2B, 0, 0x8300},
    // Letters: Ctrl gives the control character, Alt character 0.
    {"q", 0x1071, 0x1051, 0x1011, 0x1000},
    {"w", 0x1177, 0x1157, 0x1117, 0x1100},
    {"e", 0x1265, 0x1245, 0x1205, 0x1200},
    {"r", 0x1372, 0x1352, 0x1312, 0x1300},
    {"t", 0x1474, 0x1454, 0x1414, 0x1400},
    {"y", 0x1579, 0x1559, 0x1519, 0x1500},
    {"u", 0x1675, 0x1655, 0x1615, 0x1600},
    {"i", 0x1769, 0x1749, 0x1709, 0x1700},
    {"o", 0x186F, 0x184F, 0x180F, 0x1800},
    {"p", 0x1970, 0x1950, 0x1910, 0x1900},
    {"[", 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {"]", 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {"a", 0x1E61, 0x1E41, 0x1E01, 0x1E00},
    {"s", 0x1F73, 0x1F53, 0x1F13, 0x1F00},
    {"d", 0x2064, 0x2044, 0x2004, 0x2000},
    {"f", 0x2166, 0x2146, 0x2106, 0x2100},
    {"g", 0x2267, 0x2247, 0x2207, 0x2200},
    {"h", 0x2368, 0x2348, 0x2308, 0x2300},
    {"j", 0x246A, 0x244A, 0x240A, 0x2400},
    {"k", 0x256B, 0x254B, 0x250B, 0x2500},
    {"l", 0x266C, 0x264C, 0x260C, 0x2600},
    {";", 0x273B, 0x273A, 0, 0x2700},
    {"'", 0x2827, 0x2822, 0, 0x2800},
    {"`", 0x2960, 0x297E, 0, 0x2900},
    {"\\", 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    {"z", 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
    {"x", 0x2D78, 0x2D58, 0x2D18, 0x2D00},
    {"c", 0x2E63, 0x2E43, 0x2E03, 0x2E00},
    {"v", 0x2F76, 0x2F56, 0x2F16, 0x2F00},
    {"b", 0x3062, 0x3042, 0x3002, 0x3000},
    {"n", 0x316E, 0x314E, 0x310E, 0x3100},
    {"m", 0x326D, 0x324D, 0x320D, 0x3200},
    {",", 0x332C, 0x333C, 0, 0x3300},
    {".", 0x342E, 0x343E, 0, 0x3400},
    {"/", 0x352F, 0x353F, 0, 0x3500},
    // The keypad's own keys (the grey ones around the digits).
    {"Pad*", 0x372A, 0x372A, 0x9600, 0x3700},
    {"Pad-", 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {"Pad+", 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {"Pad/", 0xE02F, 0xE02F, 0x9500, 0xA400},
    {"PadEnter", 0xE00D, 0xE00D, 0xE00A, 0xA600},
    // Aliases, found after the names above.
    {"Escape", 0x011B, 0x011B, 0x011B, 0x0100},
    {"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Insert", 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {"Delete", 0x53E0, 0x53E0, 0x93E0, 0xA300},
    {"PageUp", 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {"PageDown", 0x51E0, 0x51E0, 0x76E0, 0xA100},
    {"Return", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
}};

// Equal apart from letter case. The length test comes first because the loop indexes both strings
// by one counter, and the casts keep bytes above 7Fh from reaching tolower as negative values.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The two sets of bits differ, so a modifier mask can't be stored as it is: kModCtrl is 2, which
// in the BIOS flags means left Shift. Ctrl with Alt, mask 6, becomes 0x0C here.
uint8_t ShiftFlags(uint8_t mods) {
  uint8_t f = 0;
  if (mods & kModShift) f |= kShiftFlagLeftShift;
  if (mods & kModCtrl) f |= kShiftFlagCtrl;
  if (mods & kModAlt) f |= kShiftFlagAlt;
  return f;
}

// The BIOS looks at Alt first, then Ctrl, then Shift.
std::optional<KeyEvent> Press(const KeyRow& row, uint8_t mods) {
  // One column decides, and a 0 in it does not fall back to the next modifier. Ctrl-Shift-5 reads
  // the Ctrl column, finds 0 and yields no key, although Shift-5 alone would type a percent sign.
  uint16_t w = (mods & kModAlt) ? row.alt : (mods & kModCtrl) ? row.ctrl : (mods & kModShift) ? row.shift : row.plain;
  if (w == 0) return std::nullopt;
  // Ctrl-Alt-Del restarts a PC; no program ever reads it as a key.
  if ((mods & kModCtrl) && (mods & kModAlt) && row.plain == 0x53E0) return std::nullopt;
  KeyEvent k;
  k.word = w;
  // The flags report every modifier held, including one that lost the choice of column:
  // Ctrl-Shift-Left carries the Ctrl word 0x73E0 with flags 0x06.
  k.shift = ShiftFlags(mods);
  return k;
}

// The row whose key types the character, and whether Shift or Ctrl is needed.
// The keypad's rows type nothing here: a character comes from the main keyboard.
std::optional<std::pair<const KeyRow*, uint8_t>> RowForChar(uint8_t c) {
  // Keeps out words whose low byte only looks like a typed character. Pad/ and PadEnter fail on
  // scan code E0h, the cursor block on its E0h marker. Pad* needs the name test: its plain word
  // 0x372A is otherwise ordinary, and the first search would take it for '*' before the second
  // could find Shift-8.
  auto typing = [](const KeyRow& r, uint16_t w) {
    return Hi(w) < 0xE0 && Lo(w) != 0xE0 && !r.name.starts_with("Pad");
  };
  // The three searches run from fewest modifiers to most, so 0Dh is plain Enter and not Ctrl-M,
  // and 1Bh is Esc and not Ctrl-[. NUL is held back until the last one, because words such as F1's
  // 0x3B00 also have a low byte of 0.
  for (const KeyRow& r : kKeys)
    if (c != 0 && Lo(r.plain) == c && typing(r, r.plain)) return std::pair{&r, uint8_t(0)};
  // Characters that need Shift: 'A' is found in the row of "a" through 0x1E41.
  for (const KeyRow& r : kKeys)
    if (c != 0 && Lo(r.shift) == c && r.shift != r.plain && typing(r, r.shift))
      return std::pair{&r, uint8_t(kModShift)};
  // NUL is Ctrl-2 (Ctrl-@); other words with character 0 are no typed characters.
  for (const KeyRow& r : kKeys)
    if (r.ctrl && Lo(r.ctrl) == c && typing(r, r.ctrl) && (c != 0 || r.name == "2"))
      return std::pair{&r, uint8_t(kModCtrl)};
  // The table covers the whole ASCII range, so this is reached for codes from 80h up.
  return std::nullopt;
}

}  // namespace

std::optional<KeyEvent> KeyByName(std::string_view name, uint8_t mods) {
  // A single character goes through the character search, so a shifted one is a valid name as
  // well: "!" is the key 1 with Shift added.
  if (name.size() == 1) {
    auto c = static_cast<unsigned char>(name[0]);
    // Without this, the capital in "Alt-X" would add Shift to the flags. With no modifier given
    // the case is kept, so "X" alone is Shift-x, word 0x2D58.
    if (mods && std::isalpha(c)) c = static_cast<unsigned char>(std::tolower(c));
    auto found = RowForChar(c);
    // Only keys of the main keyboard here: a control character is no name.
    if (!found || (found->second & kModCtrl) || c < 0x20 || c >= 0x7F) return std::nullopt;
    // The Shift a character needs joins the modifiers asked for: "!" with Alt gives word 0x7800
    // and flags 0x0A.
    return Press(*found->first, uint8_t(mods | found->second));
  }
  for (const KeyRow& r : kKeys)
    if (r.name.size() > 1 && SameName(r.name, name)) return Press(r, mods);
  // An empty name ends here too, which is how {} in a script comes to be an unknown key.
  return std::nullopt;
}

std::optional<KeyEvent> KeyBySpec(std::string_view spec) {
  uint8_t mods = 0;
  constexpr std::array<std::pair<std::string_view, KeyMod>, 3> kPrefixes = {
      {{"Shift-", kModShift}, {"Ctrl-", kModCtrl}, {"Alt-", kModAlt}}};
  // Repeats until a pass removes nothing, so prefixes may stand in any order. "Alt-Ctrl-F1" loses
  // "Alt-" in the first pass and "Ctrl-" in the second; the third finds nothing and stops.
  for (bool more = true; more;) {
    more = false;
    for (const auto& [prefix, mod] : kPrefixes) {
      // The strict comparison leaves at least one character for the key itself. "Ctrl--" is
      // therefore Ctrl with the minus key, while "Ctrl-" alone is left whole and fails as a name.
      if (spec.size() > prefix.size() && SameName(spec.substr(0, prefix.size()), prefix)) {
        // A modifier given twice, as in "Ctrl-Ctrl-A", makes the whole spec invalid.
        if (mods & mod) return std::nullopt;
        mods = uint8_t(mods | mod);
        spec.remove_prefix(prefix.size());
        more = true;
      }
    }
  }
  // Break is an event with no key word, so it has no row in the table. With other modifiers, or
  // none, it goes on to KeyByName and is not found.
  if (mods == kModCtrl && SameName(spec, "Break")) {
    KeyEvent k;
    k.ctrlBreak = true;
    k.shift = kShiftFlagCtrl;
    return k;
  }
  return KeyByName(spec, mods);
}

std::optional<KeyEvent> KeyForAscii(uint8_t c, uint8_t extraMods) {
  auto found = RowForChar(c);
  if (!found) return std::nullopt;
  // The case is not folded as in KeyByName: 'X' with Alt keeps its implied Shift in the flags
  // (0x0A), but the word is the Alt one, 0x2D00.
  return Press(*found->first, uint8_t(found->second | extraMods));
}

std::optional<KeyEvent> KeyForUnicode(char32_t u) {
  if (u < 0x80) return KeyForAscii(static_cast<uint8_t>(u), 0);
  auto c = UnicodeToCp437(u);
  if (!c) return std::nullopt;
  KeyEvent k;
  // The code page byte fills the low half and the scan code stays 0: U+00E9, code 82h, becomes
  // word 0x0082.
  k.word = *c;
  return k;
}

std::vector<ScriptStep> ParseKeyScript(std::string_view script) {
  std::vector<ScriptStep> steps;
  // Always throws, so the code after a failed check can rely on that check, as where the parsed
  // key is dereferenced. Offsets count bytes from 0.
  auto fail = [&](size_t at, const std::string& what) {
    throw KeyScriptError("key script: " + what + " at offset " + std::to_string(at));
  };
  auto addKey = [&](const KeyEvent& k) {
    ScriptStep s;
    s.key = k;
    steps.push_back(s);
  };
  size_t i = 0;
  while (i < script.size()) {
    char c = script[i];
    if (c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    // Must come before the tests for a single brace, or "{{" would open a key name. The
    // dereference below holds because both braces are on the US layout, as Shift with [ and ].
    if ((c == '{' || c == '}') && i + 1 < script.size() && script[i + 1] == c) {
      addKey(*KeyForUnicode(static_cast<unsigned char>(c)));
      i += 2;
      continue;
    }
    if (c == '}') fail(i, "lone '}' (write }} for a brace)");
    if (c == '{') {
      // The first closing brace ends the item, so a brace can't be named inside braces: "{Alt-}}"
      // has the body "Alt-" and is refused.
      size_t close = script.find('}', i + 1);
      if (close == std::string_view::npos) fail(i, "unclosed '{'");
      std::string_view body = script.substr(i + 1, close - i - 1);
      // Something must follow the blank; "{Wait }" is just five characters long, is tried as a key
      // and reported as unknown.
      if (body.size() > 5 && SameName(body.substr(0, 5), "Wait ")) {
        std::string_view num = body.substr(5);
        while (!num.empty() && num.front() == ' ') num.remove_prefix(1);
        uint32_t n = 0;
        // Takes plain decimal digits. A sign, trailing text or a count beyond 32 bits fails the
        // check below, while 0 is accepted and makes a step that waits for nothing.
        auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
        if (num.empty() || ec != std::errc() || end != num.data() + num.size())
          fail(i, "bad tick count in {" + std::string(body) + "}");
        ScriptStep s;
        s.wait = true;
        s.waitTicks = n;
        steps.push_back(s);
      } else {
        auto k = KeyBySpec(body);
        if (!k) fail(i, "unknown key {" + std::string(body) + "}");
        addKey(*k);
      }
      i = close + 1;
      continue;
    }
    Utf8Char u = DecodeUtf8(script.substr(i));
    if (u.length == 0) fail(i, "invalid UTF-8");
    auto k = KeyForUnicode(u.code);
    if (!k) fail(i, "no key types '" + std::string(script.substr(i, u.length)) + "'");
    addKey(*k);
    // Advances by the bytes of the character, so a two-byte one is not read again from its middle.
    i += u.length;
  }
  return steps;
}

}  // namespace pc::host
