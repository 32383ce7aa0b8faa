// DOS file handles over host files: the system file table shared by all
// processes, each process's handle table in its PSP, share modes and region
// locks between the handles of this machine, and the int 21h file, directory
// and drive functions.
#include "pc/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <vector>

#include "pc/dos/devices.h"
#include "pc/dos/dos.h"
#include "pc/dos/host_fs.h"
#include "pc/machine.h"

namespace pc {

namespace {

// A table index is stored in one byte of a process's handle table and kFreeHandle is the mark for
// an unused handle, so this count must stay at or below 0xFF or a real entry would read as free.
constexpr size_t kSftEntries = 100;
constexpr uint8_t kFreeHandle = 0xFF;
// Twenty one-byte entries starting at kPspHandles (0x18) end at 0x2B; a larger default would run
// into the PSP field at 0x2C.
constexpr uint16_t kDefaultHandles = 20;
// PSP fields of the handle table.
constexpr uint16_t kPspParent = 0x16;
constexpr uint16_t kPspHandles = 0x18;
constexpr uint16_t kPspHandleCount = 0x32;
constexpr uint16_t kPspHandlePtr = 0x34;
// System file table entries DOS itself keeps open for the standard handles.
constexpr uint8_t kSftAux = 0;
constexpr uint8_t kSftCon = 1;
constexpr uint8_t kSftPrn = 2;
// Indexed by handle: 0, 1 and 2 go to CON, 3 to AUX and 4 to PRN. The boot table and a process
// without a parent both start from this list, and the reference counts set in Impl's constructor
// match it.
constexpr std::array<uint8_t, 5> kStandardHandles = {kSftCon, kSftCon, kSftCon, kSftAux, kSftPrn};
// SHARE's default room for region locks.
constexpr size_t kMaxLocks = 20;
constexpr uint16_t kSharingBufferExceeded = 0x24;
// Files stay below 2 GB, the most a FAT partition of this DOS can hold.
constexpr uint32_t kMaxFileSize = 0x7FFFFFFF;

// Share modes (bits 4-6 of the open mode).
constexpr uint8_t kShareCompat = 0;
constexpr uint8_t kDenyAll = 1;
constexpr uint8_t kDenyWrite = 2;
constexpr uint8_t kDenyRead = 3;
constexpr uint8_t kDenyNone = 4;
// Access (bits 0-2).
constexpr uint8_t kAccessRead = 0;
constexpr uint8_t kAccessWrite = 1;
constexpr uint8_t kAccessBoth = 2;

// Operations are single bits so that what one open denies can be tested with a plain AND against
// what another open does.
constexpr uint8_t kOpRead = 1;
constexpr uint8_t kOpWrite = 2;

// Turns an access code into operation bits: 0 gives 1, 1 gives 2, and 2 gives 3. Open has already
// refused codes above 2 before the result matters.
uint8_t AccessOps(uint8_t access) {
  return access == kAccessRead ? kOpRead : access == kAccessWrite ? kOpWrite : uint8_t(kOpRead | kOpWrite);
}

// Gives the operations a share mode forbids to other opens, so deny-write (2) gives kOpWrite.
// Compatibility mode and deny-none both yield 0; ShareAllows settles compatibility mode before it
// gets here.
uint8_t DeniedOps(uint8_t share) {
  switch (share) {
    case kDenyAll: return kOpRead | kOpWrite;
    case kDenyWrite: return kOpWrite;
    case kDenyRead: return kOpRead;
    default: return 0;
  }
}

// What 3Dh, 3Ch, 5Ah, 5Bh and 6Ch do with an existing or absent file.
enum class IfExists : uint8_t { kFail, kOpen, kTruncate };
enum class IfAbsent : uint8_t { kFail, kCreate };

// Maps errno to a DOS error, with access denied for whatever has no closer match. Some callers
// look at ENOENT first, because for a create or mkdir it means a missing directory and not a
// missing file.
uint16_t HostError(int e) {
  switch (e) {
    case ENOENT: return doserr::kFileNotFound;
    case ENOTDIR: return doserr::kPathNotFound;
    case EMFILE: case ENFILE: return doserr::kTooManyOpenFiles;
    case ENOSPC: return doserr::kDiskFull;
    default: return doserr::kAccessDenied;
  }
}

}  // namespace

// One system file table entry. Handles made by duplication or inheritance hold the same index, so
// they share position, raw mode, access and stamp; refs counts those handles, and 0 marks the
// entry free.
struct OpenFile {
  int refs = 0;
  bool isDevice = false;
  Device device;
  bool raw = false;
  // Owned by the entry and closed in Release when the last reference goes. Devices leave it at -1.
  int fd = -1;
  std::string hostPath;
  // Device and inode identify the file for sharing and lock checks, so two DOS paths that reach
  // one host file are seen as the same file.
  dev_t hostDev = 0;
  ino_t hostIno = 0;
  uint8_t access = 0;
  uint8_t share = 0;
  bool noInherit = false;
  bool readOnlyAttr = false;
  uint8_t drive = 0;
  // Kept here and passed to pread and pwrite, so the host descriptor's own offset plays no part.
  // Being 32 bits wide, it can lie past kMaxFileSize after a seek.
  uint32_t pos = 0;
  bool written = false;
  // Set once a program gives the file a time through 57h. Release then applies stamp again, since
  // writes made after that call would have moved the host's modification time.
  bool stampSet = false;
  DosStamp stamp;
  // The process that opened the file, which ShareAllows compares for compatibility mode.
  // Inheriting the handle does not change it.
  uint16_t ownerPsp = 0;
};

// A locked range [start, start+len). The sums are done in 64 bits, so a range near the top of the
// 32-bit offsets does not wrap. The owner is the table entry, so duplicated and inherited handles
// count as the owner too.
struct RegionLock {
  dev_t dev;
  ino_t ino;
  uint64_t start;
  uint64_t len;
  uint8_t sft;
};

// State and services behind DosFiles. Dispatch picks a function by AH; functions that take a
// handle go through FileOf, which turns the handle into a table index by way of the current
// process's table and then into an OpenFile. Open fills an entry and a handle, CloseHandle and
// process end give them back through Release, and functions that take a path start with
// fs.Resolve.
struct DosFiles::Impl {
  Impl(Machine& machine, Dos& d)
      : m(machine), dos(d), fs(machine.Config()), devio(machine, d), search(machine, fs) {
    // Opens a standard device in a fixed slot. The slot numbers must agree with kStandardHandles,
    // which refers to these entries by index.
    auto device = [&](uint8_t idx, const char* name, int refs) {
      OpenFile& f = sft[idx];
      f.refs = refs;
      f.isDevice = true;
      f.device = *DeviceFromName(name);
      f.access = kAccessBoth;
    };
    // DOS's own reference plus the handles of the table used before any process.
    device(kSftAux, "AUX", 2);
    // One reference for DOS and three for handles 0 to 2, hence 4; AUX and PRN have one handle
    // each, hence 2. DOS's own reference keeps the slot from becoming free when programs close
    // their standard handles.
    device(kSftCon, "CON", 4);
    device(kSftPrn, "PRN", 2);
    bootTable.fill(kFreeHandle);
    std::copy(kStandardHandles.begin(), kStandardHandles.end(), bootTable.begin());
  }

