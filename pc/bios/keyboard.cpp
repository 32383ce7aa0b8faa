// The keyboard BIOS: int 9 takes the key latched by the keyboard controller into
// the buffer at 40:1Eh (or acts on Ctrl-Break and Insert), int 16h reads it with
// the classic (00h-02h) and enhanced (10h-12h) functions.
#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint8_t kShiftHeld = 0x0F;  // right shift, left shift, Ctrl, Alt
constexpr uint8_t kInsertOn = 0x80;

// What the classic functions make of a key word as the enhanced keyboard
// stores it: the grey keys' E0h marks go (E0h as scan code becomes the keypad
// key's code, E0h as character becomes 0), and the keys an 84-key keyboard
// does not have (scan codes above 84h, F0h characters) are skipped.
bool ClassicKey(uint16_t& word) {
  uint8_t scan = Hi(word);
  uint8_t ch = Lo(word);
  if (scan == 0xE0) {
    scan = (ch == 0x0D || ch == 0x0A) ? 0x1C : 0x35;  // keypad Enter, keypad /
  } else if (scan > 0x84) {
    return false;
  } else if (ch == 0xF0) {
    if (scan != 0) return false;
  } else if (ch == 0xE0 && scan != 0) {
    ch = 0;
  }
  word = Word(ch, scan);
  return true;
}

// The enhanced functions report everything; only the F0h marker of extended
// Alt combinations becomes 0.
uint16_t EnhancedKey(uint16_t word) {
  if (Lo(word) == 0xF0 && Hi(word) != 0) return Word(0, Hi(word));
  return word;
}

}  // namespace

bool Bios::KeyAvailable() const { return W(bda::kKbdHead) != W(bda::kKbdTail); }

uint16_t Bios::KeyPeek() const { return m_.Mem().Read16(FarPtr(bda::kSeg, W(bda::kKbdHead))); }

void Bios::KeyDrop() {
  uint16_t head = static_cast<uint16_t>(W(bda::kKbdHead) + 2);
  if (head >= W(bda::kKbdEnd)) head = W(bda::kKbdStart);
  SetW(bda::kKbdHead, head);
}

bool Bios::KeyPut(uint16_t word) {
  const uint16_t tail = W(bda::kKbdTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= W(bda::kKbdEnd)) next = W(bda::kKbdStart);
  if (next == W(bda::kKbdHead)) return false;  // full: the key is lost
  m_.Mem().Write16(FarPtr(bda::kSeg, tail), word);
  SetW(bda::kKbdTail, next);
  return true;
}

size_t Bios::KeyBufferFree() const {
  const int start = W(bda::kKbdStart);
  const int size = W(bda::kKbdEnd) - start;
  if (size < 4) return 0;
  const int used = ((W(bda::kKbdTail) - W(bda::kKbdHead)) % size + size) % size;
  return static_cast<size_t>(size / 2 - 1 - used / 2);
}

// int 9: one event from the keyboard controller's latch.
void Bios::Int09(Regs&) {
  const KeyEvent& key = m_.KeyLatch();
  if (key.ctrlBreak) {
    // The buffer is emptied, a 0000h key marks the break, int 1Bh is told.
    SetW(bda::kKbdHead, W(bda::kKbdStart));
    SetW(bda::kKbdTail, W(bda::kKbdStart));
    KeyPut(0x0000);
    SetB(bda::kBreak, static_cast<uint8_t>(B(bda::kBreak) | 0x80));
    Regs r;
    m_.Int(0x1B, r);
    return;
  }
  uint8_t flags = static_cast<uint8_t>((B(bda::kKbdFlags) & ~kShiftHeld) | (key.shift & kShiftHeld));
  const bool ctrl = key.shift & 0x04;
  const bool alt = key.shift & 0x08;
  SetB(bda::kKbdFlags2,
       static_cast<uint8_t>((B(bda::kKbdFlags2) & ~0x03) | (ctrl ? 0x01 : 0) | (alt ? 0x02 : 0)));
  // Insert (keypad or grey) toggles the insert state.
  if (Hi(key.word) == 0x52 && (Lo(key.word) == 0x00 || Lo(key.word) == 0xE0)) flags ^= kInsertOn;
  SetB(bda::kKbdFlags, flags);
  if (key.word != 0) KeyPut(key.word);
}

// int 16h: keyboard services.
void Bios::Int16(Regs& r) {
  const uint8_t fn = r.AH();
  switch (fn) {
    case 0x00:
    case 0x10:  // read a key, waiting for one
      for (;;) {
        while (!KeyAvailable()) m_.Idle(IdleKind::kKeyWait);
        uint16_t word = KeyPeek();
        KeyDrop();
        if (fn == 0x10) {
          r.SetAX(EnhancedKey(word));
          return;
        }
        if (ClassicKey(word)) {
          r.SetAX(word);
          return;
        }
      }
    case 0x01:
    case 0x11:  // is a key waiting? ZF clear and AX = the key, which stays
      for (int pass = 0; pass < 2; ++pass) {
        while (KeyAvailable()) {
          uint16_t word = KeyPeek();
          if (fn == 0x11) {
            word = EnhancedKey(word);
          } else if (!ClassicKey(word)) {
            KeyDrop();  // a classic check discards what it cannot report
            continue;
          }
          r.SetAX(word);
          r.SetZero(false);
          return;
        }
        if (pass == 0) m_.Idle(IdleKind::kKeyPoll);
      }
      r.SetZero(true);
      return;
    case 0x02:  // shift flags
      r.SetAL(B(bda::kKbdFlags));
      return;
    case 0x05:  // store a key: AL = 0 stored, 1 buffer full
      r.SetAL(KeyPut(r.CX()) ? 0 : 1);
      return;
    case 0x0A:  // keyboard ID: a 101/102-key keyboard
      r.SetBX(0x41AB);
      return;
    case 0x12: {  // extended shift flags
      const uint8_t f2 = B(bda::kKbdFlags2);
      const uint8_t f3 = B(bda::kKbdFlags3);
      uint8_t ah = static_cast<uint8_t>((f2 & 0x03) | (f3 & 0x0C) | (f2 & 0x70));
      if (f2 & 0x04) ah |= 0x80;  // SysReq held
      r.SetAL(B(bda::kKbdFlags));
      r.SetAH(ah);
      return;
    }
    default:  // 03h typematic rate and the rest: nothing to do
      return;
  }
}

}  // namespace pc
