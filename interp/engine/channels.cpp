// ChannelTable, OPEN/CLOSE in both forms over the stream layer and DOS handles,
// the current output channel and ChannelWriteChars for streams and devices.
#include "interp/engine/channels.h"

#include <string>

#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/engine/text_output.h"
#include "interp/interp.h"
#include "pc/crt/stream.h"

namespace zel::engine {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Only the first three characters are folded, so "con:" and "CoN:" match "CON:", while the colon
// must match exactly. A name shorter than n never matches.
bool StartsFolded(std::string_view name, const char* word, size_t n) {
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if ((i < 3 ? Upper(name[i]) : name[i]) != word[i]) return false;
  }
  return true;
}

// These are the values of the low three bits of the clause byte in the long form of OPEN.
constexpr uint8_t kModeRandom = 1, kModeBinary = 2, kModeInput = 3, kModeOutput = 4, kModeAppend = 5,
                  kModeUpdate = 6;
constexpr uint8_t kDosRead = 0, kDosWrite = 1, kDosReadWrite = 2;

// Error numbers.
constexpr int kWrongFile = 21, kAlreadyOpen = 22, kIllegalMode = 23, kNotOpened = 24, kAccessCode = -12,
              kShareMissing = -99, kLptError = 57, kComError = 58;

}  // namespace

// Zero means no device, so the name goes to DOS as a file. Unit codes count down: "LPT3:" has unit
// 2 and gives kLpt1 - 2. Whatever follows the colon is ignored.
int16_t DeviceCodeOfName(std::string_view name) {
  if (StartsFolded(name, "CON:", 4)) return device::kCon;
  if (StartsFolded(name, "VID:", 4)) return device::kVid;
  if (StartsFolded(name, "MON:", 4)) return device::kMon;
  if (name.size() >= 5 && name[3] >= '1' && name[3] <= '4' && name[4] == ':') {
    const int16_t unit = static_cast<int16_t>(name[3] - '1');
    if (StartsFolded(name, "LPT", 3)) return static_cast<int16_t>(device::kLpt1 - unit);
    if (StartsFolded(name, "COM", 3)) return static_cast<int16_t>(device::kCom1 - unit);
  }
  return 0;
}

Channels::Channels(Interp& z) : z_(z), fields_(z) {}

// --- OPEN and CLOSE ---------------------------------------------------------------------

void Channels::Open(uint32_t modeWord, int32_t channel, std::string_view name, int32_t recordLength) {
  // Keeps the name within the 256-byte block that DosOpen and DosCreate copy it into.
  if (name.size() > 240) name = name.substr(0, 240);
  // The unsigned view lets one comparison refuse negative numbers too: -1 becomes 4294967295.
  const uint32_t n = static_cast<uint32_t>(channel);
  if (n >= kChannelCount) RaiseError(z_, kWrongFile);
  if (table_[n] != 0) RaiseError(z_, kAlreadyOpen);
  recordLength_[n] = static_cast<uint16_t>(recordLength);
  // A new channel starts in column 0, a device as a file.
  columns_[n] = 0;

  if (const int16_t code = DeviceCodeOfName(name)) {
    table_[n] = code;
    serialVector_ = z_.m.GetVector(0x14).ToDword();
    SelectOutputChannel(channel);
    return;
  }
  // A zero high byte marks the short form, with the mode letter in the low byte. Otherwise the
  // high byte holds the mode in bits 0-2, the access in bits 3-4 and the lock in bits 5-6. For
  // example 0x29 is mode 1 (random), access 1 (read only), lock 1.
  const uint8_t clauses = static_cast<uint8_t>(modeWord >> 8);
  const bool random = clauses == 0 ? Upper(static_cast<char>(modeWord & 0xFF)) == 'R' : (clauses & 7) == kModeRandom;
  // Tested before the file is touched, so a full field table neither creates a file nor leaves one
  // open.
  if (random && !fields_.HasFreeSlot()) RaiseError(z_, kRandomIoError);
  pc::crt::Stream* s = clauses == 0 ? OpenShort(static_cast<char>(modeWord & 0xFF), name)
                                    : OpenLong(clauses, name, recordLength);
  // A stream that reaches a character device is switched to raw mode.
  pc::Regs r;
  // DOS IOCTL 4400h returns the device word in DX, where bit 7 marks a character device. Bit 5 is
  // raw mode, and 4401h wants DH zero, hence the mask: 0x80D3 is written back as 0x00F3.
  r.SetAX(0x4400);
  r.SetBX(static_cast<uint16_t>(z_.crt->FileNo(s)));
  z_.m.Int(0x21, r);
  if (!r.Carry() && (r.DX() & 0x80) != 0) {
    r.SetDX(static_cast<uint16_t>((r.DX() & 0xFF) | 0x20));
    r.SetAX(0x4401);
    z_.m.Int(0x21, r);
  }
  // The entry is filled only once the open has succeeded, so an error raised in OpenShort or
  // OpenLong leaves the channel free.
  table_[n] = 1;
  streams_[n] = s;
  columns_[n] = 0;
  // If Alloc throws, the channel is freed and the stream closed before the error goes on. The
  // output channel has not been switched yet, so it stays as it was.
  if (random) {
    try {
      fields_.Alloc(n, static_cast<uint16_t>(recordLength));
    } catch (...) {
      table_[n] = 0;
      streams_[n] = nullptr;
      z_.crt->Close(s);
      throw;
    }
  }
  SelectOutputChannel(channel);
}

