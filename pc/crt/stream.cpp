// The C stream layer over int 21h: stream table, buffers in DOS blocks, text
// translation, and the file-system calls.
#include "pc/crt/stream.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "pc/cpu/regs.h"
#include "pc/machine.h"

namespace pc::crt {

namespace {

// Implements C stdio on DOS handles, with buffers in memory blocks of the virtual PC. Runtime
// checks its arguments and hands the work to Impl, which moves bytes between caller, buffer and
// int 21h. A buffer serves one direction at a time; turning round goes through DropRead or
// FlushWrite, so that the DOS handle again matches the position the caller sees. Text streams go
// byte by byte through GetC and PutC, binary ones in blocks. A failed DOS call leaves its error
// number in err, and a later successful call does not clear it.
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;
// DOS errors the layer reports itself.
constexpr uint16_t kErrTooManyOpen = 0x04;
constexpr uint16_t kErrAccessDenied = 0x05;
constexpr uint16_t kErrInvalidHandle = 0x06;
constexpr uint16_t kErrNoMemory = 0x08;
constexpr uint16_t kErrInvalidAccess = 0x0C;
constexpr uint16_t kErrSeek = 0x19;
constexpr uint16_t kErrDiskFull = 0x27;
// Scratch block for path names and unbuffered transfers: 512 bytes.
constexpr uint16_t kScratchParagraphs = 0x20;
constexpr uint16_t kScratchSize = kScratchParagraphs * 16;
constexpr uint16_t kScratchSecondPath = 0x100;
// 255 characters leave one byte free in each 256-byte half of the scratch block, so a long first
// path cannot run into the second one at 100h.
constexpr size_t kMaxPath = 0xFF;
// The largest buffer and the largest single DOS transfer.
constexpr uint32_t kMaxBuffer = 0xFFF0;
// CX carries the count in 16 bits. From a normalized offset of at most 15, a transfer of FFF0h
// bytes ends at FFFEh, still inside the segment.
constexpr uint32_t kMaxTransfer = 0xFFF0;

// Huge pointer arithmetic: the address n bytes on, normalized.
FarPtr Advance(FarPtr p, uint32_t n) {
  // For example 1234h:0013h with n = 0 is linear 12353h and comes back as 1235h:0003h. The offset
  // is then at most 15, which leaves room for a full kMaxTransfer.
  uint32_t lin = p.Linear() + n;
  return FarPtr(uint16_t(lin >> 4), uint16_t(lin & 15));
}

}  // namespace

// One slot of the stream table. While reading, bytes [index, count) are read ahead, so the DOS
// handle stands past the stream position; while writing, bytes [0, count) have not reached DOS
// yet. With Dir::kNone the buffer holds nothing.
struct Stream {
  bool inUse = false;
  bool standard = false;
  uint16_t handle = 0;
  bool canRead = false;
  bool canWrite = false;
  bool append = false;
  bool binary = false;
  bool device = false;
  Buffering buffering = Buffering::kFull;
  uint32_t bufSize = kDefaultBufferSize;  // size asked for
  uint16_t bufSeg = 0;                    // DOS block holding the buffer; 0 = none yet
  enum class Dir : uint8_t { kNone, kRead, kWrite } dir = Dir::kNone;
  uint32_t count = 0;  // bytes in the buffer (read ahead, or waiting to be written)
  uint32_t index = 0;  // next byte to take when reading
  uint8_t charBuf = 0;  // the one-byte buffer of an unbuffered stream
  // -1 = none, otherwise 0-255 from UngetC. Kept apart from the buffer, so it works without one
  // and at the end of the file.
  int pushback = -1;
  bool eof = false;
  bool err = false;

  // A stream whose block is not allocated yet, or could not be, counts as unbuffered too, and then
  // uses charBuf with a capacity of 1.
  bool Unbuffered() const { return buffering == Buffering::kNone || bufSeg == 0; }
  uint32_t Capacity() const { return Unbuffered() ? 1 : bufSize; }
};

struct Runtime::Impl {
  explicit Impl(Machine& machine) : m(machine) {}

  Machine& m;
  std::array<Stream, kMaxStreams> streams{};
  bool defaultBinary = false;
  uint16_t scratch = 0;
  uint16_t err = 0;

  Memory& Mem() { return m.Mem(); }