  Machine& m;
  Dos& dos;
  // Must stay declared before search, which is constructed with it; members are initialised in
  // declaration order.
  HostFs fs;
  DeviceIo devio;
  DirSearch search;
  std::array<OpenFile, kSftEntries> sft{};
  std::vector<RegionLock> locks;
  std::array<uint8_t, kDefaultHandles> bootTable{};  // handles before any process runs
  FarPtr dta{0x0050, 0x0080};
  uint32_t tempSerial = 0;

  Memory& Mem() { return m.Mem(); }
  std::string ReadPath(uint16_t seg, uint16_t off) { return Mem().ReadString(FarPtr(seg, off), 255); }

  // --- the current process's handle table ----------------------------------------
  uint16_t Psp() const { return dos.CurrentPsp(); }
  // Read from the PSP on each call, since SetHandleCount can change it. PSP 0 means no process is
  // current, and then the fixed boot table applies.
  uint16_t HandleCount() {
    uint16_t psp = Psp();
    return psp ? Mem().Read16(FarPtr(psp, kPspHandleCount)) : kDefaultHandles;
  }
  // Does no range check: h must be below HandleCount(), or the read goes past the table. The table
  // is reached through the far pointer in the PSP because SetHandleCount may have moved it out of
  // the PSP.
  uint8_t Entry(uint16_t h) {
    uint16_t psp = Psp();
    if (!psp) return bootTable[h];
    return Mem().Read8(Mem().ReadFar(FarPtr(psp, kPspHandlePtr)) + h);
  }
  void SetEntry(uint16_t h, uint8_t v) {
    uint16_t psp = Psp();
    if (!psp) {
      bootTable[h] = v;
      return;
    }
    Mem().Write8(Mem().ReadFar(FarPtr(psp, kPspHandlePtr)) + h, v);
  }
  // Gives null for a handle outside the table, for a free one (0xFF lies above kSftEntries) and
  // for an entry with no references. When index is given it is written just on success, so callers
  // must test the result before using it.
  OpenFile* FileOf(uint16_t h, uint8_t* index = nullptr) {
    if (h >= HandleCount()) return nullptr;
    uint8_t e = Entry(h);
    if (e >= kSftEntries || sft[e].refs <= 0) return nullptr;
    if (index) *index = e;
    return &sft[e];
  }
  // Returns the lowest free handle, which programs count on for redirection: after closing handle
  // 1, the next open or duplicate lands on 1. Gives -1 when the table is full.
  int FreeHandle() {
    uint16_t n = HandleCount();
    for (uint16_t h = 0; h < n; ++h)
      if (Entry(h) == kFreeHandle) return h;
    return -1;
  }
  // Marks nothing as taken; the slot is claimed when Open stores an entry with refs set to 1.
  int FreeSft() {
    for (size_t i = 0; i < kSftEntries; ++i)
      if (sft[i].refs == 0) return int(i);
    return -1;
  }