pc::crt::Stream* Channels::OpenShort(char letter, std::string_view name) {
  pc::crt::Runtime& crt = *z_.crt;
  pc::crt::Stream* s = nullptr;
  switch (Upper(letter)) {
    case 'A':
      s = crt.Open(name, "ab");
      if (s) crt.Seek(s, 0, pc::crt::kSeekEnd);
      break;
    case 'I':
      s = crt.Open(name, "rb");
      break;
    case 'O':
      s = crt.Open(name, "wb");
      break;
    case 'U':
      s = crt.Open(name, "r+b");
      break;
    case 'R': {
      // Opening is tried first because a DOS create empties an existing file. Handles are zero or
      // more and errors negative, so h can be passed to RaiseError as it is.
      int32_t h = DosOpen(name, kDosReadWrite);
      if (h < 0) h = DosCreate(name);
      if (h < 0) RaiseError(z_, h);
      // Read and write at the stream position: never in append mode, or
      // writes after SEEK and PUT would go to the end of the file.
      s = crt.Attach(static_cast<uint16_t>(h), "r+b");
      break;
    }
    default:
      RaiseError(z_, kIllegalMode);
  }
  if (!s) RaiseStreamError();
  return s;
}

pc::crt::Stream* Channels::OpenLong(uint8_t clauses, std::string_view name, int32_t recordLength) {
  const bool share = ShareInstalled();
  // Indexed by the lock bits, these are the DOS sharing modes deny all, deny none, deny read and
  // deny write. Without SHARE the bits stay 0, which is compatibility mode.
  static constexpr uint8_t kShareOfLock[4] = {0x10, 0x40, 0x30, 0x20};
  const uint8_t shareBits = share ? kShareOfLock[(clauses >> 5) & 3] : 0;
  const uint8_t mode = clauses & 7;
  int32_t h = -1;
  const char* streamMode = "rb";
  switch (mode) {
    case kModeInput:
      h = DosOpen(name, kDosRead | shareBits);
      break;
    case kModeOutput:
      h = DosCreate(name);
      if (h >= 0) {
        // The create call takes no sharing mode, so it only makes or empties the file. The handle
        // that is kept comes from a second open with the share bits.
        DosClose(static_cast<uint16_t>(h));
        h = DosOpen(name, kDosWrite | shareBits);
      }
      streamMode = "wb";
      break;
    case kModeUpdate:
      h = DosOpen(name, kDosReadWrite | shareBits);
      streamMode = "r+b";
      break;
    case kModeRandom:
    case kModeBinary:
    case kModeAppend: {
      // One row for each value of the access bits, tried from left to right, with 0xFF ending a
      // row. Row 0 falls back from read/write to write only, then to read only.
      static constexpr uint8_t kTries[4][3] = {
          {kDosReadWrite, kDosWrite, kDosRead}, {kDosRead, 0xFF, 0xFF}, {kDosWrite, 0xFF, 0xFF},
          {kDosReadWrite, 0xFF, 0xFF}};
      const uint8_t(&tries)[3] = kTries[(clauses >> 3) & 3];
      // The first round tries the file as it stands. If no access works, the file is created and
      // closed, and the second round opens it with the share bits. A missing file with access 0
      // thus fails three times, is created, and then opens read/write as "r+b", or "a+b" for
      // append.
      for (int round = 0; round < 2 && h < 0; ++round) {
        for (uint8_t access : tries) {
          if (access == 0xFF) break;
          h = DosOpen(name, static_cast<uint8_t>(access | shareBits));
          if (h >= 0) {
            streamMode = access == kDosRead ? "rb" : access == kDosWrite ? "wb" : mode == kModeAppend ? "a+b" : "r+b";
            break;
          }
        }
        if (h < 0 && round == 0) {
          const int32_t c = DosCreate(name);
          if (c >= 0) DosClose(static_cast<uint16_t>(c));
        }
      }
      if (h < 0) RaiseError(z_, kAccessCode);
      break;
    }
    default:
      RaiseError(z_, kIllegalMode);
  }
  if (h < 0) RaiseError(z_, h);
  pc::crt::Stream* s = z_.crt->Attach(static_cast<uint16_t>(h), streamMode);
  if (!s) {
    // No stream has taken over the handle, so it must be closed here or it would stay open.
    DosClose(static_cast<uint16_t>(h));
    RaiseStreamError();
  }
  // The record length becomes the buffer size, and zero or less means no buffering. This has to
  // precede the seek below, since a stream's buffering must be set before any other operation on
  // it.
  if (recordLength > 0) {
    z_.crt->SetVBuf(s, pc::crt::Buffering::kFull, static_cast<size_t>(recordLength));
  } else {
    z_.crt->SetVBuf(s, pc::crt::Buffering::kNone, 0);
  }
  if (mode == kModeAppend) z_.crt->Seek(s, 0, pc::crt::kSeekEnd);
  return s;
}