  // One int 21h call; false (and the error kept) when DOS sets the carry flag.
  bool Dos(Regs& r) {
    // Carry is set beforehand, so a call that no service answers counts as failed instead of
    // passing for a success.
    r.SetCarry(true);
    m.Int(0x21, r);
    if (r.Carry()) {
      // A failure that leaves AX at 0 still needs a nonzero error, or Errno would read as no
      // error.
      err = r.AX() ? r.AX() : kErrInvalidHandle;
      return false;
    }
    return true;
  }

  // Allocates the shared scratch block on first need and keeps it. Its contents last only until
  // the next path or unbuffered transfer is put there.
  bool Scratch() {
    if (scratch) return true;
    Regs r;
    r.SetAH(0x48);
    r.SetBX(kScratchParagraphs);
    if (!Dos(r)) {
      err = kErrNoMemory;
      return false;
    }
    scratch = r.AX();
    return true;
  }
  // Puts a name into the scratch block for DS:DX (or ES:DI at the second slot).
  bool PutPath(std::string_view name, uint16_t at) {
    if (!Scratch()) return false;
    std::string s(name.substr(0, kMaxPath));
    Mem().WriteString(FarPtr(scratch, at), s);
    return true;
  }

  // --- DOS transfers -------------------------------------------------------------
  // Reads into virtual memory; -1 on error.
  int32_t DosRead(uint16_t handle, FarPtr dst, uint32_t n) {
    Regs r;
    r.SetAH(0x3F);
    r.SetBX(handle);
    r.SetCX(uint16_t(n));
    r.ds = dst.seg;
    r.SetDX(dst.off);
    if (!Dos(r)) return -1;
    return r.AX();
  }
  // Returns the bytes DOS took, which can be fewer than n, or -1 on error. n must fit in 16 bits.
  // With n = 0 DOS sets the file's length to the current position, which Open uses to cut a file.
  int32_t DosWrite(uint16_t handle, FarPtr src, uint32_t n) {
    Regs r;
    r.SetAH(0x40);
    r.SetBX(handle);
    r.SetCX(uint16_t(n));
    r.ds = src.seg;
    r.SetDX(src.off);
    if (!Dos(r)) return -1;
    return r.AX();
  }
  // The signed offset travels as CX:DX, so -1 goes out as FFFFh:FFFFh. pos is set only on success.
  bool DosSeek(uint16_t handle, int32_t off, uint8_t origin, uint32_t& pos) {
    Regs r;
    r.SetAH(0x42);
    r.SetAL(origin);
    r.SetBX(handle);
    r.SetCX(uint16_t(uint32_t(off) >> 16));
    r.SetDX(uint16_t(uint32_t(off)));
    if (!Dos(r)) return false;
    pos = uint32_t(r.DX()) << 16 | r.AX();
    return true;
  }
  // Writes all bytes from virtual memory; a short count is a full disk.
  bool DosWriteAll(Stream& s, FarPtr src, uint32_t n) {
    while (n > 0) {
      uint32_t chunk = std::min(n, kMaxTransfer);
      // The caller's offset may be anything; without normalizing, a long chunk could run over the
      // end of the segment.
      src = Advance(src, 0);
      int32_t put = DosWrite(s.handle, src, chunk);
      if (put < 0) {
        s.err = true;
        return false;
      }
      // DOS reports a full disk as a success with a short count, so carry is clear and the error
      // has to be supplied here.
      if (uint32_t(put) < chunk) {
        err = kErrDiskFull;
        s.err = true;
        return false;
      }
      src = Advance(src, chunk);
      n -= chunk;
    }
    return true;
  }

  // --- buffers ----------------------------------------------------------------------
  void EnsureBuffer(Stream& s) {
    if (s.buffering == Buffering::kNone || s.bufSeg) return;
    Regs r;
    r.SetAH(0x48);
    // Bytes rounded up to paragraphs: 512 gives 32, 513 gives 33.
    r.SetBX(uint16_t((s.bufSize + 15) / 16));
    uint16_t keep = err;
    if (Dos(r)) {
      s.bufSeg = r.AX();
    } else {
      err = keep;  // without memory the stream works unbuffered
    }
  }
  // Flush the stream before calling this: bytes still in the block are lost with it.
  void FreeBuffer(Stream& s) {
    if (!s.bufSeg) return;
    Regs r;
    r.SetAH(0x49);
    r.es = s.bufSeg;
    Dos(r);
    s.bufSeg = 0;
  }
  uint8_t BufByte(const Stream& s, uint32_t i) {
    return s.Unbuffered() ? s.charBuf : Mem().Read8(FarPtr(s.bufSeg, uint16_t(i)));
  }
  void SetBufByte(Stream& s, uint32_t i, uint8_t v) {
    if (s.Unbuffered()) {
      s.charBuf = v;
    } else {
      Mem().Write8(FarPtr(s.bufSeg, uint16_t(i)), v);
    }
  }

