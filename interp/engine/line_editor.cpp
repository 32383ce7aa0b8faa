// Keyboard input of running programs: EditLine with its history, INPUT's
// keyboard items and prompt, FORM INPUT, INPUT$(n) and INKEY$.
#include "interp/engine/line_editor.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "interp/engine/channels.h"
#include "interp/engine/engine.h"
#include "interp/engine/sequential_files.h"
#include "interp/engine/string_heap.h"
#include "interp/engine/text_output.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

// Scan codes of the editing keys (BIOS keyboard function 0, character 0).
constexpr uint8_t kScanHome = 0x47, kScanUp = 0x48, kScanLeft = 0x4B, kScanRight = 0x4D, kScanEnd = 0x4F,
                  kScanDown = 0x50, kScanDel = 0x53;
constexpr uint8_t kBackspace = 0x08, kEsc = 0x1B, kBell = 0x07;
// BIOS keyboard flags: bit 7 set = overwrite (the Insert key toggles it).
constexpr uint32_t kBiosKeyboardFlags = 0x417;
constexpr uint8_t kOverwriteBit = 0x80;
constexpr uint16_t kHistoryLast = (kHistorySlots - 1) * kHistorySlotBytes;  // 400
constexpr uint16_t kHistoryChars = kHistorySlotBytes - 1;                    // 99
constexpr uint16_t kInputLineMax = 255;
constexpr uint16_t kDirectModeLineMax = 200;

bool IsKeyboard(int16_t value) { return value == device::kCon || value == device::kVid; }

uint16_t BiosReadKey(Interp& z) {
  pc::Regs r;
  r.SetAH(0);
  z.m.Int(0x16, r);
  return r.AX();
}

void BiosBell(Interp& z) {
  pc::Regs r;
  r.SetAX(static_cast<uint16_t>(0x0E00 | kBell));
  z.m.Int(0x10, r);
}

// The two colours of a cell exchanged (the visible edit cursor).
uint8_t ExchangeColours(uint8_t attribute) { return static_cast<uint8_t>((attribute << 4) | (attribute >> 4)); }

// The next slot offset in either direction, wrapping between 0 and 400.
uint16_t SlotForward(uint16_t at) { return at >= kHistoryLast ? 0 : static_cast<uint16_t>(at + kHistorySlotBytes); }
uint16_t SlotBack(uint16_t at) { return at == 0 ? kHistoryLast : static_cast<uint16_t>(at - kHistorySlotBytes); }

}  // namespace

// --- EditLine --------------------------------------------------------------------------------

uint16_t LineEditor::ReadKey() { return BiosReadKey(z_); }
void LineEditor::Bell() { BiosBell(z_); }

std::string LineEditor::EditLine(uint16_t max, std::string_view text) {
  Channels& ch = z_.channels;
  TextOutput& out = z_.textOut;
  // Line input always comes from the keyboard and is shown on the screen.
  if (!IsKeyboard(ch.CurrentValue())) ch.SelectScreen();
  const uint8_t refuseBelow = ch.CurrentValue() == device::kVid ? 0 : 0x20;
  browsePos_ = storePos_;
  editCursorShown = true;
  max_ = max;
  line_.assign(text.substr(0, max));
  pos_ = 0;
  startColumn_ = out.CursorColumn();
  startRow_ = out.CursorRow();
  startOutputColumn_ = ch.Column();
  out.Window().scrollCount = 0;
  drawn_ = 0;
  RedrawEditLine();
  for (;;) {
    const uint16_t key = ReadKey();
    const auto c = static_cast<uint8_t>(key & 0xFF);
    const auto scan = static_cast<uint8_t>(key >> 8);
    const bool overwrite = (z_.m.Mem().Read8(kBiosKeyboardFlags) & kOverwriteBit) != 0;
    const auto length = static_cast<uint16_t>(line_.size());
    if (c == 0) {
      switch (scan) {
        case kScanLeft:
          if (pos_ > 0) --pos_;
          break;
        case kScanRight:
          if (pos_ < length) ++pos_;
          break;
        case kScanHome:
          pos_ = 0;
          break;
        case kScanEnd:
          pos_ = length;
          break;
        case kScanUp:
          if (historyKeysEnabled) {
            browsePos_ = SlotForward(browsePos_);
            RecallHistoryLine();
          } else {
            pos_ = 0;
          }
          break;
        case kScanDown:
          if (historyKeysEnabled) {
            browsePos_ = SlotBack(browsePos_);
            RecallHistoryLine();
          } else {
            pos_ = length;
          }
          break;
        case kScanDel:
          if (pos_ < length) line_.erase(pos_, 1);
          break;
        default:
          continue;  // other extended keys do nothing
      }
    } else if (c == '\r' || c == '\n') {
      break;
    } else if (c == kBackspace) {
      if (pos_ > 0) line_.erase(--pos_, 1);
    } else if (c == kEsc && scan != 0) {
      line_.clear();
      pos_ = 0;
    } else if (c < refuseBelow) {
      continue;
    } else if (length >= max_) {
      // A full line: overwrite replaces the character under the cursor, which
      // stays on the last character; at the very end the key is dropped.
      if (!overwrite) {
        Bell();
        continue;
      }
      if (pos_ >= length) continue;
      line_[pos_] = static_cast<char>(c);
      if (pos_ + 1 < length) ++pos_;
    } else if (overwrite && pos_ < length) {
      line_[pos_++] = static_cast<char>(c);
    } else {
      line_.insert(line_.begin() + pos_, static_cast<char>(c));
      ++pos_;
    }
    RedrawEditLine();
  }
  StoreHistoryLine();
  editCursorShown = false;
  RedrawEditLine();
  ch.SelectScreen();
  ch.WriteChars("\r\n");
  out.SetBiosCursor();
  return line_;
}