// Returns the handle, or the number from DosErrorNumber when carry is set; callers take a negative
// result as failure. DOS reads the name through DS:DX, so it is copied to a far block that is
// freed on both outcomes.
int32_t Channels::DosOpen(std::string_view name, uint8_t mode) {
  pc::FarPtr buf = FarAlloc(z_.m, 256);
  z_.m.Mem().WriteString(buf, std::string(name));
  pc::Regs r;
  r.SetAX(static_cast<uint16_t>(0x3D00 | mode));
  r.ds = buf.seg;
  r.SetDX(buf.off);
  z_.m.Int(0x21, r);
  FarFree(z_.m, buf);
  return r.Carry() ? z_.engine.DosErrorNumber(r.AX()) : r.AX();
}

int32_t Channels::DosCreate(std::string_view name) {
  pc::FarPtr buf = FarAlloc(z_.m, 256);
  z_.m.Mem().WriteString(buf, std::string(name));
  pc::Regs r;
  r.SetAX(0x3C00);
  // CX holds the attributes of the new file; 0 is a normal file.
  r.SetCX(0);
  r.ds = buf.seg;
  r.SetDX(buf.off);
  z_.m.Int(0x21, r);
  FarFree(z_.m, buf);
  return r.Carry() ? z_.engine.DosErrorNumber(r.AX()) : r.AX();
}

void Channels::DosClose(uint16_t handle) {
  pc::Regs r;
  r.SetAX(0x3E00);
  r.SetBX(handle);
  z_.m.Int(0x21, r);
}

void Channels::RaiseStreamError() {
  const uint16_t e = z_.crt->Errno();
  // C error numbers are raised negated, so 2 becomes -2. If errno is 0, -1 is raised, so that a
  // failure never turns into error 0.
  RaiseError(z_, -static_cast<int>(e == 0 ? 1 : e));
}