  // Writes out what a write buffer holds (at the end for append streams).
  bool FlushWrite(Stream& s) {
    if (s.dir != Stream::Dir::kWrite || s.count == 0) {
      if (s.dir == Stream::Dir::kWrite) s.dir = Stream::Dir::kNone;
      return true;
    }
    uint32_t n = s.count;
    // Reset before the transfer, so bytes that fail to go out are given up and not written again
    // by a later flush or by Close.
    s.count = 0;
    s.dir = Stream::Dir::kNone;
    uint32_t pos;
    // The caller may have moved the handle with Seek or by reading, so an append stream goes back
    // to the end before each write.
    if (s.append && !DosSeek(s.handle, 0, 2, pos)) {
      s.err = true;
      return false;
    }
    if (s.Unbuffered()) {
      if (!Scratch()) {
        s.err = true;
        return false;
      }
      // DOS can only take data from virtual memory, and charBuf lives in the host, so the byte
      // passes through the scratch block.
      Mem().Write8(FarPtr(scratch, 0), s.charBuf);
      return DosWriteAll(s, FarPtr(scratch, 0), n);
    }
    return DosWriteAll(s, FarPtr(s.bufSeg, 0), n);
  }
  // Forgets read-ahead bytes and puts the handle back at the stream position.
  bool DropRead(Stream& s) {
    if (s.dir != Stream::Dir::kRead) return true;
    // With count 512, index 500 and a pushed-back byte, 12 + 1 bytes are unread, and the handle
    // moves back by 13.
    int32_t unread = int32_t(s.count - s.index) + (s.pushback >= 0 ? 1 : 0);
    s.count = s.index = 0;
    s.pushback = -1;
    s.dir = Stream::Dir::kNone;
    uint32_t pos;
    // A device has no position to return to, so its read-ahead bytes are simply dropped.
    if (unread > 0 && !s.device && !DosSeek(s.handle, -unread, 1, pos)) {
      s.err = true;
      return false;
    }
    return true;
  }
  bool FlushStream(Stream& s) { return s.dir == Stream::Dir::kWrite ? FlushWrite(s) : DropRead(s); }

  // Fills the read buffer; false at the end of the file or on an error.
  bool Refill(Stream& s) {
    // Pending output goes first: it shares both the buffer and the handle position with the read
    // that follows.
    if (s.dir == Stream::Dir::kWrite && !FlushWrite(s)) return false;
    EnsureBuffer(s);
    s.dir = Stream::Dir::kRead;
    s.count = s.index = 0;
    int32_t got;
    if (s.Unbuffered()) {
      if (!Scratch()) {
        s.err = true;
        return false;
      }
      got = DosRead(s.handle, FarPtr(scratch, 0), 1);
      if (got > 0) s.charBuf = Mem().Read8(FarPtr(scratch, 0));
    } else {
      got = DosRead(s.handle, FarPtr(s.bufSeg, 0), s.bufSize);
    }
    if (got < 0) {
      s.err = true;
      return false;
    }
    // A successful read of zero bytes is how DOS shows the end of the file. The flag then stays
    // until ClearErr, Seek or UngetC clears it.
    if (got == 0) {
      s.eof = true;
      return false;
    }
    s.count = uint32_t(got);
    return true;
  }

  bool CanRead(Stream& s) {
    if (s.canRead) return true;
    s.err = true;
    err = kErrAccessDenied;
    return false;
  }
  bool CanWrite(Stream& s) {
    if (s.canWrite) return true;
    s.err = true;
    err = kErrAccessDenied;
    return false;
  }

