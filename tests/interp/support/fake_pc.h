// A small DOS and BIOS of our own, installed over a machine's vectors for the
// interpreter's in-process tests: deterministic, traced, and able to refuse
// memory on request. Header only (test folders build every .cpp they hold).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace zeltest {

class FakePc {
 public:
  // Low memory: the environment at 0060h, the PSP at 0070h; the program owns
  // every paragraph from its PSP to A000h, as DOS gives an EXE.
  static constexpr uint16_t kEnvSeg = 0x0060;
  static constexpr uint16_t kPspSeg = 0x0070;
  static constexpr uint16_t kTop = 0xA000;

  explicit FakePc(pc::Machine& m, const std::string& tail = "") : m_(m) {
    blocks_[kPspSeg] = static_cast<uint16_t>(kTop - kPspSeg - 1);
    WriteMcb(kPspSeg);
    SetTail(tail);
    WriteEnvironment("C:\\ZELBASIC.EXE");
    m.Mem().Write16(pc::FarPtr(kPspSeg, 0x2C), kEnvSeg);
    Install(0x21, [this](pc::Regs& r) { Int21(r); });
    Install(0x10, [this](pc::Regs& r) { Int10(r); });
    Install(0x11, [this](pc::Regs& r) { r.SetAX(equipment); });
    Install(0x16, [this](pc::Regs& r) { Int16(r); });
    Install(0x28, [this](pc::Regs&) { ++idleCalls; });
    Install(0x2F, [this](pc::Regs& r) {
      if (r.AX() == 0x1680) {
        ++idleCalls;
        r.SetAL(0);
      }
    });
    SetMode(3);
    m.Mem().Write16(0x41A, 0x1E);
    m.Mem().Write16(0x41C, 0x1E);
    m.Mem().Write16(0x480, 0x1E);
    m.Mem().Write16(0x482, 0x3E);
  }

  void SetTail(const std::string& tail) {
    pc::Memory& mem = m_.Mem();
    mem.Write8(pc::FarPtr(kPspSeg, 0x80), static_cast<uint8_t>(tail.size()));
    for (size_t i = 0; i < tail.size() && i < 127; ++i)
      mem.Write8(pc::FarPtr(kPspSeg, static_cast<uint16_t>(0x81 + i)), static_cast<uint8_t>(tail[i]));
    if (tail.size() < 127) mem.Write8(pc::FarPtr(kPspSeg, static_cast<uint16_t>(0x81 + tail.size())), 0x0D);
  }

  void WriteEnvironment(const std::string& programPath) {
    pc::Memory& mem = m_.Mem();
    std::string env = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + '\0';
    env += std::string("\x01\x00", 2) + programPath + '\0';
    mem.WriteBlock(pc::FarPtr(kEnvSeg, 0), env.data(), env.size());
  }

  // --- what tests set ---------------------------------------------------------
  // Allocations (48h, and 4Ah growing a block) succeed this many more times;
  // negative means always.
  int allocationsLeft = -1;
  // Sizes (in paragraphs) DOS refuses to allocate.
  std::function<bool(uint16_t)> refuse;
  std::map<std::string, std::string> files;  // upper-case DOS names, "C:\" stripped
  std::deque<uint16_t> keys;                  // keys still to be typed
  std::function<void(uint16_t)> onKey;        // called as each key arrives
  uint16_t equipment = 0x0002 | 0x0020;       // coprocessor, 80x25 colour
  uint8_t dosMajor = 6;
  uint8_t hours = 12, minutes = 0, seconds = 0;
  bool egaVga = true;   // answers int 10h 12h/10h and 1A00h as a VGA
  bool mono = false;

  // --- what tests read ----------------------------------------------------------
  std::vector<std::string> trace;  // int 21h functions that change the machine
  std::string console;             // text written through function 09h
  int idleCalls = 0;
  int beeps = 0;
  std::vector<uint16_t> fontLoads;
  uint8_t breakState = 1;

  // Paragraphs allocated now (the program's own block included).
  std::map<uint16_t, uint16_t> Blocks() const { return blocks_; }

 private:
  void Install(uint8_t n, std::function<void(pc::Regs&)> fn) {
    m_.SetVector(n, m_.AddHandler("fake pc", std::move(fn)));
  }

  static std::string Hex4(uint16_t v) {
    static const char* d = "0123456789ABCDEF";
    return {d[v >> 12], d[(v >> 8) & 15], d[(v >> 4) & 15], d[v & 15]};
  }