  // --- sharing and locks -------------------------------------------------------------
  bool ShareAllows(dev_t dev, ino_t ino, uint8_t access, uint8_t share, bool roAttr) {
    // A compatibility-mode read of a read-only file acts as deny-write.
    auto effective = [&](uint8_t sh, uint8_t acc) {
      return (sh == kShareCompat && acc == kAccessRead && roAttr) ? kDenyWrite : sh;
    };
    uint8_t ns = effective(share, access);
    for (const OpenFile& e : sft) {
      if (e.refs <= 0 || e.isDevice || e.hostDev != dev || e.hostIno != ino) continue;
      uint8_t es = effective(e.share, e.access);
      // If either side is in compatibility mode the deny bits are not consulted: both must be in
      // it and the earlier open must belong to the current process.
      if (es == kShareCompat || ns == kShareCompat) {
        // Compatibility mode only meets itself, within one process.
        if (!(es == kShareCompat && ns == kShareCompat && e.ownerPsp == Psp())) return false;
        continue;
      }
      if (DeniedOps(es) & AccessOps(access)) return false;
      // The reverse test: an existing writer makes a new deny-write open fail even if the earlier
      // open denied nothing.
      if (DeniedOps(ns) & AccessOps(e.access)) return false;
    }
    return true;
  }
  // Compares device and inode instead of names, so a file opened through another path counts as
  // open. A path that stat cannot reach counts as not open.
  bool IsOpen(const std::string& hostPath) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) return false;
    for (const OpenFile& e : sft)
      if (e.refs > 0 && !e.isDevice && e.hostDev == st.st_dev && e.hostIno == st.st_ino) return true;
    return false;
  }
  // True when another open file holds a lock over part of [start, start+len).
  bool LockedByOther(uint8_t idx, uint64_t start, uint64_t len) {
    if (len == 0) return false;
    const OpenFile& f = sft[idx];
    for (const RegionLock& l : locks) {
      if (l.sft == idx || l.dev != f.hostDev || l.ino != f.hostIno || l.len == 0) continue;
      if (start < l.start + l.len && l.start < start + len) return true;
    }
    return false;
  }

  // --- opening and closing ---------------------------------------------------------------
  uint16_t Open(const std::string& path, uint8_t mode, IfExists ifExists, IfAbsent ifAbsent,
                uint8_t attr, uint16_t& handle, uint16_t& action) {
    uint8_t access = mode & 0x07;
    uint8_t share = (mode >> 4) & 0x07;
    // Mode 0x42 splits into access 2 and share 4; bit 3 must be clear, and access above 2 or share
    // above 4 is refused. Bit 7 is taken below as noInherit.
    if (access > kAccessBoth || (mode & 0x08) || share > kDenyNone) return doserr::kInvalidAccess;
    int h = FreeHandle();
    int idx = FreeSft();
    // Checked before the host is touched, so running out of handles or entries cannot leave a file
    // newly created or emptied.
    if (h < 0 || idx < 0) return doserr::kTooManyOpenFiles;
    Resolved res = fs.Resolve(path);
    if (res.error) return res.error;
    OpenFile f;
    f.access = access;
    f.share = share;
    f.noInherit = (mode & 0x80) != 0;
    f.ownerPsp = Psp();
    f.drive = uint8_t(res.drive);
    if (res.isDevice) {
      f.isDevice = true;
      f.device = *DeviceFromName(res.deviceName);
      action = 1;
    } else {
      if (res.wild || res.name.empty())
        return ifAbsent == IfAbsent::kFail ? doserr::kFileNotFound : doserr::kPathNotFound;
      if (res.exists) {
        if (res.isDir) return doserr::kAccessDenied;
        if (ifExists == IfExists::kFail) return doserr::kFileExists;
        bool truncate = ifExists == IfExists::kTruncate;
        struct stat st;
        if (stat(res.hostPath.c_str(), &st) != 0) return HostError(errno);
        bool readOnly = !(st.st_mode & S_IWUSR);
        if (readOnly && (access != kAccessRead || truncate)) return doserr::kAccessDenied;
        // Has to come before the host open and ftruncate, so that a refused open leaves the
        // contents alone.
        if (!ShareAllows(st.st_dev, st.st_ino, access, share, readOnly)) return doserr::kSharingViolation;
        // Truncating needs a writable descriptor even if the DOS handle is to be read-only; Read
        // and Write enforce the DOS access themselves.
        int flags = (access == kAccessRead && !truncate) ? O_RDONLY : O_RDWR;
        int fd = ::open(res.hostPath.c_str(), flags | O_CLOEXEC);
        // A file the host lets us write but not read can still serve a write-only handle.
        if (fd < 0 && flags == O_RDWR && access == kAccessWrite) fd = ::open(res.hostPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return HostError(errno);
        if (truncate && ftruncate(fd, 0) != 0) {
          ::close(fd);
          return doserr::kAccessDenied;
        }
        f.fd = fd;
        f.readOnlyAttr = readOnly;
        action = truncate ? 3 : 1;
        if (truncate) fs.Touch();
      } else {
        if (ifAbsent == IfAbsent::kFail) return doserr::kFileNotFound;
        if (attr & (dosattr::kVolume | dosattr::kDirectory)) return doserr::kAccessDenied;
        // O_EXCL makes the create fail if something has taken the name since Resolve looked, and
        // O_NOFOLLOW refuses a symbolic link there, so an existing file is not opened by mistake.
        int fd = ::open(res.hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return errno == ENOENT ? doserr::kPathNotFound : HostError(errno);
        f.fd = fd;
        action = 2;
        fs.Touch();
        fs.ForgetAttributes(res.hostPath);
        // The descriptor is already open for reading and writing, so the creator can go on filling
        // a file it has just made read-only.
        if (attr & (dosattr::kReadOnly | dosattr::kHidden | dosattr::kSystem))
          fs.SetAttributes(res.hostPath, uint8_t(attr | dosattr::kArchive));
      }
      struct stat st;
      // Identity is taken from the open descriptor, which also covers a file that was created a
      // moment ago and had no inode before.
      if (fstat(f.fd, &st) != 0) {
        ::close(f.fd);
        return doserr::kAccessDenied;
      }
      f.hostPath = res.hostPath;
      f.hostDev = st.st_dev;
      f.hostIno = st.st_ino;
    }
    f.refs = 1;
    // Copies the finished entry into its slot with refs at 1, the reference held by the handle set
    // on the next line.
    sft[size_t(idx)] = f;
    SetEntry(uint16_t(h), uint8_t(idx));
    handle = uint16_t(h);
    return 0;
  }

  // Sets the modification time through the descriptor, so it must run before close. UTIME_OMIT
  // leaves the access time unchanged.
  void ApplyStamp(OpenFile& f, DosStamp s) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(UnixFromStamp(s));
    times[1].tv_nsec = 0;
    futimens(f.fd, times);
  }

  // The DOS clock's date and time, for files written while the machine's clock
  // is not the host's.
  std::optional<DosStamp> DosNow() {
    Regs d;
    d.SetAH(0x2A);
    m.Int(0x21, d);
    Regs t;
    t.SetAH(0x2C);
    m.Int(0x21, t);
    uint16_t year = d.CX();
    if (year < 1980 || year > 2107 || d.DH() < 1 || d.DH() > 12 || d.DL() < 1 || d.DL() > 31 ||
        t.CH() > 23 || t.CL() > 59 || t.DH() > 59)
      return std::nullopt;
    return DosStamp{uint16_t(t.CH() << 11 | t.CL() << 5 | t.DH() / 2),
                    uint16_t((year - 1980) << 9 | d.DH() << 5 | d.DL())};
  }

  // Drops one reference and, at the last, closes the file. The stamp goes on first because it
  // needs the descriptor; a time set by the program wins over the machine's clock. The archive
  // mark is made just for files written.
  void Release(uint8_t idx) {
    OpenFile& f = sft[idx];
    if (--f.refs > 0) return;
    if (!f.isDevice) {
      if (f.stampSet) {
        ApplyStamp(f, f.stamp);
      } else if (f.written && (m.Config().virtualTime || m.Config().clockStart)) {
        if (std::optional<DosStamp> now = DosNow()) ApplyStamp(f, *now);
      }
      ::close(f.fd);
      if (f.written) {
        fs.MarkArchive(f.hostPath);
        fs.Touch();
      }
      // Locks are known by table index, so they must go before the slot is reused, or they would
      // pass to the next file opened there. While a duplicate remains open they stay in force.
      std::erase_if(locks, [&](const RegionLock& l) { return l.sft == idx; });
    }
    // Resets the slot, including fd to -1 and refs to 0, which makes it available to FreeSft.
    f = OpenFile{};
  }

  // The entry is marked free before the reference is dropped, so a second close of the same handle
  // fails in FileOf instead of releasing the file twice.
  uint16_t CloseHandle(uint16_t h) {
    uint8_t idx;
    if (!FileOf(h, &idx)) return doserr::kInvalidHandle;
    SetEntry(h, kFreeHandle);
    Release(idx);
    return 0;
  }

  // --- transfers -----------------------------------------------------------------------------
  void Read(Regs& r) {
    uint8_t idx;
    OpenFile* f = FileOf(r.BX(), &idx);
    if (!f) return r.Fail(doserr::kInvalidHandle);
    if (f->access == kAccessWrite) return r.Fail(doserr::kAccessDenied);
    uint16_t n = r.CX();
    FarPtr dst(r.ds, r.DX());
    if (f->isDevice) {
      uint16_t got = 0;
      uint16_t err = devio.Read(f->device, f->raw, dst, n, got);
      if (err) return r.Fail(err);
      r.SetAX(got);
      return r.Succeed();
    }
    if (LockedByOther(idx, f->pos, n)) return r.Fail(doserr::kLockViolation);
    std::vector<uint8_t> buf(n);
    ssize_t got = n ? pread(f->fd, buf.data(), n, off_t(f->pos)) : 0;
    if (got < 0) return r.Fail(doserr::kAccessDenied);
    Mem().WriteBlock(dst, buf.data(), size_t(got));
    f->pos += uint32_t(got);
    r.SetAX(uint16_t(got));
    r.Succeed();
  }

  // Function 40h. AX may come back smaller than CX while the call still succeeds; programs detect
  // a full disk by comparing the two.
  void Write(Regs& r) {
    uint8_t idx;
    OpenFile* f = FileOf(r.BX(), &idx);
    if (!f) return r.Fail(doserr::kInvalidHandle);
    if (f->access == kAccessRead) return r.Fail(doserr::kAccessDenied);
    uint16_t n = r.CX();
    FarPtr src(r.ds, r.DX());
    if (f->isDevice) {
      uint16_t put = 0;
      uint16_t err = devio.Write(f->device, f->raw, src, n, put);
      if (err) return r.Fail(err);
      r.SetAX(put);
      return r.Succeed();
    }
    f->written = true;
    fs.Touch();
    // With the position at 100, a 300-byte file is cut to 100 bytes and a 50-byte file grows to
    // 100. The lock test asks for one byte because LockedByOther finds no overlap for length 0.
    if (n == 0) {
      // A write of nothing sets the file's end at the position.
      if (LockedByOther(idx, f->pos, 1)) return r.Fail(doserr::kLockViolation);
      if (f->pos > kMaxFileSize || ftruncate(f->fd, off_t(f->pos)) != 0) return r.Fail(doserr::kAccessDenied);
      r.SetAX(0);
      return r.Succeed();
    }
    if (LockedByOther(idx, f->pos, n)) return r.Fail(doserr::kLockViolation);
    // Keeps the file within kMaxFileSize: at position 0x7FFFFFF0 there is room for 15 bytes, so a
    // request for 100 writes 15 and returns AX = 15. At or past the limit nothing is written and
    // AX is 0.
    uint32_t room = f->pos >= kMaxFileSize ? 0 : kMaxFileSize - f->pos;
    uint16_t count = uint16_t(std::min<uint32_t>(n, room));
    std::vector<uint8_t> buf(count);
    Mem().ReadBlock(src, buf.data(), count);
    ssize_t put = count ? pwrite(f->fd, buf.data(), count, off_t(f->pos)) : 0;
    if (put < 0) {
      // A full disk is a short write, not an error.
      if (errno != ENOSPC) return r.Fail(doserr::kAccessDenied);
      put = 0;
    }
    f->pos += uint32_t(put);
    r.SetAX(uint16_t(put));
    r.Succeed();
  }

  // Function 42h, with the new position returned in DX:AX. It does not touch the file, so a
  // position past the end changes its size only when something is written there. Devices have no
  // position and report 0.
  void Seek(Regs& r) {
    OpenFile* f = FileOf(r.BX());
    if (!f) return r.Fail(doserr::kInvalidHandle);
    if (r.AL() > 2) return r.Fail(doserr::kInvalidFunction);
    uint32_t raw = uint32_t(r.CX()) << 16 | r.DX();
    if (f->isDevice) {
      r.SetAX(0);
      r.SetDX(0);
      return r.Succeed();
    }
    int64_t base = 0;
    if (r.AL() == 1) {
      base = f->pos;
    } else if (r.AL() == 2) {
      struct stat st;
      if (fstat(f->fd, &st) != 0) return r.Fail(doserr::kInvalidHandle);
      base = int64_t(st.st_size);
    }
    // From the start the offset is unsigned; from the position or the end it is signed. CX:DX =
    // FFFF:FFF6 with AL = 2 means -10, so a 100-byte file gives 90.
    int64_t off = r.AL() == 0 ? int64_t(raw) : int64_t(int32_t(raw));
    // DOS keeps positions in 32 bits: a position before the start wraps.
    f->pos = uint32_t(uint64_t(base + off));
    r.SetAX(Lo16(f->pos));
    r.SetDX(uint16_t(f->pos >> 16));
    r.Succeed();
  }
  static uint16_t Lo16(uint32_t v) { return uint16_t(v); }

  // --- IOCTL ------------------------------------------------------------------------------------
  void Ioctl(Regs& r) {
    switch (r.AL()) {
      case 0x00: {
        OpenFile* f = FileOf(r.BX());
        if (!f) return r.Fail(doserr::kInvalidHandle);
        // For a file the low six bits hold the drive and bit 6 stays set until the first write:
        // drive index 2 gives 0x42 before and 0x02 after. For a device bit 5 reports raw mode, the
        // same bit that subfunction 01h sets.
        uint16_t info = f->isDevice ? uint16_t(f->device.info | (f->raw ? 0x20 : 0))
                                    : uint16_t((f->drive & 0x3F) | (f->written ? 0 : 0x40));
        r.SetDX(info);
        r.SetAX(info);
        return r.Succeed();
      }
      case 0x01: {
        OpenFile* f = FileOf(r.BX());
        if (!f) return r.Fail(doserr::kInvalidHandle);
        if (!f->isDevice) return r.Fail(doserr::kInvalidFunction);
        // The device word must fit in DL. Of its bits just raw mode (0x20) is taken over; the
        // others are ignored.
        if (r.DH() != 0) return r.Fail(doserr::kInvalidData);
        f->raw = (r.DL() & 0x20) != 0;
        return r.Succeed();
      }
      case 0x06:
      case 0x07: {
        OpenFile* f = FileOf(r.BX());
        if (!f) return r.Fail(doserr::kInvalidHandle);
        bool ready;
        if (f->isDevice) {
          ready = r.AL() == 0x06 ? devio.InputReady(f->device) : devio.OutputReady(f->device);
        } else if (r.AL() == 0x06) {
          struct stat st;
          // A file has input ready while the position lies before its end, so this doubles as an
          // end-of-file test.
          ready = fstat(f->fd, &st) == 0 && int64_t(f->pos) < int64_t(st.st_size);
        } else {
          ready = true;
        }
        r.SetAL(ready ? 0xFF : 0x00);
        return r.Succeed();
      }
      case 0x08:
      case 0x09: {
        // BL counts drives from 1 with 0 for the current one, while fs counts from 0: BL = 3
        // becomes index 2. DiskFree and CurrentDir convert DL the same way.
        int drive = r.BL() == 0 ? fs.CurrentDrive() : r.BL() - 1;
        if (!fs.DriveValid(drive)) return r.Fail(doserr::kInvalidDrive);
        if (r.AL() == 0x08) {
          r.SetAX(1);  // fixed disk
        } else {
          r.SetDX(0);  // local
        }
        return r.Succeed();
      }
      case 0x0A: {
        if (!FileOf(r.BX())) return r.Fail(doserr::kInvalidHandle);
        r.SetDX(0);
        return r.Succeed();
      }
      default:
        return r.Fail(doserr::kInvalidFunction);
    }
  }

  // --- files and directories by name -----------------------------------------------------------
  void Delete(Regs& r) {
    Resolved res = fs.Resolve(ReadPath(r.ds, r.DX()));
    if (res.error) return r.Fail(res.error);
    if (res.wild) return r.Fail(doserr::kFileNotFound);
    if (res.isDevice || res.name.empty()) return r.Fail(doserr::kAccessDenied);
    if (!res.exists) return r.Fail(doserr::kFileNotFound);
    if (res.isDir || (fs.Attributes(res.hostPath) & dosattr::kReadOnly) || IsOpen(res.hostPath))
      return r.Fail(doserr::kAccessDenied);
    if (::unlink(res.hostPath.c_str()) != 0) return r.Fail(HostError(errno));
    fs.ForgetAttributes(res.hostPath);
    fs.Touch();
    r.Succeed();
  }

  // Both paths are resolved before any check, and errors in the source are reported ahead of those
  // in the target. An open file or an existing target is refused, since the host's rename would
  // silently replace the target.
  void Rename(Regs& r) {
    Resolved from = fs.Resolve(ReadPath(r.ds, r.DX()));
    Resolved to = fs.Resolve(ReadPath(r.es, r.DI()));
    if (from.error) return r.Fail(from.error);
    if (from.wild) return r.Fail(doserr::kFileNotFound);
    if (to.error) return r.Fail(to.error == doserr::kFileNotFound ? doserr::kPathNotFound : to.error);
    if (to.wild) return r.Fail(doserr::kPathNotFound);
    if (from.isDevice || to.isDevice || from.name.empty() || to.name.empty())
      return r.Fail(doserr::kAccessDenied);
    if (!from.exists) return r.Fail(doserr::kFileNotFound);
    if (from.drive != to.drive) return r.Fail(doserr::kNotSameDevice);
    // A new name that resolves to the very same host file is let through, and then the target is
    // that file's own host path.
    if (to.exists && to.hostPath != from.hostPath) return r.Fail(doserr::kAccessDenied);
    // A directory keeps its parent; files may move between directories.
    if (from.isDir && (from.dirs != to.dirs || IsCurrentOrAbove(from))) return r.Fail(doserr::kAccessDenied);
    if (!from.isDir && IsOpen(from.hostPath)) return r.Fail(doserr::kAccessDenied);
    std::string target = to.exists ? to.hostPath : to.hostDir + "/" + DosToHostName(to.name);
    if (::rename(from.hostPath.c_str(), target.c_str()) != 0) return r.Fail(HostError(errno));
    fs.MoveAttributes(from.hostPath, target);
    fs.Touch();
    r.Succeed();
  }

  // True when a drive's current directory lies in or below the directory.
  bool IsCurrentOrAbove(const Resolved& dir) {
    std::vector<std::string> full = dir.dirs;
    full.push_back(dir.name);
    std::string cwd = fs.CurrentDir(dir.drive);
    std::vector<std::string> parts;
    size_t i = 0;
    while (!cwd.empty() && i <= cwd.size()) {
      size_t j = cwd.find('\\', i);
      if (j == std::string::npos) j = cwd.size();
      parts.push_back(cwd.substr(i, j - i));
      i = j + 1;
    }
    return parts.size() >= full.size() && std::equal(full.begin(), full.end(), parts.begin());
  }

  void MakeDir(Regs& r) {
    Resolved res = fs.Resolve(ReadPath(r.ds, r.DX()));
    if (res.error) return r.Fail(doserr::kPathNotFound);
    if (res.wild || res.name.empty()) return r.Fail(doserr::kPathNotFound);
    if (res.isDevice || res.exists) return r.Fail(doserr::kAccessDenied);
    if (::mkdir(res.hostPath.c_str(), 0777) != 0)
      return r.Fail(errno == ENOENT ? doserr::kPathNotFound : doserr::kAccessDenied);
    fs.Touch();
    r.Succeed();
  }

  // The root gives access denied, and a directory that is current has an error of its own. A
  // directory that is not empty is left to rmdir, whose failure is reported as access denied.
  void RemoveDir(Regs& r) {
    Resolved res = fs.Resolve(ReadPath(r.ds, r.DX()));
    if (res.error || res.wild || res.isDevice) return r.Fail(doserr::kPathNotFound);
    if (!res.exists || !res.isDir) return r.Fail(doserr::kPathNotFound);
    if (res.name.empty()) return r.Fail(doserr::kAccessDenied);
    std::vector<std::string> full = res.dirs;
    full.push_back(res.name);
    if (fs.IsCurrentDir(res.drive, full)) return r.Fail(doserr::kCurrentDirectory);
    if (::rmdir(res.hostPath.c_str()) != 0) return r.Fail(doserr::kAccessDenied);
    fs.ForgetAttributes(res.hostPath);
    fs.Touch();
    r.Succeed();
  }

  // Function 43h: AL = 0 reads the attributes into CX and AX, AL = 1 sets them from CL. The root
  // can be read but not changed.
  void Attributes(Regs& r) {
    Resolved res = fs.Resolve(ReadPath(r.ds, r.DX()));
    if (res.error) return r.Fail(res.error);
    if (r.AL() > 1) return r.Fail(doserr::kInvalidFunction);
    if (res.wild || res.isDevice) return r.Fail(doserr::kFileNotFound);
    if (!res.exists) return r.Fail(doserr::kFileNotFound);
    if (r.AL() == 0) {
      r.SetCX(fs.Attributes(res.hostPath));
      r.SetAX(r.CX());
      return r.Succeed();
    }
    if (res.name.empty()) return r.Fail(doserr::kAccessDenied);
    uint8_t attr = r.CL();
    // The directory bit is removed and put back below, so a program may pass it or leave it out
    // for a directory. Read-only is refused on directories.
    if (res.isDir) attr &= uint8_t(~dosattr::kDirectory);
    if (res.isDir && (attr & dosattr::kReadOnly)) return r.Fail(doserr::kAccessDenied);
    uint16_t err = fs.SetAttributes(res.hostPath, res.isDir ? uint8_t(attr | dosattr::kDirectory) : attr);
    if (err) return r.Fail(err);
    r.Succeed();
  }

  // --- drives ---------------------------------------------------------------------------------
  void DiskFree(Regs& r) {
    int drive = r.DL() == 0 ? fs.CurrentDrive() : r.DL() - 1;
    struct statvfs vs;
    if (!fs.DriveValid(drive) || statvfs(fs.Root(drive).c_str(), &vs) != 0) {
      r.SetAX(0xFFFF);
      return;
    }
    uint64_t total = uint64_t(vs.f_blocks) * vs.f_frsize;
    uint64_t avail = uint64_t(vs.f_bavail) * vs.f_frsize;
    // 512-byte sectors; the smallest cluster (up to 64 sectors) that keeps
    // the cluster counts in 16 bits; beyond that the counts are capped.
    constexpr uint64_t kSector = 512;
    // Doubles until the total fits in 16 bits. A 1 GiB disk has 2097152 sectors; 32 per cluster
    // gives 65536, just too many, so 64 are used and DX is 32768. Larger disks stop at 64, and the
    // counts are cut to 0xFFFF, so at most just under 2 GiB is reported.
    uint64_t spc = 1;
    while (spc < 64 && total / (kSector * spc) > 0xFFFF) spc *= 2;
    uint64_t cluster = kSector * spc;
    r.SetAX(uint16_t(spc));
    r.SetBX(uint16_t(std::min<uint64_t>(avail / cluster, 0xFFFF)));
    r.SetCX(uint16_t(kSector));
    r.SetDX(uint16_t(std::min<uint64_t>(total / cluster, 0xFFFF)));
  }

  void CurrentDir(Regs& r) {
    int drive = r.DL() == 0 ? fs.CurrentDrive() : r.DL() - 1;
    if (!fs.DriveValid(drive)) return r.Fail(doserr::kInvalidDrive);
    // The cut at 63 characters leaves a place for the closing zero in the 64-byte buffer that
    // callers of 47h provide.
    Mem().WriteString(FarPtr(r.ds, r.SI()), fs.CurrentDir(drive).substr(0, 63));
    r.SetAX(0x0100);
    r.Succeed();
  }

  // --- handles ----------------------------------------------------------------------------------
  void Duplicate(Regs& r) {
    uint8_t idx;
    if (!FileOf(r.BX(), &idx)) return r.Fail(doserr::kInvalidHandle);
    int h = FreeHandle();
    if (h < 0) return r.Fail(doserr::kTooManyOpenFiles);
    ++sft[idx].refs;
    SetEntry(uint16_t(h), idx);
    r.SetAX(uint16_t(h));
    r.Succeed();
  }

  void ForceDuplicate(Regs& r) {
    uint8_t idx;
    if (!FileOf(r.BX(), &idx) || r.CX() >= HandleCount()) return r.Fail(doserr::kInvalidHandle);
    // Without this early return the handle would be closed below and its last reference could go
    // before the duplicate is made.
    if (r.BX() == r.CX()) return r.Succeed();
    // Even if CX already refers to the same entry as BX, BX still holds a reference, so closing CX
    // cannot free the entry that is about to be shared.
    if (FileOf(r.CX())) CloseHandle(r.CX());
    ++sft[idx].refs;
    SetEntry(r.CX(), idx);
    r.Succeed();
  }

  // Function 67h. Up to 20 handles live in the PSP; more need a memory block of their own. Asking
  // for fewer than the highest open handle plus one fails, so no open handle is lost when the
  // table shrinks.
  void SetHandleCount(Regs& r) {
    uint16_t psp = Psp();
    if (!psp) return r.Fail(doserr::kInvalidFunction);
    uint16_t want = r.BX();
    uint16_t count = HandleCount();
    FarPtr table = Mem().ReadFar(FarPtr(psp, kPspHandlePtr));
    FarPtr own(psp, kPspHandles);
    uint16_t used = 0;
    for (uint16_t h = 0; h < count; ++h)
      if (Entry(h) != kFreeHandle) used = uint16_t(h + 1);
    if (want < used) return r.Fail(doserr::kTooManyOpenFiles);
    // The old entries are copied out first because the destination may be the table in use, which
    // the Fill below would wipe.
    std::vector<uint8_t> entries(count);
    Mem().ReadBlock(table, entries.data(), count);
    FarPtr to = own;
    uint16_t newCount = kDefaultHandles;
    if (want > kDefaultHandles) {
      Regs a;
      a.SetAH(0x48);
      // One byte per handle, rounded up to whole paragraphs: 50 handles need 4 paragraphs, or 64
      // bytes.
      a.SetBX(uint16_t((uint32_t(want) + 15) / 16));
      // Carry starts out set, so a call that leaves the flag untouched counts as a failure.
      a.SetCarry(true);
      m.Int(0x21, a);
      if (a.Carry()) return r.Fail(doserr::kNoMemory);
      to = FarPtr(a.AX(), 0);
      newCount = want;
    }
    Mem().Fill(to, kFreeHandle, newCount);
    Mem().WriteBlock(to, entries.data(), std::min<size_t>(entries.size(), newCount));
    Mem().WriteFar(FarPtr(psp, kPspHandlePtr), to);
    Mem().Write16(FarPtr(psp, kPspHandleCount), newCount);
    // The old block is freed last, once the PSP no longer points to it. The table inside the PSP
    // is not a block and must not be freed.
    if (!(table == own)) {
      Regs f;
      f.SetAH(0x49);
      f.es = table.seg;
      m.Int(0x21, f);
    }
    r.Succeed();
  }

  // Function 57h. Reading gives the stamp set by a program if there is one, else the host's
  // modification time. Setting applies it at once and also remembers it for Release.
  void FileStamp(Regs& r) {
    OpenFile* f = FileOf(r.BX());
    if (!f) return r.Fail(doserr::kInvalidHandle);
    if (r.AL() == 0) {
      DosStamp s = f->stamp;
      if (!f->isDevice && !f->stampSet) {
        struct stat st;
        if (fstat(f->fd, &st) == 0) s = StampFromUnix(int64_t(st.st_mtime));
      }
      r.SetCX(s.time);
      r.SetDX(s.date);
      return r.Succeed();
    }
    if (r.AL() != 1) return r.Fail(doserr::kInvalidFunction);
    if (!f->isDevice) {
      f->stampSet = true;
      f->stamp = DosStamp{r.CX(), r.DX()};
      ApplyStamp(*f, f->stamp);
      fs.Touch();
    }
    r.Succeed();
  }

  // Function 5Ch. A new lock must not overlap any lock on the file, including one held through the
  // same handle; this is stricter than LockedByOther, which lets the owner read and write inside
  // its own range.
  void Lock(Regs& r) {
    uint8_t idx;
    OpenFile* f = FileOf(r.BX(), &idx);
    if (!f) return r.Fail(doserr::kInvalidHandle);
    if (r.AL() > 1) return r.Fail(doserr::kInvalidFunction);
    if (f->isDevice) return r.Fail(doserr::kInvalidFunction);
    uint64_t start = uint32_t(r.CX()) << 16 | r.DX();
    uint64_t len = uint32_t(r.SI()) << 16 | r.DI();
    if (r.AL() == 0) {
      for (const RegionLock& l : locks) {
        if (l.dev != f->hostDev || l.ino != f->hostIno) continue;
        if (start < l.start + l.len && l.start < start + len) return r.Fail(doserr::kLockViolation);
      }
      if (locks.size() >= kMaxLocks) return r.Fail(kSharingBufferExceeded);
      locks.push_back(RegionLock{f->hostDev, f->hostIno, start, len, idx});
      return r.Succeed();
    }
    // Unlocking needs the exact start and length of an existing lock under the same table entry.
    // Freeing part of a range, or two adjoining ranges at once, fails.
    auto it = std::find_if(locks.begin(), locks.end(), [&](const RegionLock& l) {
      return l.sft == idx && l.start == start && l.len == len;
    });
    if (it == locks.end()) return r.Fail(doserr::kLockViolation);
    locks.erase(it);
    r.Succeed();
  }

  // Function 5Ah. Builds an eight-digit hex name from the time and a serial number and writes the
  // full path back over the caller's directory string, which therefore needs room for the added
  // characters.
  void CreateTemp(Regs& r) {
    FarPtr at(r.ds, r.DX());
    std::string dir = Mem().ReadString(at, 255);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    for (int tries = 0; tries < 1000; ++tries) {
      // The serial number grows with each try, so attempts within the same second still get
      // different values.
      uint32_t v = uint32_t(std::time(nullptr)) * 2654435761u + (++tempSerial) * 40503u;
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string name;
      // Takes the digits from the top four bits down: 0x1A2B3C4D becomes "1A2B3C4D".
      for (int k = 0; k < 8; ++k) name += kHex[(v >> (28 - 4 * k)) & 15];
      uint16_t handle = 0, action = 0;
      uint16_t err = Open(dir + name, kAccessBoth, IfExists::kFail, IfAbsent::kCreate, r.CL(), handle, action);
      // A name already in use leads to another try; any other error ends the call. IfExists::kFail
      // makes sure an existing file is not reused.
      if (err == doserr::kFileExists) continue;
      if (err) return r.Fail(err);
      Mem().WriteString(at, dir + name);
      r.SetAX(handle);
      return r.Succeed();
    }
    r.Fail(doserr::kAccessDenied);
  }

  // Function 6Ch. The low half of DL says what to do with an existing file and the high half with
  // an absent one: 0x01 opens, 0x10 creates a new file, 0x12 creates or truncates. Zero in both
  // halves could not succeed and is refused. CX returns the action taken.
  void ExtendedOpen(Regs& r) {
    if (r.AL() != 0) return r.Fail(doserr::kInvalidFunction);
    uint8_t onExists = r.DL() & 0x0F;
    uint8_t onAbsent = r.DL() >> 4;
    if (onExists > 2 || onAbsent > 1 || (onExists == 0 && onAbsent == 0)) return r.Fail(doserr::kInvalidFunction);
    IfExists e = onExists == 0 ? IfExists::kFail : onExists == 1 ? IfExists::kOpen : IfExists::kTruncate;
    IfAbsent a = onAbsent ? IfAbsent::kCreate : IfAbsent::kFail;
    uint16_t handle = 0, action = 0;
    uint16_t err = Open(ReadPath(r.ds, r.SI()), r.BL(), e, a, r.CL(), handle, action);
    if (err) return r.Fail(err);
    r.SetAX(handle);
    r.SetCX(action);
    r.Succeed();
  }

  void OpenCall(Regs& r, uint8_t mode, IfExists e, IfAbsent a, uint8_t attr) {
    uint16_t handle = 0, action = 0;
    uint16_t err = Open(ReadPath(r.ds, r.DX()), mode, e, a, attr, handle, action);
    if (err) return r.Fail(err);
    r.SetAX(handle);
    r.Succeed();
  }

  // Returns false with the registers untouched when AH is not handled here, so the caller can tell
  // such a call from one that ran and failed; failures are reported in r with a return value of
  // true.
  bool Dispatch(Regs& r) {
    switch (r.AH()) {
      case 0x0E:
        fs.SetCurrentDrive(r.DL());
        r.SetAL(uint8_t(fs.LogicalDrives()));
        return true;
      case 0x19:
        r.SetAL(uint8_t(fs.CurrentDrive()));
        return true;
      case 0x1A:
        dta = FarPtr(r.ds, r.DX());
        return true;
      case 0x2F:
        r.es = dta.seg;
        r.SetBX(dta.off);
        return true;
      case 0x36: DiskFree(r); return true;
      case 0x39: MakeDir(r); return true;
      case 0x3A: RemoveDir(r); return true;
      case 0x3B: {
        uint16_t err = fs.ChangeDir(ReadPath(r.ds, r.DX()));
        if (err) {
          r.Fail(err);
        } else {
          r.Succeed();
        }
        return true;
      }
      case 0x3C:
        OpenCall(r, kAccessBoth, IfExists::kTruncate, IfAbsent::kCreate, r.CL());
        return true;
      case 0x3D:
        OpenCall(r, r.AL(), IfExists::kOpen, IfAbsent::kFail, 0);
        return true;
      case 0x3E: {
        uint16_t err = CloseHandle(r.BX());
        if (err) {
          r.Fail(err);
        } else {
          r.Succeed();
        }
        return true;
      }
      case 0x3F: Read(r); return true;
      case 0x40: Write(r); return true;
      case 0x41: Delete(r); return true;
      case 0x42: Seek(r); return true;
      case 0x43: Attributes(r); return true;
      case 0x44: Ioctl(r); return true;
      case 0x45: Duplicate(r); return true;
      case 0x46: ForceDuplicate(r); return true;
      case 0x47: CurrentDir(r); return true;
      case 0x4E: search.First(r, dta); return true;
      case 0x4F: search.Next(r, dta); return true;
      case 0x56: Rename(r); return true;
      case 0x57: FileStamp(r); return true;
      case 0x5A: CreateTemp(r); return true;
      case 0x5B:
        OpenCall(r, kAccessBoth, IfExists::kFail, IfAbsent::kCreate, r.CL());
        return true;
      case 0x5C: Lock(r); return true;
      case 0x67: SetHandleCount(r); return true;
      // Write hands its data straight to pwrite, so no bytes are held back here and checking the
      // handle is all that is left to do.
      case 0x68:
        if (FileOf(r.BX())) {
          r.Succeed();
        } else {
          r.Fail(doserr::kInvalidHandle);
        }
        return true;
      case 0x6C: ExtendedOpen(r); return true;
      default:
        return false;
    }
  }
};