  int GetC(Stream& s) {
    if (!CanRead(s)) return kEof;
    // The pushed-back byte comes before the eof test, so it is delivered even at the end of the
    // file, and it skips the text translation below.
    if (s.pushback >= 0) {
      int c = s.pushback;
      s.pushback = -1;
      return c;
    }
    if (s.eof) return kEof;
    if (s.dir != Stream::Dir::kRead || s.index >= s.count) {
      if (!Refill(s)) return kEof;
    }
    uint8_t c = BufByte(s, s.index++);
    if (s.binary) return c;
    if (c == kCtrlZ) {
      // Ctrl-Z ends text input; the stream stays in front of it.
      --s.index;
      // As index was stepped back, a read after ClearErr meets the same mark and ends again.
      s.eof = true;
      return kEof;
    }
    if (c == kCR) {
      // The CR may be the last byte in the buffer with its LF still in the file; on an unbuffered
      // stream this is so for every CR. The next bytes are fetched before deciding, and index is
      // then 0.
      if (s.index >= s.count) {
        bool keepEof = s.eof;
        // With nothing after it the CR is an ordinary character: the eof flag is put back, and the
        // end shows on the next call.
        if (!Refill(s)) {
          s.eof = keepEof;
          s.dir = Stream::Dir::kRead;
          return kCR;
        }
      }
      // Only the pair CR LF becomes one LF. Any other byte after the CR stays unread for the next
      // call.
      if (BufByte(s, s.index) == kLF) {
        ++s.index;
        return kLF;
      }
    }
    return c;
  }

  // Stores one byte without translation. A full buffer is written at once, not on the next put, so
  // an unbuffered stream sends each byte straight away.
  bool PutRaw(Stream& s, uint8_t c) {
    if (s.dir == Stream::Dir::kRead && !DropRead(s)) return false;
    EnsureBuffer(s);
    s.dir = Stream::Dir::kWrite;
    SetBufByte(s, s.count++, c);
    if (s.count >= s.Capacity()) return FlushWrite(s);
    return true;
  }

  int PutC(Stream& s, uint8_t c) {
    if (!CanWrite(s)) return kEof;
    // A line feed becomes CR LF. PutRaw may flush between the two, so the pair can be split over
    // two DOS writes.
    if (!s.binary && c == kLF && !PutRaw(s, kCR)) return kEof;
    if (!PutRaw(s, c)) return kEof;
    return c;
  }

  // Binary block writes: through the buffer, or straight from virtual memory
  // when the block is at least a buffer long.
  uint32_t WriteBinary(Stream& s, const uint8_t* host, FarPtr far, uint32_t n) {
    uint32_t done = 0;
    if (s.dir == Stream::Dir::kRead && !DropRead(s)) return 0;
    EnsureBuffer(s);
    while (done < n) {
      uint32_t left = n - done;
      // Only an empty buffer may be bypassed, or the block would overtake bytes written earlier.
      // Unbuffered streams end up here each time, so the code below can rely on a DOS block. With
      // a 512-byte buffer, 1300 host bytes go out as 512 and 512 through the scratch block, and
      // the last 276 are buffered.
      if (s.count == 0 && (s.Unbuffered() || left >= s.bufSize)) {
        FarPtr src;
        uint32_t chunk;
        if (host) {
          if (!Scratch()) {
            s.err = true;
            return done;
          }
          chunk = std::min<uint32_t>(left, kScratchSize);
          Mem().WriteBlock(FarPtr(scratch, 0), host + done, chunk);
          src = FarPtr(scratch, 0);
        } else {
          chunk = std::min(left, kMaxTransfer);
          src = Advance(far, done);
        }
        uint32_t pos;
        if (s.append && !DosSeek(s.handle, 0, 2, pos)) {
          s.err = true;
          return done;
        }
        if (!DosWriteAll(s, src, chunk)) return done;
        done += chunk;
        continue;
      }
      s.dir = Stream::Dir::kWrite;
      uint32_t chunk = std::min(left, s.bufSize - s.count);
      FarPtr to(s.bufSeg, uint16_t(s.count));
      if (host) {
        Mem().WriteBlock(to, host + done, chunk);
      } else {
        Mem().Move(to, Advance(far, done), chunk);
      }
      s.count += chunk;
      done += chunk;
      // The last chunk was in the buffer that failed to go out, so it is not counted as written.
      if (s.count >= s.bufSize && !FlushWrite(s)) return done - chunk;
    }
    return done;
  }

  uint32_t WriteData(Stream& s, const uint8_t* host, FarPtr far, uint32_t n) {
    if (!CanWrite(s)) return 0;
    if (s.binary) return WriteBinary(s, host, far, n);
    // The result counts the caller's bytes; a CR added before a line feed is not included.
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t c = host ? host[i] : Mem().Read8(Advance(far, i));
      if (PutC(s, c) == kEof) return i;
    }
    return n;
  }

