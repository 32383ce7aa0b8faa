// The terminal's input bytes decoded into PC keys and mouse changes: xterm and
// VT sequences for the cursor block, function keys and modifiers, ESC as the Alt
// prefix, control characters, UTF-8 text and SGR (1006) mouse reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace pc::host {

// The byte that stands for Ctrl-Break: Ctrl-\ (FS), which raw mode passes on
// instead of turning it into SIGQUIT.
inline constexpr char kBreakByte = 0x1C;

struct TermEvent {
  enum class Kind : uint8_t { kKey, kMouse };
  Kind kind = Kind::kKey;
  KeyEvent key;        // kKey
  int col = 0;         // kMouse: the terminal cell, from 0
  int row = 0;
  uint8_t buttons = 0; // kMouse: 1 left, 2 right, 4 middle
};

class TermDecoder {
 public:
  // Decodes what it can; an unfinished sequence waits for more bytes.
  std::vector<TermEvent> Feed(std::string_view bytes);
  // No more bytes came for a while: a waiting lone ESC is the Esc key, and a cut
  // sequence is taken as the keys it began with.
  std::vector<TermEvent> Flush();
  // Bytes wait for the rest of a sequence.
  bool Pending() const { return !buf_.empty(); }

 private:
  // Decodes one event at the front of buf_: the bytes used (0 = need more).
  size_t DecodeOne(bool final, std::vector<TermEvent>& out);
  size_t DecodeCsi(size_t at, bool final, uint8_t extraMods, std::vector<TermEvent>& out);
  size_t DecodeSs3(size_t at, bool final, uint8_t extraMods, std::vector<TermEvent>& out);
  void Drain(bool final, std::vector<TermEvent>& out);

  std::string buf_;
  uint8_t buttons_ = 0;
};

}  // namespace pc::host
