// Keys as an enhanced keyboard BIOS stores them: the one table of key names and
// key words (US layout) that key scripts and the terminal decoder share, and the
// key script reader.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace pc::host {

// Modifier keys held with a key.
enum KeyMod : uint8_t { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// The shift flag bits of 40:17h the modifiers set while the key is pressed.
inline constexpr uint8_t kShiftFlagLeftShift = 0x02;
inline constexpr uint8_t kShiftFlagCtrl = 0x04;
inline constexpr uint8_t kShiftFlagAlt = 0x08;

// The key a name stands for with the modifiers held: a named key ("Enter",
// "PgUp", "F11"; case does not matter) or a single character of the main
// keyboard ("a", "7", "["). None when the BIOS stores nothing for that
// combination (Ctrl-5, say).
std::optional<KeyEvent> KeyByName(std::string_view name, uint8_t mods);
// A name with prefixes: "Ctrl-Left", "Alt-X", "Shift-F10", "Ctrl-Alt-F1",
// "Ctrl-Break". Letters ignore case after a prefix.
std::optional<KeyEvent> KeyBySpec(std::string_view spec);
// A typed character. ASCII comes from its key on the US layout (with Shift where
// the character needs it; control characters as Ctrl plus the letter); any other
// glyph of the code page comes as the Alt+keypad entry does: scan code 0, the
// character's code.
std::optional<KeyEvent> KeyForUnicode(char32_t u);
// An ASCII character's key with more modifiers held (the terminal's Alt prefix):
// ESC 'x' is Alt-X, ESC 'X' too (Alt wins over the Shift the character implies).
std::optional<KeyEvent> KeyForAscii(uint8_t c, uint8_t extraMods);

// One step of a key script: a key to deliver, or ticks to let pass.
struct ScriptStep {
  KeyEvent key;
  uint32_t waitTicks = 0;
  bool wait = false;
};

struct KeyScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a key script: characters stand for their keys, {Name} is a named key
// with optional Shift-/Ctrl-/Alt- prefixes, {Ctrl-Break} the break event,
// {Wait N} lets N timer ticks pass, {{ and }} are braces. Line breaks are
// ignored, so a script file can be laid out in lines; Enter is written {Enter}.
// Throws KeyScriptError naming the offending text.
std::vector<ScriptStep> ParseKeyScript(std::string_view script);

}  // namespace pc::host