  // host chooses the destination: when it is null the bytes go to far in virtual memory. Returns
  // the bytes stored, fewer than n at the end of the file or on an error.
  uint32_t ReadData(Stream& s, uint8_t* host, FarPtr far, uint32_t n) {
    if (!CanRead(s)) return 0;
    uint32_t done = 0;
    // done is both the result and the next place to store, so the block copies below must advance
    // it as well.
    auto store = [&](uint8_t c) {
      if (host) {
        host[done] = c;
      } else {
        Mem().Write8(Advance(far, done), c);
      }
      ++done;
    };
    if (!s.binary) {
      while (done < n) {
        int c = GetC(s);
        if (c == kEof) break;
        store(uint8_t(c));
      }
      return done;
    }
    // The pushed-back byte precedes whatever the buffer still holds.
    if (done < n && s.pushback >= 0) {
      store(uint8_t(s.pushback));
      s.pushback = -1;
    }
    while (done < n) {
      if (s.dir == Stream::Dir::kRead && s.index < s.count) {
        uint32_t chunk = std::min(n - done, s.count - s.index);
        // The single byte is in host memory, not in a DOS block, so the block copies cannot fetch
        // it.
        if (s.Unbuffered()) {
          store(s.charBuf);
          ++s.index;
          continue;
        }
        FarPtr from(s.bufSeg, uint16_t(s.index));
        if (host) {
          Mem().ReadBlock(from, host + done, chunk);
        } else {
          Mem().Move(Advance(far, done), from, chunk);
        }
        done += chunk;
        s.index += chunk;
        continue;
      }
      if (s.eof) break;
      // A large block to virtual memory goes straight from DOS.
      if (!host && !s.Unbuffered() && n - done >= s.bufSize) {
        if (s.dir == Stream::Dir::kWrite && !FlushWrite(s)) break;
        s.dir = Stream::Dir::kRead;
        // The buffer no longer matches the handle, and Tell and DropRead must not count its old
        // bytes.
        s.count = s.index = 0;
        uint32_t chunk = std::min(n - done, kMaxTransfer);
        int32_t got = DosRead(s.handle, Advance(far, done), chunk);
        if (got < 0) {
          s.err = true;
          break;
        }
        done += uint32_t(got);
        if (uint32_t(got) < chunk) {
          s.eof = true;
          break;
        }
        continue;
      }
      if (!Refill(s)) break;
    }
    return done;
  }

  // Goes on after a failure, so one bad stream does not keep the others from being written.
  bool FlushAll() {
    bool ok = true;
    for (Stream& s : streams)
      if (s.inUse && !FlushStream(s)) ok = false;
    return ok;
  }

  // Starts behind the standard streams, so a closed standard slot is not given to another file.
  // The slot stays free until Setup marks it.
  Stream* FreeSlot() {
    for (size_t i = kStandardStreams; i < kMaxStreams; ++i)
      if (!streams[i].inUse) return &streams[i];
    err = kErrTooManyOpen;
    return nullptr;
  }

  struct Mode {
    char kind = 0;  // 'r', 'w' or 'a'
    bool plus = false;
    bool binary = false;
  };
  // First r, w or a, then +, b and t in any order. The last b or t wins over earlier ones and over
  // the default; any other character rejects the mode.
  std::optional<Mode> ParseMode(std::string_view mode) {
    if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return std::nullopt;
    Mode m;
    m.kind = mode[0];
    m.binary = defaultBinary;
    for (char c : mode.substr(1)) {
      if (c == '+') {
        m.plus = true;
      } else if (c == 'b') {
        m.binary = true;
      } else if (c == 't') {
        m.binary = false;
      } else {
        return std::nullopt;
      }
    }
    return m;
  }

  // Wipes the slot first, so settings such as buffering have to be made after this call.
  void Setup(Stream& s, uint16_t handle, const Mode& mode) {
    s = Stream{};
    s.inUse = true;
    s.handle = handle;
    s.canRead = mode.kind == 'r' || mode.plus;
    s.canWrite = mode.kind != 'r' || mode.plus;
    s.append = mode.kind == 'a';
    s.binary = mode.binary;
    Regs r;
    // Function 4400h returns the device information in DX; bit 7 marks a character device. If the
    // query fails, the handle is treated as a file.
    r.SetAX(0x4400);
    r.SetBX(handle);
    s.device = Dos(r) && (r.DX() & 0x80);
  }

  // A file-system call with DS:DX (and ES:DI for a rename) naming the paths.
  int PathCall(uint8_t ah, std::string_view path, std::string_view second = {}) {
    if (!PutPath(path, 0)) return -1;
    if (ah == 0x56 && !PutPath(second, kScratchSecondPath)) return -1;
    Regs r;
    r.SetAH(ah);
    r.ds = scratch;
    r.SetDX(0);
    r.es = scratch;
    r.SetDI(kScratchSecondPath);
    return Dos(r) ? 0 : -1;
  }

