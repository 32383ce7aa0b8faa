// The console functions of int 21h (01h-0Ch), buffered line input with editing
// and echo, and the Ctrl-C checks that end in int 23h.
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc {

namespace {

// The BIOS keyboard buffer in the data area (offsets in segment 40h).
constexpr uint16_t kBdaSeg = 0x40;
constexpr uint16_t kKbHead = 0x1A;
constexpr uint16_t kKbTail = 0x1C;
constexpr uint16_t kKbStart = 0x80;
constexpr uint16_t kKbEnd = 0x82;
constexpr uint16_t kKbDefaultStart = 0x1E;
constexpr uint16_t kKbDefaultEnd = 0x3E;

constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kBs = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kDel = 0x7F;

}  // namespace

bool Dos::KeyWaiting() const {
  const Memory& mem = m_.Mem();
  return mem.Read16(FarPtr(kBdaSeg, kKbHead)) != mem.Read16(FarPtr(kBdaSeg, kKbTail));
}

void Dos::FlushKeys() {
  Memory& mem = m_.Mem();
  pendingScan_ = 0;
  mem.Write16(FarPtr(kBdaSeg, kKbHead), mem.Read16(FarPtr(kBdaSeg, kKbTail)));
}

// Looks at the buffer directly, as a key check through int 16h would idle.
bool Dos::TakeBreak() {
  if (breakPending_) {
    breakPending_ = false;
    return true;
  }
  Memory& mem = m_.Mem();
  uint16_t head = mem.Read16(FarPtr(kBdaSeg, kKbHead));
  if (head == mem.Read16(FarPtr(kBdaSeg, kKbTail))) return false;
  if (Lo(mem.Read16(FarPtr(kBdaSeg, head))) != kCtrlC) return false;
  uint16_t start = mem.Read16(FarPtr(kBdaSeg, kKbStart));
  uint16_t end = mem.Read16(FarPtr(kBdaSeg, kKbEnd));
  if (start == 0 || end <= start) {
    start = kKbDefaultStart;
    end = kKbDefaultEnd;
  }
  head = static_cast<uint16_t>(head + 2);
  if (head >= end) head = start;
  mem.Write16(FarPtr(kBdaSeg, kKbHead), head);
  return true;
}

void Dos::DoBreak() {
  pendingScan_ = 0;
  for (uint8_t c : {uint8_t('^'), uint8_t('C'), kCr, kLf}) RawOut(c);
  Regs b;
  b.SetCarry(false);
  m_.Int(0x23, b);
  // A handler that returns with carry set asks for the program to end.
  if (b.Carry()) Terminate(0, 1);
}

void Dos::CheckBreak() {
  if (TakeBreak()) DoBreak();
}

void Dos::RawOut(uint8_t c) {
  Regs v;
  v.SetAL(c);
  m_.Int(0x29, v);
  switch (c) {
    case kCr: column_ = 0; break;
    case kBs: if (column_ > 0) --column_; break;
    case kLf: case kBel: break;
    default: ++column_; break;
  }
}

void Dos::ConsoleOut(uint8_t c) {
  if (c != kTab) {
    RawOut(c);
    return;
  }
  do {
    RawOut(' ');
  } while (column_ % 8 != 0);
}

int Dos::ConsoleInput(bool checkBreak) {
  if (pendingScan_) {
    uint8_t s = pendingScan_;
    pendingScan_ = 0;
    return s;
  }
  // Without a keyboard service nothing could ever arrive.
  if (!m_.IsHandler(m_.GetVector(0x16))) throw SessionEnd{124, "no keyboard service"};
  for (;;) {
    if (checkBreak && breakPending_) {
      breakPending_ = false;
      DoBreak();
      return -1;
    }
    Regs k;
    k.SetAH(0x00);
    m_.Int(0x16, k);
    // 0000h is what Ctrl-Break leaves in the buffer, not a character.
    if (k.AX() == 0) continue;
    uint8_t ch = k.AL();
    if (ch == 0xE0 && k.AH() != 0) ch = 0;
    if (checkBreak && ch == kCtrlC) {
      DoBreak();
      return -1;
    }
    if (ch == 0) pendingScan_ = k.AH();
    return ch;
  }
}

std::string Dos::ReadConsoleLine(size_t max) {
  std::string line;
  std::vector<uint16_t> widths;  // screen columns each stored character took
  const uint16_t startColumn = column_;
  for (;;) {
    int k = ConsoleInput(true);
    if (k < 0) {  // a break the program survived: start over
      line.clear();
      widths.clear();
      continue;
    }
    uint8_t c = static_cast<uint8_t>(k);
    if (c == 0) {  // extended keys do not edit the line
      pendingScan_ = 0;
      continue;
    }
    if (c == kCr) {
      RawOut(kCr);
      return line;
    }
    if (c == kLf) continue;
    if (c == kBs || c == kDel) {
      if (line.empty()) continue;
      for (uint16_t i = widths.back(); i > 0; --i)
        for (uint8_t e : {kBs, uint8_t(' '), kBs}) RawOut(e);
      line.pop_back();
      widths.pop_back();
      continue;
    }
    if (c == kEsc) {  // cancel: a backslash, then a fresh line at the same column
      for (uint8_t e : {uint8_t('\\'), kCr, kLf}) RawOut(e);
      while (column_ < startColumn) RawOut(' ');
      line.clear();
      widths.clear();
      continue;
    }
    if (line.size() >= max) {
      RawOut(kBel);
      continue;
    }
    uint16_t before = column_;
    if (c == kTab) {
      ConsoleOut(kTab);
    } else if (c < 0x20) {  // control characters echo as ^X
      RawOut('^');
      RawOut(static_cast<uint8_t>(c + 0x40));
    } else {
      RawOut(c);
    }
    line.push_back(static_cast<char>(c));
    widths.push_back(static_cast<uint16_t>(column_ - before));
  }
}

bool Dos::ConsoleFunction(Regs& r) {
  Memory& mem = m_.Mem();
  switch (r.AH()) {
    case 0x01: {  // read a character with echo
      bool secondHalf = pendingScan_ != 0;
      int k;
      do k = ConsoleInput(true); while (k < 0);
      r.SetAL(static_cast<uint8_t>(k));
      if (k != 0 && !secondHalf) ConsoleOut(static_cast<uint8_t>(k));
      return true;
    }
    case 0x02:  // write DL
      CheckBreak();
      ConsoleOut(r.DL());
      r.SetAL(r.DL() == kTab ? ' ' : r.DL());
      return true;
    case 0x03: {  // auxiliary input
      Regs a;
      a.SetAH(0x02);
      m_.Int(0x14, a);
      r.SetAL(a.AL());
      return true;
    }
    case 0x04: {  // auxiliary output
      Regs a;
      a.SetAH(0x01);
      a.SetAL(r.DL());
      m_.Int(0x14, a);
      return true;
    }
    case 0x05: {  // printer output
      CheckBreak();
      Regs p;
      p.SetAH(0x00);
      p.SetAL(r.DL());
      m_.Int(0x17, p);
      return true;
    }
    case 0x06:  // direct console I/O: no break checks, no echo
      if (r.DL() != 0xFF) {
        RawOut(r.DL());
        r.SetAL(r.DL());
        return true;
      }
      if (pendingScan_) {
        r.SetAL(pendingScan_);
        pendingScan_ = 0;
        r.SetZero(false);
        return true;
      }
      for (;;) {
        Regs k;
        k.SetAH(0x01);
        k.SetZero(true);
        m_.Int(0x16, k);
        if (k.Zero()) {
          r.SetAL(0);
          r.SetZero(true);
          return true;
        }
        k.SetAH(0x00);
        m_.Int(0x16, k);
        if (k.AX() == 0) continue;  // a Ctrl-Break word
        uint8_t ch = k.AL();
        if (ch == 0xE0 && k.AH() != 0) ch = 0;
        if (ch == 0) pendingScan_ = k.AH();
        r.SetAL(ch);
        r.SetZero(false);
        return true;
      }
    case 0x07:  // raw input without echo
      r.SetAL(static_cast<uint8_t>(ConsoleInput(false)));
      return true;
    case 0x08: {  // input without echo, with break checks
      int k;
      do k = ConsoleInput(true); while (k < 0);
      r.SetAL(static_cast<uint8_t>(k));
      return true;
    }
    case 0x09: {  // write the text at DS:DX up to '$'
      CheckBreak();
      FarPtr p(r.ds, r.DX());
      for (uint32_t i = 0; i < 0x10000; ++i) {
        uint8_t c = mem.Read8(p + i);
        if (c == '$') break;
        ConsoleOut(c);
      }
      r.SetAL('$');
      return true;
    }
    case 0x0A: {  // buffered input into DS:DX (size byte, count byte, text, CR)
      CheckBreak();
      FarPtr b(r.ds, r.DX());
      uint8_t size = mem.Read8(b);
      if (size == 0) return true;
      std::string line = ReadConsoleLine(size_t(size) - 1);
      mem.Write8(b + 1, static_cast<uint8_t>(line.size()));
      mem.WriteBlock(b + 2, line.data(), line.size());
      mem.Write8(b + 2 + static_cast<uint32_t>(line.size()), kCr);
      return true;
    }
    case 0x0B: {  // input status
      CheckBreak();
      if (pendingScan_) {
        r.SetAL(0xFF);
        return true;
      }
      Regs k;
      k.SetAH(0x01);
      k.SetZero(true);
      m_.Int(0x16, k);
      if (!k.Zero() && k.AX() == 0) {  // the Ctrl-Break word: take it
        k.SetAH(0x00);
        m_.Int(0x16, k);
        CheckBreak();
        r.SetAL(0);
        return true;
      }
      r.SetAL(k.Zero() ? 0x00 : 0xFF);
      return true;
    }
    case 0x0C: {  // flush the input, then run function AL
      FlushKeys();
      uint8_t f = r.AL();
      if (f == 0x01 || f == 0x06 || f == 0x07 || f == 0x08 || f == 0x0A) {
        r.SetAH(f);
        return ConsoleFunction(r);
      }
      r.SetAL(0);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pc