DosFiles::DosFiles(Machine& m, Dos& dos) : impl_(std::make_unique<Impl>(m, dos)) {}
DosFiles::~DosFiles() = default;

bool DosFiles::Int21(Regs& r) { return impl_->Dispatch(r); }

// Gives a new process its handle table in the PSP. Without a parent it gets the five standard
// handles; otherwise it takes over the parent's first 20 under the same numbers. Each entry copied
// adds a reference, which CloseProcessHandles later gives back.
void DosFiles::InitProcessHandles(uint16_t psp, uint16_t parentPsp) {
  Impl& d = *impl_;
  Memory& mem = d.Mem();
  FarPtr own(psp, kPspHandles);
  mem.Fill(own, kFreeHandle, kDefaultHandles);
  mem.Write16(FarPtr(psp, kPspHandleCount), kDefaultHandles);
  mem.WriteFar(FarPtr(psp, kPspHandlePtr), own);
  if (parentPsp == 0) {
    for (size_t h = 0; h < kStandardHandles.size(); ++h) {
      mem.Write8(own + uint32_t(h), kStandardHandles[h]);
      ++d.sft[kStandardHandles[h]].refs;
    }
  } else {
    FarPtr table = mem.ReadFar(FarPtr(parentPsp, kPspHandlePtr));
    uint16_t count = std::min<uint16_t>(mem.Read16(FarPtr(parentPsp, kPspHandleCount)), kDefaultHandles);
    for (uint16_t h = 0; h < count; ++h) {
      uint8_t e = mem.Read8(table + h);
      // Skipped entries stay free in the child, so a file opened with the no-inherit bit leaves a
      // gap and does not shift later handles.
      if (e >= kSftEntries || d.sft[e].refs <= 0 || d.sft[e].noInherit) continue;
      mem.Write8(own + h, e);
      ++d.sft[e].refs;
    }
  }
  d.dta = FarPtr(psp, 0x80);
}

