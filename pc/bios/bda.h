// The BIOS data area at 0040:0000 and the ROM addresses the BIOS fills: the
// offsets and far addresses other modules and tests may read.
#pragma once

#include <cstdint>

#include "pc/types.h"

namespace pc::bda {

inline constexpr uint16_t kSeg = 0x0040;
constexpr uint32_t Linear(uint16_t offset) { return 0x400u + offset; }

inline constexpr uint16_t kComPorts = 0x00;     // 4 words: serial port addresses (0: absent)
inline constexpr uint16_t kLptPorts = 0x08;     // 4 words: printer port addresses (0: absent)
inline constexpr uint16_t kEquipment = 0x10;    // word: the int 11h answer
inline constexpr uint16_t kMemoryKb = 0x13;     // word: the int 12h answer
inline constexpr uint16_t kKbdFlags = 0x17;     // byte: shift, lock and insert state
inline constexpr uint16_t kKbdFlags2 = 0x18;    // byte: left Ctrl/Alt held, lock keys held
inline constexpr uint16_t kKbdHead = 0x1A;      // word: offset of the next key to read
inline constexpr uint16_t kKbdTail = 0x1C;      // word: offset where the next key goes
inline constexpr uint16_t kKbdBuffer = 0x1E;    // 16 words: the keyboard buffer
inline constexpr uint16_t kVideoMode = 0x49;    // byte: BIOS video mode (without bit 7)
inline constexpr uint16_t kColumns = 0x4A;      // word: text columns
inline constexpr uint16_t kRegenSize = 0x4C;    // word: bytes per display page
inline constexpr uint16_t kPageStart = 0x4E;    // word: offset of the active page
inline constexpr uint16_t kCursorPos = 0x50;    // 8 words: column (low), row (high) per page
inline constexpr uint16_t kCursorShape = 0x60;  // word: start line (high), end line (low)
inline constexpr uint16_t kActivePage = 0x62;   // byte
inline constexpr uint16_t kCrtcPort = 0x63;     // word: 3B4h or 3D4h
inline constexpr uint16_t kModeControl = 0x65;  // byte: CGA/MDA mode control register value
inline constexpr uint16_t kPalette = 0x66;      // byte: CGA colour select register value
inline constexpr uint16_t kTicks = 0x6C;        // dword: timer ticks since midnight
inline constexpr uint16_t kMidnight = 0x70;     // byte: non-zero when midnight passed
inline constexpr uint16_t kBreak = 0x71;        // byte: bit 7 set by Ctrl-Break
inline constexpr uint16_t kLptTimeout = 0x78;   // 4 bytes
inline constexpr uint16_t kComTimeout = 0x7C;   // 4 bytes
inline constexpr uint16_t kKbdStart = 0x80;     // word: start offset of the keyboard buffer
inline constexpr uint16_t kKbdEnd = 0x82;       // word: end offset (one past)
inline constexpr uint16_t kRowsMinus1 = 0x84;   // byte: text rows - 1 (EGA/VGA)
inline constexpr uint16_t kCharHeight = 0x85;   // word: scan lines per character
inline constexpr uint16_t kEgaInfo = 0x87;      // byte: keep-memory bit 7, memory, mono, emulation
inline constexpr uint16_t kEgaSwitches = 0x88;  // byte: feature bits (high), switch setting (low)
inline constexpr uint16_t kVgaFlags = 0x89;     // byte: scan line selection, VGA active
inline constexpr uint16_t kKbdFlags3 = 0x96;    // byte: bit 4 = 101-key keyboard
inline constexpr uint16_t kKbdLeds = 0x97;      // byte
inline constexpr uint32_t kPrintScreenStatus = 0x500;  // 0050:0000

inline constexpr uint32_t kTicksPerDay = 0x1800B0;

}  // namespace pc::bda

namespace pc::rom {

// The system BIOS (segment F000h).
inline constexpr FarPtr kFont8x8Lower{0xF000, 0xFA6E};  // characters 0-127 of the 8x8 font
inline constexpr FarPtr kFont8x8Upper{0xF000, 0xE000};  // characters 128-255 (vector 1Fh)
inline constexpr FarPtr kConfigTable{0xF000, 0xE6F5};   // int 15h C0h
inline constexpr FarPtr kDate{0xF000, 0xFFF5};          // "MM/DD/YY"
inline constexpr FarPtr kModel{0xF000, 0xFFFE};
inline constexpr uint8_t kModelByte = 0xFC;
inline constexpr char kDateText[9] = "06/10/92";

// The EGA/VGA video BIOS (segment C000h).
inline constexpr FarPtr kVideoFont8x8{0xC000, 0x0100};   // all 256 characters
inline constexpr FarPtr kVideoFont8x14{0xC000, 0x0900};
inline constexpr FarPtr kVideoFont8x16{0xC000, 0x1700};
inline constexpr FarPtr kVideoAlt9x14{0xC000, 0x2700};   // empty 9-dot replacement lists
inline constexpr FarPtr kVideoAlt9x16{0xC000, 0x2710};

}  // namespace pc::rom