  // The flush needs the open handle, so it comes first. The slot is cleared even when a step
  // fails, so the stream cannot be used or closed a second time.
  bool Close(Stream& s) {
    bool ok = FlushStream(s);
    Regs r;
    r.SetAH(0x3E);
    r.SetBX(s.handle);
    if (!Dos(r)) ok = false;
    FreeBuffer(s);
    s = Stream{};
    return ok;
  }
};

Runtime::Runtime(Machine& m) : impl_(std::make_unique<Impl>(m)) {
  struct StdRow {
    uint16_t handle;
    const char* mode;
    bool buffered;
  };
  static constexpr std::array<StdRow, kStandardStreams> kStd = {{
      {0, "r", true}, {1, "w", true}, {2, "w", false}, {3, "r+", false}, {4, "w", false}}};
  for (size_t i = 0; i < kStd.size(); ++i) {
    Stream& s = impl_->streams[i];
    Impl::Mode mode = *impl_->ParseMode(kStd[i].mode);
    mode.binary = false;
    // Setup finds out whether the handle is a device, which the choice of buffering below depends
    // on.
    impl_->Setup(s, kStd[i].handle, mode);
    s.standard = true;
    // Output to a device is written at once; to a file it is buffered.
    bool buffered = kStd[i].buffered && !(i == 1 && s.device);
    s.buffering = buffered ? Buffering::kFull : Buffering::kNone;
  }
  // Querying a standard handle that is not open may have left an error; Errno starts at 0.
  impl_->err = 0;
}

// No DOS calls here: a destructor must not throw, and every service call may
// (the session can end at any of them). The process's end frees the blocks.
Runtime::~Runtime() = default;

Stream* Runtime::StdIn() { return &impl_->streams[0]; }
Stream* Runtime::StdOut() { return &impl_->streams[1]; }
Stream* Runtime::StdErr() { return &impl_->streams[2]; }
Stream* Runtime::StdAux() { return &impl_->streams[3]; }
Stream* Runtime::StdPrn() { return &impl_->streams[4]; }

void Runtime::SetDefaultBinary(bool binary) { impl_->defaultBinary = binary; }

uint16_t Runtime::Errno() const { return impl_->err; }

Stream* Runtime::Open(std::string_view name, std::string_view modeText) {
  Impl& d = *impl_;
  std::optional<Impl::Mode> mode = d.ParseMode(modeText);
  if (!mode) {
    d.err = kErrInvalidAccess;
    return nullptr;
  }
  Stream* s = d.FreeSlot();
  // Nothing has to be undone on failure, as the slot is only taken by Setup.
  if (!s || !d.PutPath(name, 0)) return nullptr;
  auto call = [&](uint8_t ah, uint8_t al) -> std::optional<uint16_t> {
    Regs r;
    r.SetAH(ah);
    r.SetAL(al);
    r.SetCX(0);
    r.ds = d.scratch;
    r.SetDX(0);
    if (!d.Dos(r)) return std::nullopt;
    return r.AX();
  };
  std::optional<uint16_t> h;
  switch (mode->kind) {
    case 'r':
      h = call(0x3D, mode->plus ? 0x02 : 0x00);
      break;
    case 'w':
      // Creating empties an existing file. DOS opens it for both reading and writing, so w and w+
      // share this call and differ only in the stream's canRead.
      h = call(0x3C, 0);
      break;
    default:
      h = call(0x3D, mode->plus ? 0x02 : 0x01);
      // Only error 02h, file not found, leads to creating. After any other failure a create could
      // empty a file that exists.
      if (!h && d.err == 0x02) h = call(0x3C, 0);
      break;
  }
  if (!h) return nullptr;
  d.Setup(*s, *h, *mode);
  // Needs the plus because the last byte must be read back, and a plain append opens the file for
  // writing only.
  if (s->append && !s->binary && mode->plus && !s->device) {
    // A text file opened for appending loses its Ctrl-Z end mark.
    uint32_t pos;
    if (d.DosSeek(*h, -1, 2, pos) && d.Scratch()) {
      FarPtr at(d.scratch, kScratchSecondPath);
      if (d.DosRead(*h, at, 1) == 1 && d.Mem().Read8(at) == kCtrlZ) {
        // The read moved the handle past the mark, so it steps back before the zero-length write
        // cuts there: 100 bytes ending in 1Ah become 99.
        d.DosSeek(*h, -1, 2, pos);
        d.DosWrite(*h, at, 0);
      }
    }
  }
  if (s->append) {
    uint32_t pos;
    // Tell is then right before the first write has made its own seek.
    d.DosSeek(*h, 0, 2, pos);
  }
  return s;
}