std::string LineEditor::EditorLineInput(std::string_view text) {
  struct HistoryKeys {
    explicit HistoryKeys(LineEditor& ed) : ed_(ed) { ed_.historyKeysEnabled = true; }
    ~HistoryKeys() { ed_.historyKeysEnabled = false; }
    HistoryKeys(const HistoryKeys&) = delete;
    HistoryKeys& operator=(const HistoryKeys&) = delete;
    LineEditor& ed_;
  } keys(*this);
  return EditLine(kDirectModeLineMax, text);
}

// The cursor cell goes back to the start cell (moved up by the window's
// scrolls since the start), the line is written with the cursor cell's
// colours exchanged, blanks cover what the last redraw showed beyond it, and
// the text cursor goes to the edit position.
void LineEditor::RedrawEditLine() {
  TextWindow& w = z_.textOut.Window();
  Channels& ch = z_.channels;
  auto startRow = [&] { return std::max<int32_t>(startRow_ - static_cast<int32_t>(w.scrollCount), 0); };
  w.row = static_cast<uint16_t>(std::min<int32_t>(startRow() + w.top, w.bottom - 1));
  w.column = static_cast<uint16_t>(startColumn_ + w.left);
  w.clipping = false;
  ch.Column() = startOutputColumn_;
  const std::string_view text = line_;
  size_t cells = text.size();
  if (editCursorShown) {
    ch.WriteChars(text.substr(0, pos_));
    const uint8_t attribute = w.attribute;
    w.attribute = ExchangeColours(attribute);
    ch.WriteChar(pos_ < text.size() ? text[pos_] : ' ');
    w.attribute = attribute;
    if (pos_ < text.size()) {
      ch.WriteChars(text.substr(pos_ + 1u));
    } else {
      ++cells;
    }
  } else {
    ch.WriteChars(text);
  }
  if (drawn_ > cells) ch.WriteChars(std::string(drawn_ - cells, ' '));
  drawn_ = cells;
  SetCursorFromOffset(z_, startColumn_ + pos_, startRow());
}

void LineEditor::StoreHistoryLine() {
  if (line_.empty()) return;
  std::array<char, kHistorySlotBytes>& slot = history_[storePos_ / kHistorySlotBytes];
  slot.fill(0);
  std::memcpy(slot.data(), line_.data(), std::min<size_t>(line_.size(), kHistoryChars));
  storePos_ = SlotBack(storePos_);
}

void LineEditor::RecallHistoryLine() {
  line_ = HistorySlot(browsePos_).substr(0, max_);
  pos_ = static_cast<uint16_t>(line_.size());
}

std::string LineEditor::HistorySlot(uint16_t offset) const {
  const std::array<char, kHistorySlotBytes>& slot = history_[(offset / kHistorySlotBytes) % kHistorySlots];
  const char* end = std::find(slot.data(), slot.data() + kHistoryChars, '\0');
  return std::string(slot.data(), end);
}

void LineEditor::EndInputStatement() {
  z_.channels.pendingInputLine.reset();
  inputPromptFlag = false;
}

// --- the text cursor ----------------------------------------------------------------------

