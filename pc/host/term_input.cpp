// Decoding of terminal input into PC key words and mouse reports.
#include "pc/host/term_input.h"

#include <array>
#include <charconv>

#include "pc/cp437.h"
#include "pc/host/keys.h"

namespace pc::host {

namespace {

void PushKey(std::vector<TermEvent>& out, const std::optional<KeyEvent>& k) {
  if (!k) return;
  TermEvent e;
  e.key = *k;
  out.push_back(e);
}

void PushNamed(std::vector<TermEvent>& out, std::string_view name, uint8_t mods) {
  PushKey(out, KeyByName(name, mods));
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint8_t ModsFromParam(int p) {
  if (p < 2) return 0;
  int b = p - 1;
  uint8_t m = 0;
  if (b & 1) m |= kModShift;
  if (b & (2 | 8)) m |= kModAlt;
  if (b & 4) m |= kModCtrl;
  return m;
}

std::vector<int> SplitParams(std::string_view p) {
  std::vector<int> nums;
  while (true) {
    size_t semi = p.find(';');
    std::string_view part = p.substr(0, semi);
    int v = 0;
    if (!part.empty()) std::from_chars(part.data(), part.data() + part.size(), v);
    nums.push_back(v);
    if (semi == std::string_view::npos) break;
    p.remove_prefix(semi + 1);
  }
  return nums;
}

// CSI n ~ : the key numbers of the VT220 editing block and function keys.
std::string_view TildeKey(int n) {
  switch (n) {
    case 1: case 7: return "Home";
    case 2: return "Ins";
    case 3: return "Del";
    case 4: case 8: return "End";
    case 5: return "PgUp";
    case 6: return "PgDn";
    case 11: return "F1";
    case 12: return "F2";
    case 13: return "F3";
    case 14: return "F4";
    case 15: return "F5";
    case 17: return "F6";
    case 18: return "F7";
    case 19: return "F8";
    case 20: return "F9";
    case 21: return "F10";
    case 23: return "F11";
    case 24: return "F12";
    default: return {};
  }
}

// The final letter of CSI or SS3 for cursor keys and F1-F4.
std::string_view LetterKey(char f) {
  switch (f) {
    case 'A': return "Up";
    case 'B': return "Down";
    case 'C': return "Right";
    case 'D': return "Left";
    case 'H': return "Home";
    case 'F': return "End";
    case 'P': return "F1";
    case 'Q': return "F2";
    case 'R': return "F3";
    case 'S': return "F4";
    default: return {};
  }
}

}  // namespace

std::vector<TermEvent> TermDecoder::Feed(std::string_view bytes) {
  buf_.append(bytes);
  std::vector<TermEvent> out;
  Drain(false, out);
  return out;
}

std::vector<TermEvent> TermDecoder::Flush() {
  std::vector<TermEvent> out;
  Drain(true, out);
  return out;
}

void TermDecoder::Drain(bool final, std::vector<TermEvent>& out) {
  while (!buf_.empty()) {
    size_t n = DecodeOne(final, out);
    if (n == 0) break;
    buf_.erase(0, n);
  }
}

size_t TermDecoder::DecodeOne(bool final, std::vector<TermEvent>& out) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(buf_[i]); };
  uint8_t b0 = b(0);
  if (b0 == 0x1B) {
    if (buf_.size() == 1) {
      if (!final) return 0;
      PushNamed(out, "Esc", 0);
      return 1;
    }
    uint8_t b1 = b(1);
    if (b1 == '[') return DecodeCsi(0, final, 0, out);
    if (b1 == 'O') return DecodeSs3(0, final, 0, out);
    if (b1 == 0x1B) {
      // ESC ESC [ ...: some terminals send Alt with a sequence this way.
      if (buf_.size() == 2 && !final) return 0;
      if (buf_.size() > 2 && b(2) == '[') return DecodeCsi(1, final, kModAlt, out);
      if (buf_.size() > 2 && b(2) == 'O') return DecodeSs3(1, final, kModAlt, out);
      PushNamed(out, "Esc", 0);
      return 1;
    }
    if (b1 < 0x80) {
      // ESC and a character: the character with Alt held.
      PushKey(out, KeyForAscii(b1 == 0x7F ? 0x08 : b1, kModAlt));
      return 2;
    }
    PushNamed(out, "Esc", 0);
    return 1;
  }
  if (b0 == uint8_t(kBreakByte)) {
    PushKey(out, KeyBySpec("Ctrl-Break"));
    return 1;
  }
  // Terminals send DEL for the backspace key, a few send BS.
  if (b0 == 0x7F || b0 == 0x08) {
    PushNamed(out, "BS", 0);
    return 1;
  }
  if (b0 < 0x80) {
    PushKey(out, KeyForAscii(b0, 0));
    return 1;
  }
  Utf8Char u = DecodeUtf8(buf_);
  if (u.length == 0) {
    size_t want = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 1;
    bool cut = buf_.size() < want;
    for (size_t i = 1; i < buf_.size() && i < want; ++i)
      if ((b(i) & 0xC0) != 0x80) cut = false;
    if (cut && !final) return 0;
    return 1;  // not UTF-8: dropped
  }
  PushKey(out, KeyForUnicode(u.code));
  return u.length;
}