Stream* Runtime::Attach(uint16_t handle, std::string_view modeText) {
  Impl& d = *impl_;
  std::optional<Impl::Mode> mode = d.ParseMode(modeText);
  if (!mode) {
    d.err = kErrInvalidAccess;
    return nullptr;
  }
  Regs r;
  r.SetAX(0x4400);
  r.SetBX(handle);
  // The query serves as a test that the handle is open, before a slot is looked for.
  if (!d.Dos(r)) return nullptr;
  Stream* s = d.FreeSlot();
  if (!s) return nullptr;
  d.Setup(*s, handle, *mode);
  return s;
}

int Runtime::Close(Stream* s) {
  if (!s || !s->inUse) {
    impl_->err = kErrInvalidHandle;
    return kEof;
  }
  return impl_->Close(*s) ? 0 : kEof;
}

// Returns how many streams were closed, counting those whose flush or close failed. The standard
// streams stay open.
int Runtime::CloseAll() {
  int n = 0;
  for (size_t i = kStandardStreams; i < kMaxStreams; ++i) {
    Stream& s = impl_->streams[i];
    if (!s.inUse) continue;
    impl_->Close(s);
    ++n;
  }
  return n;
}

int Runtime::SetVBuf(Stream* s, Buffering mode, size_t size) {
  if (!s || !s->inUse) return kEof;
  Impl& d = *impl_;
  // Must come before FreeBuffer, which gives away the block with any waiting bytes. The next
  // transfer allocates one of the new size.
  if (!d.FlushStream(*s)) return kEof;
  d.FreeBuffer(*s);
  s->buffering = mode;
  s->bufSize = size == 0 ? kDefaultBufferSize : uint32_t(std::min<size_t>(size, kMaxBuffer));
  return 0;
}