  void WriteMcb(uint16_t seg) {
    pc::FarPtr mcb(static_cast<uint16_t>(seg - 1), 0);
    m_.Mem().Write8(mcb, 'M');
    m_.Mem().Write16(mcb + 1, kPspSeg);
    m_.Mem().Write16(mcb + 3, blocks_[seg]);
  }

  // The paragraphs free after the block at seg (up to the next block or the top).
  uint16_t RoomAfter(uint16_t seg) const {
    auto next = blocks_.upper_bound(seg);
    uint16_t end = next == blocks_.end() ? kTop : static_cast<uint16_t>(next->first - 1);
    return static_cast<uint16_t>(end - seg);
  }

  bool TakeAllocation(uint16_t paragraphs) {
    if (refuse && refuse(paragraphs)) return false;
    if (allocationsLeft == 0) return false;
    if (allocationsLeft > 0) --allocationsLeft;
    return true;
  }

  void Allocate(pc::Regs& r) {
    uint16_t want = r.BX();
    trace.push_back("48 " + Hex4(want));
    uint16_t largest = 0;
    std::optional<uint16_t> at;
    // First fit over the gaps between blocks; a block's header is the
    // paragraph below it.
    auto consider = [&](uint32_t gapStart, uint32_t gapEnd) {
      if (gapEnd <= gapStart) return;
      auto room = static_cast<uint16_t>(gapEnd - gapStart);
      largest = std::max(largest, room);
      if (room >= want && !at) at = static_cast<uint16_t>(gapStart);
    };
    uint32_t cursor = kPspSeg - 1;  // end of the previous block
    for (auto [seg, size] : blocks_) {
      consider(cursor + 1, uint32_t(seg) - 1);
      cursor = uint32_t(seg) + size;
    }
    consider(cursor + 1, kTop);
    if (!at || !TakeAllocation(want)) {
      r.SetBX(largest);
      r.Fail(8);
      return;
    }
    blocks_[*at] = want;
    WriteMcb(*at);
    r.SetAX(*at);
    r.Succeed();
  }