size_t TermDecoder::DecodeCsi(size_t at, bool final, uint8_t extraMods, std::vector<TermEvent>& out) {
  // A cut sequence when no more bytes come: the keys typed were ESC (or Alt-[).
  auto cut = [&]() -> size_t {
    if (!final) return 0;
    if (at == 1) {
      PushNamed(out, "Esc", 0);
      return 1;
    }
    PushKey(out, KeyForAscii('[', kModAlt));
    return 2;
  };
  size_t i = at + 2;
  // The Linux console's F1-F5: ESC [ [ A..E.
  if (i < buf_.size() && buf_[i] == '[') {
    if (i + 1 >= buf_.size()) return cut();
    char f = buf_[i + 1];
    if (f >= 'A' && f <= 'E') {
      constexpr std::array<std::string_view, 5> kF = {"F1", "F2", "F3", "F4", "F5"};
      PushNamed(out, kF[size_t(f - 'A')], extraMods);
    }
    return i + 2;
  }
  size_t start = i;
  while (i < buf_.size() && buf_[i] >= 0x30 && buf_[i] <= 0x3F) ++i;
  while (i < buf_.size() && buf_[i] >= 0x20 && buf_[i] <= 0x2F) ++i;
  if (i >= buf_.size()) return cut();
  char f = buf_[i];
  if (f < 0x40 || f > 0x7E) return i;  // malformed: dropped up to the odd byte
  std::string_view params(buf_.data() + start, i - start);
  size_t used = i + 1;

  if (!params.empty() && params[0] == '<') {
    // SGR mouse report: ESC [ < button ; column ; row M (press, motion) or m (release).
    std::vector<int> p = SplitParams(params.substr(1));
    if ((f != 'M' && f != 'm') || p.size() < 3) return used;
    int code = p[0];
    if (code & 64) return used;  // the wheel: no PC mouse has one
    int button = code & 3;
    uint8_t bit = button == 0 ? 1 : button == 1 ? 4 : button == 2 ? 2 : 0;
    if (f == 'm') {
      buttons_ = uint8_t(buttons_ & ~bit);
    } else if (!(code & 32)) {
      buttons_ = uint8_t(buttons_ | bit);
    }
    TermEvent e;
    e.kind = TermEvent::Kind::kMouse;
    e.col = p[1] - 1;
    e.row = p[2] - 1;
    e.buttons = buttons_;
    out.push_back(e);
    return used;
  }
  if (!params.empty() && (params[0] < '0' || params[0] > '9') && params[0] != ';') return used;

  std::vector<int> p = SplitParams(params);
  uint8_t mods = uint8_t(extraMods | ModsFromParam(p.size() > 1 ? p[1] : 1));
  if (f == '~') {
    if (p[0] == 27 && p.size() > 2) {
      // xterm's modifyOtherKeys: ESC [ 27 ; modifiers ; character ~
      if (p[2] > 0 && p[2] < 0x80) PushKey(out, KeyForAscii(uint8_t(p[2]), mods));
    } else if (std::string_view name = TildeKey(p[0]); !name.empty()) {
      PushNamed(out, name, mods);
    }
  } else if (f == 'u') {
    // The "CSI u" form: ESC [ character ; modifiers u
    if (p[0] > 0 && p[0] < 0x80) PushKey(out, KeyForAscii(uint8_t(p[0]), mods));
  } else if (f == 'Z') {
    PushNamed(out, "Tab", uint8_t(mods | kModShift));
  } else if (std::string_view name = LetterKey(f); !name.empty()) {
    PushNamed(out, name, mods);
  }
  return used;
}

size_t TermDecoder::DecodeSs3(size_t at, bool final, uint8_t extraMods, std::vector<TermEvent>& out) {
  size_t i = at + 2;
  size_t start = i;
  while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '9') ++i;
  if (i >= buf_.size()) {
    if (!final) return 0;
    if (at == 1) {
      PushNamed(out, "Esc", 0);
      return 1;
    }
    PushKey(out, KeyForAscii('O', kModAlt));
    return 2;
  }
  int mod = 1;
  if (i > start) std::from_chars(buf_.data() + start, buf_.data() + i, mod);
  uint8_t mods = uint8_t(extraMods | ModsFromParam(mod));
  char f = buf_[i];
  if (std::string_view name = LetterKey(f); !name.empty()) {
    PushNamed(out, name, mods);
  } else if (f == 'M') {
    PushNamed(out, "PadEnter", mods);
  } else if (f == 'j' || f == 'k' || f == 'm' || f == 'o') {
    PushNamed(out, f == 'j' ? "Pad*" : f == 'k' ? "Pad+" : f == 'm' ? "Pad-" : "Pad/", mods);
  } else if (f == 'n' || (f >= 'p' && f <= 'y')) {
    // The application keypad's digits and point type their characters.
    PushKey(out, KeyForAscii(f == 'n' ? '.' : uint8_t('0' + (f - 'p')), mods));
  }
  return i + 1;
}

}  // namespace pc::host