size_t Runtime::Read(void* dst, size_t size, size_t count, Stream* s) {
  if (!s || !s->inUse || size == 0 || count == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(dst);
  size_t total = size * count;
  size_t done = 0;
  while (done < total) {
    uint32_t chunk = uint32_t(std::min<size_t>(total - done, 0x40000000));
    uint32_t got = impl_->ReadData(*s, out + done, FarPtr{}, chunk);
    done += got;
    if (got < chunk) break;
  }
  // Counts whole items only: 10 bytes read with size 4 give 2, though the stream has moved on by
  // all 10.
  return done / size;
}

size_t Runtime::Write(const void* src, size_t size, size_t count, Stream* s) {
  if (!s || !s->inUse || size == 0 || count == 0) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  size_t total = size * count;
  size_t done = 0;
  while (done < total) {
    uint32_t chunk = uint32_t(std::min<size_t>(total - done, 0x40000000));
    uint32_t put = impl_->WriteData(*s, in + done, FarPtr{}, chunk);
    done += put;
    if (put < chunk) break;
  }
  return done / size;
}

uint32_t Runtime::ReadFar(FarPtr dst, uint32_t bytes, Stream* s) {
  if (!s || !s->inUse) return 0;
  return impl_->ReadData(*s, nullptr, dst, bytes);
}

uint32_t Runtime::WriteFar(FarPtr src, uint32_t bytes, Stream* s) {
  if (!s || !s->inUse) return 0;
  return impl_->WriteData(*s, nullptr, src, bytes);
}

int Runtime::GetC(Stream* s) { return s && s->inUse ? impl_->GetC(*s) : kEof; }

int Runtime::UngetC(int c, Stream* s) {
  // There is room for one byte; a second push before a read is refused.
  if (!s || !s->inUse || c == kEof || s->pushback >= 0) return kEof;
  s->pushback = c & 0xFF;
  // Lets reading go on behind the pushed-back byte after the end had been met.
  s->eof = false;
  return s->pushback;
}

int Runtime::PutC(int c, Stream* s) { return s && s->inUse ? impl_->PutC(*s, uint8_t(c)) : kEof; }

bool Runtime::GetS(std::string& line, size_t size, Stream* s) {
  line.clear();
  if (!s || !s->inUse || size == 0) return false;
  // size includes room for a terminator, as in fgets: 10 allows 9 characters, the line feed
  // included.
  while (line.size() + 1 < size) {
    int c = impl_->GetC(*s);
    if (c == kEof) break;
    line += char(c);
    if (c == kLF) break;
  }
  if (s->err) return false;
  // An empty line means the end of the file, except for size 1, where no character was asked for.
  return !line.empty() || size == 1;
}

int Runtime::PutS(std::string_view text, Stream* s) {
  if (!s || !s->inUse) return kEof;
  uint32_t n = uint32_t(text.size());
  return impl_->WriteData(*s, reinterpret_cast<const uint8_t*>(text.data()), FarPtr{}, n) == n ? 0 : kEof;
}

int Runtime::Seek(Stream* s, int32_t offset, int origin) {
  if (!s || !s->inUse || origin < 0 || origin > 2) return kEof;
  Impl& d = *impl_;
  // Puts the handle at the stream's own position, which a seek relative to the current position
  // starts from.
  if (!d.FlushStream(*s)) return kEof;
  int64_t target = offset;
  uint32_t pos;
  // Relative offsets are made absolute so the range can be checked first: at position 100, an
  // offset of -150 gives -50 and is refused.
  if (origin != kSeekSet) {
    if (!d.DosSeek(s->handle, 0, uint8_t(origin), pos)) return kEof;
    target += pos;
  }
  if (target < 0 || target > 0x7FFFFFFF) {
    d.err = kErrSeek;
    return kEof;
  }
  if (!d.DosSeek(s->handle, int32_t(target), 0, pos)) return kEof;
  s->eof = false;
  s->pushback = -1;
  return 0;
}

int32_t Runtime::Tell(Stream* s) {
  if (!s || !s->inUse) return -1;
  uint32_t pos;
  if (!impl_->DosSeek(s->handle, 0, 1, pos)) return -1;
  int64_t p = pos;
  // With the handle at 512 after filling 512 bytes and index at 100, the position is 512 - 412 =
  // 100; a pushed-back byte makes it 99.
  if (s->dir == Stream::Dir::kRead) p -= int64_t(s->count - s->index);
  if (s->dir == Stream::Dir::kWrite) p += s->count;
  if (s->pushback >= 0) --p;
  // A byte pushed back at position 0 would give -1, which is the error result.
  return int32_t(std::max<int64_t>(p, 0));
}

int Runtime::Flush(Stream* s) {
  // A null stream means all open ones, as in fflush.
  if (!s) return impl_->FlushAll() ? 0 : kEof;
  if (!s->inUse) return kEof;
  return impl_->FlushStream(*s) ? 0 : kEof;
}

bool Runtime::Eof(const Stream* s) const { return s && s->eof; }
bool Runtime::Error(const Stream* s) const { return s && s->err; }

void Runtime::ClearErr(Stream* s) {
  if (!s) return;
  s->eof = false;
  s->err = false;
}

int Runtime::FileNo(const Stream* s) const { return s && s->inUse ? s->handle : -1; }

// Counts raw bytes that can be had without asking DOS; on a text stream a CR LF pair counts as two
// though GetC returns one character.
size_t Runtime::Unread(const Stream* s) const {
  if (!s || !s->inUse) return 0;
  size_t n = s->dir == Stream::Dir::kRead ? s->count - s->index : 0;
  return n + (s->pushback >= 0 ? 1 : 0);
}

int Runtime::Remove(std::string_view name) { return impl_->PathCall(0x41, name); }
int Runtime::Rename(std::string_view from, std::string_view to) { return impl_->PathCall(0x56, from, to); }
int Runtime::MkDir(std::string_view path) { return impl_->PathCall(0x39, path); }
int Runtime::RmDir(std::string_view path) { return impl_->PathCall(0x3A, path); }
int Runtime::ChDir(std::string_view path) { return impl_->PathCall(0x3B, path); }

void Runtime::Exit(int code) {
  Impl& d = *impl_;
  d.FlushAll();
  for (Stream& s : d.streams)
    if (s.inUse) d.Close(s);
  Regs r;
  // DOS takes the exit code in AL, so only the low byte survives: 259 ends as 3.
  r.SetAX(uint16_t(0x4C00 | (code & 0xFF)));
  d.m.Int(0x21, r);
  // Reached when the terminate call returns; the throw keeps control from going back to the
  // caller, whose streams are closed.
  throw ProgramExit{uint8_t(code)};
}

}  // namespace pc::crt