  void Int21(pc::Regs& r) {
    pc::Memory& mem = m_.Mem();
    switch (r.AH()) {
      case 0x09: {
        pc::FarPtr p(r.ds, r.DX());
        for (int i = 0; i < 4096; ++i, p = p + 1) {
          char c = static_cast<char>(mem.Read8(p));
          if (c == '$') break;
          console += c;
        }
        return;
      }
      case 0x25:
        trace.push_back("25 " + Hex4(r.AL()));
        m_.SetVector(r.AL(), pc::FarPtr(r.ds, r.DX()));
        return;
      case 0x35: {
        trace.push_back("35 " + Hex4(r.AL()));
        pc::FarPtr v = m_.GetVector(r.AL());
        r.es = v.seg;
        r.SetBX(v.off);
        return;
      }
      case 0x2C:
        r.SetCH(hours);
        r.SetCL(minutes);
        r.SetDH(seconds);
        r.SetDL(0);
        return;
      case 0x30:
        r.SetAX(static_cast<uint16_t>(dosMajor | (0 << 8)));
        return;
      case 0x33:
        if (r.AL() == 0x02) {
          trace.push_back("3302 " + Hex4(r.DL()));
          uint8_t old = breakState;
          breakState = r.DL();
          r.SetDL(old);
        }
        return;
      case 0x3D: {
        std::string name = mem.ReadString(pc::FarPtr(r.ds, r.DX()), 128);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name.rfind("C:\\", 0) == 0) name = name.substr(3);
        trace.push_back("3D " + name);
        auto it = files.find(name);
        if (it == files.end()) {
          r.Fail(2);
          return;
        }
        uint16_t h = nextHandle_++;
        open_[h] = {it->second, 0};
        r.SetAX(h);
        r.Succeed();
        return;
      }
      case 0x3F: {
        auto it = open_.find(r.BX());
        if (it == open_.end()) {
          r.Fail(6);
          return;
        }
        auto& [data, pos] = it->second;
        size_t n = std::min<size_t>(r.CX(), data.size() - pos);
        mem.WriteBlock(pc::FarPtr(r.ds, r.DX()), data.data() + pos, n);
        pos += n;
        r.SetAX(static_cast<uint16_t>(n));
        r.Succeed();
        return;
      }
      case 0x3E:
        if (open_.erase(r.BX()) == 0) {
          r.Fail(6);
          return;
        }
        r.Succeed();
        return;
      case 0x48:
        Allocate(r);
        return;
      case 0x49: {
        trace.push_back("49 " + Hex4(r.es));
        if (blocks_.erase(r.es) == 0) {
          r.Fail(9);
          return;
        }
        r.Succeed();
        return;
      }
      case 0x4A: {
        trace.push_back("4A " + Hex4(r.es) + " " + Hex4(r.BX()));
        auto it = blocks_.find(r.es);
        if (it == blocks_.end()) {
          r.Fail(9);
          return;
        }
        uint16_t room = RoomAfter(r.es);
        if (r.BX() > it->second && (r.BX() > room || !TakeAllocation(r.BX()))) {
          r.SetBX(room);
          r.Fail(8);
          return;
        }
        it->second = r.BX();
        WriteMcb(r.es);
        r.Succeed();
        return;
      }
      case 0x4C:
        trace.push_back("4C " + Hex4(r.AL()));
        throw pc::ProgramExit{r.AL()};
      case 0x58:
        trace.push_back("58" + Hex4(r.AL()).substr(2) + " " + Hex4(r.BX()));
        r.Succeed();
        return;
      case 0x62:
        r.SetBX(kPspSeg);
        return;
      default:
        return;
    }
  }

  void SetMode(uint8_t mode) {
    pc::Memory& mem = m_.Mem();
    mem.Write8(0x449, mode & 0x7F);
    mem.Write16(0x44A, (mode & 0x7F) < 2 ? 40 : 80);
    mem.Write8(0x484, 24);
  }

  void Int10(pc::Regs& r) {
    switch (r.AH()) {
      case 0x00:
        SetMode(r.AL());
        return;
      case 0x0E:
        if (r.AL() == 7) ++beeps;
        return;
      case 0x11:
        fontLoads.push_back(r.AX());
        if (r.AL() == 0x12) m_.Mem().Write8(0x484, egaVga ? 49 : 42);
        if (r.AL() == 0x11) m_.Mem().Write8(0x484, 24);
        if (r.AL() == 0x14) m_.Mem().Write8(0x484, 24);
        return;
      case 0x12:
        if (r.BL() == 0x10 && egaVga) {
          r.SetBH(mono ? 1 : 0);
          r.SetBL(3);
          r.SetCL(mono ? 0x0B : 0x09);  // switch settings that decode to s = 2 (mono) or 1 (colour)
        }
        return;
      case 0x1A:
        if (r.AL() == 0x00 && egaVga) {
          r.SetAL(0x1A);
          r.SetBL(mono ? 0x07 : 0x08);
        }
        return;
      default:
        return;
    }
  }

  // The keyboard buffer lives in the BIOS data area as on a PC (head 40:1A,
  // tail 40:1C, 40:1E-3D); like the headless front end, a check or read that
  // finds it empty lets the next scripted key arrive.
  bool BufferEmpty() const { return m_.Mem().Read16(0x41A) == m_.Mem().Read16(0x41C); }
  void Arrive() {
    if (keys.empty()) return;
    pc::Memory& mem = m_.Mem();
    uint16_t tail = mem.Read16(0x41C);
    uint16_t key = keys.front();
    mem.Write16(0x400u + tail, key);
    keys.pop_front();
    if (onKey) onKey(key);
    tail = static_cast<uint16_t>(tail + 2 == 0x3E ? 0x1E : tail + 2);
    mem.Write16(0x41C, tail);
  }
  void Int16(pc::Regs& r) {
    pc::Memory& mem = m_.Mem();
    switch (r.AH()) {
      case 0x00:
      case 0x10: {
        if (BufferEmpty()) Arrive();
        if (BufferEmpty()) throw pc::SessionEnd{124, "out of input"};
        uint16_t head = mem.Read16(0x41A);
        r.SetAX(mem.Read16(0x400u + head));
        mem.Write16(0x41A, static_cast<uint16_t>(head + 2 == 0x3E ? 0x1E : head + 2));
        return;
      }
      case 0x01:
      case 0x11:
        if (BufferEmpty()) Arrive();
        if (BufferEmpty()) {
          if (++emptyPolls_ > 1000) throw pc::SessionEnd{124, "out of input"};
          r.SetZero(true);
          return;
        }
        emptyPolls_ = 0;
        r.SetAX(mem.Read16(0x400u + mem.Read16(0x41A)));
        r.SetZero(false);
        return;
      default:
        return;
    }
  }

  pc::Machine& m_;
  std::map<uint16_t, uint16_t> blocks_;
  std::map<uint16_t, std::pair<std::string, size_t>> open_;
  uint16_t nextHandle_ = 5;
  int emptyPolls_ = 0;
};

inline pc::MachineConfig TestConfig() {
  pc::MachineConfig c;
  c.virtualTime = true;
  c.mouse = false;
  c.emsKb = 0;
  return c;
}

}  // namespace zeltest