void Channels::CloseChannel(uint32_t n) {
  if (n >= kChannelCount) return;
  fields_.Release(n);
  const int16_t v = table_[n];
  pc::crt::Stream* s = streams_[n];
  // The channel is cleared and the output moved to the screen before the stream is closed. An
  // error from Close then leaves the channel free and no current stream pointing at a closed one.
  table_[n] = 0;
  streams_[n] = nullptr;
  if (currentNumber_ == static_cast<int16_t>(n)) SelectScreen();
  if (v > 0 && z_.crt->Close(s) != 0) RaiseStreamError();
}

void Channels::CloseAll() {
  for (uint32_t n = kChannelCount; n-- > 0;) {
    pc::crt::Stream* s = streams_[n];
    const int16_t v = table_[n];
    table_[n] = 0;
    streams_[n] = nullptr;
    // Unlike CloseChannel, a failed close is ignored here, so the remaining channels are still
    // closed.
    if (v > 0 && z_.crt) z_.crt->Close(s);
  }
  fields_.ReleaseAll();
  if (currentNumber_ >= 0) SelectScreen();
}

// --- current output ---------------------------------------------------------------------

void Channels::SaveColumn() { columns_[currentSlot_] = column_; }

void Channels::MakeCurrent(int16_t number, int16_t value, size_t slot) {
  // column_ is the live column of the current slot, and columns_ holds those of the others. It
  // must be saved before currentSlot_ changes, or it would land in the new slot.
  SaveColumn();
  currentNumber_ = number;
  currentValue_ = value;
  currentSlot_ = slot;
  currentStream_ = number >= 0 ? streams_[static_cast<size_t>(number)] : nullptr;
  column_ = columns_[slot];
}

void Channels::SelectOutputChannel(int32_t n) {
  const uint32_t u = static_cast<uint32_t>(n);
  if (u >= kChannelCount) RaiseError(z_, kWrongFile);
  if (table_[u] == 0) RaiseError(z_, kNotOpened);
  MakeCurrent(static_cast<int16_t>(u), table_[u], u);
}

void Channels::SelectScreen() { MakeCurrent(kScreenNumber, device::kCon, kScreenSlot); }

void Channels::SelectPrinter() { MakeCurrent(kPrinterNumber, device::kLpt1, kPrinterSlot); }

// The stored column is stale while the screen is current, so the live one is used then.
uint8_t Channels::ScreenColumn() const { return currentSlot_ == kScreenSlot ? column_ : columns_[kScreenSlot]; }

uint8_t Channels::PrinterColumn() const {
  return currentSlot_ == kPrinterSlot ? column_ : columns_[kPrinterSlot];
}

// Line feed leaves the column alone, and backspace stops at 0. "AB\r\nC" ends in column 1. The
// count is a byte, so 255 wraps to 0.
void Channels::AdvanceColumn(char c) {
  if (c == '\r') {
    column_ = 0;
  } else if (c == '\b') {
    if (column_ > 0) --column_;
  } else if (c != '\n') {
    column_ = static_cast<uint8_t>(column_ + 1);
  }
}

void Channels::WriteChars(std::string_view text) {
  const int16_t v = currentValue_;
  if (v > 0) {
    for (char c : text) {
      // The column moves only after a character was accepted, so after an error it counts just
      // those written.
      if (z_.crt->PutC(static_cast<unsigned char>(c), currentStream_) == pc::crt::kEof) RaiseStreamError();
      AdvanceColumn(c);
    }
  } else if (v == device::kCon || v == device::kVid) {
    z_.textOut.WindowWrite(text, v == device::kCon ? 0x20 : 0);
  } else if (v == device::kMon) {
    z_.textOut.MonoWrite(text);
  } else if (v <= device::kLpt1 && v > device::kCom1) {
    // Device codes count down, so the printers lie from kLpt1 to just above kCom1, and what is
    // left goes to the serial ports.
    WriteToPrinter(v, text);
  } else {
    WriteToSerial(v, text);
  }
}