void SetCursorFromOffset(Interp& z, int32_t offset, int32_t startRow) {
  TextOutput& out = z.textOut;
  out.CursorRow();  // the window is set up
  TextWindow& w = out.Window();
  const int32_t width = std::max<int32_t>(w.right - w.left, 1);
  const int32_t row = std::max<int32_t>(startRow + offset / width + w.top, 0);
  // A line longer than the window keeps its cursor on the window's last row.
  w.row = static_cast<uint16_t>(std::min<int32_t>(row, w.bottom - 1));
  w.column = static_cast<uint16_t>(offset % width + w.left);
  out.SetBiosCursor();
}

// --- INPUT from the keyboard -----------------------------------------------------------------

std::string NextKeyboardItem(Interp& z) {
  std::optional<std::string>& pending = z.channels.pendingInputLine;
  if (!pending) {
    if (z.lineEditor.inputPromptFlag) z.channels.WriteChars("? ");
    pending = z.lineEditor.EditLine(kInputLineMax);
  }
  size_t at = 0;
  bool ended = false;
  std::string item = NextLineItem(*pending, at, ended);
  if (ended) {
    pending.reset();
  } else {
    pending->erase(0, at);
  }
  return item;
}

NumberText KeyboardNumberItem(Interp& z) {
  constexpr size_t kNumberTextLimit = 256;
  for (;;) {
    std::string item = NextKeyboardItem(z);
    if (item.size() > kNumberTextLimit) item.resize(kNumberTextLimit);
    const NumberText n = ParseNumberText(item);
    if (n.length != 0) return n;
    BiosBell(z);
    z.channels.pendingInputLine.reset();
  }
}

namespace {

Interp& Z(Engine& e) { return e.Z(); }

// 1042: the prompt marker of INPUT: "? " before each keyboard line.
void PromptMarker(Engine& e) { Z(e).lineEditor.inputPromptFlag = true; }

// 998 FORM INPUT n AS a$: the line editor on the current text of a$ (its
// first n characters), at most n mod 256 characters; 997 FORM INPUT n, a$:
// the same starting empty.
template <bool kDefaultText>
void FormInput(Engine& e) {
  Interp& z = Z(e);
  const pc::FarPtr target = e.ops.PopFar();
  const auto max = static_cast<uint16_t>(static_cast<uint32_t>(e.ops.PopLong()) & 0xFF);
  const std::string text = kDefaultText ? z.heap.Text(target) : std::string();
  z.heap.SetString(target, z.lineEditor.EditLine(max, text));
}

// 560 INPUT$(n): n mod 256 keys without echo, the character codes (0 for
// extended keys); a break request ends the reading early.
void InputCharsFromKeyboard(Engine& e) {
  Interp& z = Z(e);
  const uint32_t n = static_cast<uint32_t>(e.ops.PopLong()) & 0xFF;
  auto breakRequested = [&] { return (z.engine.EventFlags() & kBreakRequested) != 0; };
  std::string text;
  for (uint32_t i = 0; i < n && !breakRequested(); ++i) {
    const uint16_t key = BiosReadKey(z);
    // The break's own key (the BIOS stores 0000h for it) is not part of the text.
    if (breakRequested()) break;
    text += static_cast<char>(key & 0xFF);
  }
  e.ops.PushFar(z.heap.TempString(text));
}

// 608 INKEY$: the processor given up once, then the waiting key if any:
// empty, its character, or 0 and the scan code for an extended key.
void Inkey(Engine& e) {
  Interp& z = Z(e);
  pc::Regs idle;
  z.m.Int(0x28, idle);
  pc::Regs slice;
  slice.SetAX(0x1680);
  z.m.Int(0x2F, slice);
  pc::Regs test;
  test.SetAH(1);
  z.m.Int(0x16, test);
  std::string text;
  if (!test.Zero()) {
    const uint16_t key = BiosReadKey(z);
    text += static_cast<char>(key & 0xFF);
    if ((key & 0xFF) == 0) text += static_cast<char>(key >> 8);
  }
  e.ops.PushFar(z.heap.TempString(text));
}

}  // namespace

void RegisterKeyboardInputHandlers(Engine& e) {
  e.RegisterToken(1042, &PromptMarker);
  e.RegisterToken(997, &FormInput<false>);
  e.RegisterToken(998, &FormInput<true>);
  e.RegisterToken(560, &InputCharsFromKeyboard);
  e.RegisterToken(608, &Inkey);
}

}  // namespace zel::engine