// Must run while the PSP and any separate handle table are still intact, since both are read from
// memory. Files shared with the parent lose one reference and stay open there.
void DosFiles::CloseProcessHandles(uint16_t psp) {
  Impl& d = *impl_;
  Memory& mem = d.Mem();
  FarPtr table = mem.ReadFar(FarPtr(psp, kPspHandlePtr));
  uint16_t count = mem.Read16(FarPtr(psp, kPspHandleCount));
  for (uint16_t h = 0; h < count; ++h) {
    uint8_t e = mem.Read8(table + h);
    if (e == kFreeHandle) continue;
    mem.Write8(table + h, kFreeHandle);
    // The entry comes from program memory, so its range and reference count are checked before
    // Release uses it as an index.
    if (e < kSftEntries && d.sft[e].refs > 0) d.Release(e);
  }
  uint16_t parent = mem.Read16(FarPtr(psp, kPspParent));
  if (parent && parent != psp) d.dta = FarPtr(parent, 0x80);
}

FarPtr DosFiles::Dta() const { return impl_->dta; }
void DosFiles::SetDta(FarPtr dta) { impl_->dta = dta; }

// Gives no path for devices, wildcards or names that fail to resolve. A file that does not exist
// yet still gets a path in its host directory, so a result does not mean the file is there.
std::optional<std::string> DosFiles::HostPath(const std::string& dosPath) {
  Resolved res = impl_->fs.Resolve(dosPath);
  if (res.error || res.isDevice || res.wild) return std::nullopt;
  if (res.exists) return res.hostPath;
  return res.hostDir + "/" + res.given;
}

}  // namespace pc