void Channels::WriteToPrinter(int16_t value, std::string_view text) {
  const uint16_t port = static_cast<uint16_t>(device::kLpt1 - value);
  for (char c : text) {
    for (;;) {
      // A break request ends the wait for a busy printer and drops the rest of the text.
      if (z_.engine.EventFlags() & kBreakRequested) return;
      pc::Regs r;
      r.SetAH(2);
      r.SetDX(port);
      z_.m.Int(0x17, r);
      const uint8_t status = r.AH();
      // BIOS status bits: 0x08 is an I/O error, 0x20 out of paper, 0x10 selected, 0x80 not busy.
      // 0x90 sends the character, 0x10 polls again, and 0x80 alone raises the error.
      if ((status & 0x08) || (status & 0x20) || !(status & 0x10)) RaiseError(z_, kLptError);
      if (status & 0x80) break;
      z_.m.Idle(pc::IdleKind::kIdleCall);
    }
    pc::Regs r;
    r.SetAH(0);
    r.SetAL(static_cast<uint8_t>(c));
    r.SetDX(port);
    z_.m.Int(0x17, r);
    AdvanceColumn(c);
  }
}

void Channels::WriteToSerial(int16_t value, std::string_view text) {
  const uint16_t port = static_cast<uint16_t>(device::kCom1 - value);
  for (char c : text) {
    pc::Regs r;
    r.SetAH(1);
    r.SetAL(static_cast<uint8_t>(c));
    r.SetDX(port);
    z_.m.Int(0x14, r);
    // Bit 7 of AH reports that the BIOS could not send the character.
    if (r.AH() & 0x80) RaiseError(z_, kComError);
    AdvanceColumn(c);
  }
}

// --- _FILE, FLUSH, LOCK ---------------------------------------------------------------

int32_t Channels::FileOf(int32_t n) const {
  const uint32_t u = static_cast<uint32_t>(n);
  if (u >= kChannelCount || table_[u] == 0) return 0;
  if (table_[u] < 0) return table_[u];
  return z_.crt->FileNo(streams_[u]);
}

void Channels::Flush(int32_t n) {
  const uint32_t u = static_cast<uint32_t>(n);
  if (u >= kChannelCount) RaiseError(z_, kWrongFile);
  if (table_[u] > 0 && z_.crt->Flush(streams_[u]) != 0) RaiseStreamError();
}

bool Channels::ShareInstalled() {
  // The answer is asked for once and kept: 0 is not yet asked, 1 installed, 2 absent.
  if (shareState_ == 0) {
    pc::Regs r;
    r.SetAX(0x1000);
    z_.m.Int(0x2F, r);
    shareState_ = r.AL() == 0xFF ? 1 : 2;
  }
  return shareState_ == 1;
}

int32_t Channels::Lock(int32_t n, uint32_t offset, uint32_t length, bool unlock, bool statement) {
  const uint32_t u = static_cast<uint32_t>(n);
  if (u >= kChannelCount) RaiseError(z_, kWrongFile);
  if (table_[u] <= 0) return 0;
  if (!ShareInstalled()) RaiseError(z_, kShareMissing);
  // Buffered output must reach DOS before the region is locked or unlocked; written later, it
  // would fall outside the lock's protection.
  z_.crt->Flush(streams_[u]);
  pc::Regs r;
  r.SetAX(unlock ? 0x5C01 : 0x5C00);
  r.SetBX(static_cast<uint16_t>(z_.crt->FileNo(streams_[u])));
  // DOS takes the offset in CX:DX and the length in SI:DI, high word first: offset 0x12000 gives
  // CX 1 and DX 0x2000.
  r.SetCX(static_cast<uint16_t>(offset >> 16));
  r.SetDX(static_cast<uint16_t>(offset));
  r.SetSI(static_cast<uint16_t>(length >> 16));
  r.SetDI(static_cast<uint16_t>(length));
  z_.m.Int(0x21, r);
  if (!r.Carry()) return 0;
  const int32_t e = r.AX();
  if (!statement) return e;
  // DOS error 33 is a lock violation and 36 a sharing buffer overflow; other codes are negated, so
  // 5 becomes -5. When statement is false, the plain DOS code has already been returned instead.
  RaiseError(z_, e == 33 ? -98 : e == 36 ? -97 : -e);
}

}  // namespace zel::engine
