// DOS start-up on the machine, the int 21h dispatcher and the small services:
// vectors, version, break state, memory functions, the list of lists, extended
// errors, and the companions int 20h, 22h-24h, 28h, 29h, 1Bh and 2Fh.
#include "pc/dos/dos.h"

#include "pc/machine.h"

namespace pc {

namespace {

// Layout of DOS's own data segment.
constexpr uint16_t kCritErrOff = 0x0010;
constexpr uint16_t kInDosOff = 0x0011;
constexpr uint16_t kVerifyOff = 0x0012;
// Programs find the critical-error flag in the byte before InDOS.
static_assert(kCritErrOff + 1 == kInDosOff);
constexpr uint16_t kDbcsOff = 0x0020;     // empty lead-byte table
constexpr uint16_t kDataBytes = 0x0900;   // 0070:0000 up to the first MCB at 0100h
// Fields of the list of lists, relative to kListOfListsOff.
constexpr uint16_t kLolLastDrive = 0x21;
constexpr uint16_t kLolNulDevice = 0x22;
constexpr uint16_t kLolFirstUmb = 0x66;

// The version DOS reports: 6.22.
constexpr uint8_t kVersionMajor = 6;
constexpr uint8_t kVersionMinor = 22;
constexpr uint8_t kOemNumber = 0xFF;

// What 59h reports for an error number: class, suggested action, locus.
struct ErrorClass {
  uint16_t error;
  uint8_t cls;
  uint8_t action;
  uint8_t locus;
};
constexpr ErrorClass kErrorClasses[] = {
    {0x01, 0x07, 0x04, 0x01},  // invalid function: application error, abort
    {0x02, 0x08, 0x03, 0x02},  // file not found: not found, ask the user, block device
    {0x03, 0x08, 0x03, 0x02},  // path not found
    {0x04, 0x01, 0x04, 0x01},  // too many open files: out of resource
    {0x05, 0x03, 0x03, 0x02},  // access denied: authorisation
    {0x06, 0x07, 0x04, 0x01},  // invalid handle
    {0x07, 0x05, 0x05, 0x05},  // arena trashed: internal, immediate abort, memory
    {0x08, 0x01, 0x04, 0x05},  // insufficient memory: out of resource, memory
    {0x09, 0x07, 0x04, 0x05},  // invalid memory block: application error, memory
    {0x0A, 0x09, 0x03, 0x01},  // invalid environment: bad format
    {0x0B, 0x09, 0x03, 0x01},  // invalid format
    {0x0C, 0x07, 0x04, 0x01},  // invalid access code
    {0x0F, 0x08, 0x03, 0x02},  // invalid drive
    {0x10, 0x03, 0x03, 0x02},  // removing the current directory
    {0x11, 0x0D, 0x03, 0x02},  // not the same device
    {0x12, 0x08, 0x03, 0x02},  // no more files
    {0x20, 0x0A, 0x02, 0x02},  // sharing violation: locked, retry later
    {0x21, 0x0A, 0x02, 0x02},  // lock violation
    {0x50, 0x0C, 0x03, 0x02},  // file exists: already exists
};

// Functions that report through the carry flag, so a set carry is their error.
bool UsesCarry(uint8_t ah) {
  switch (ah) {
    case 0x4D: case 0x50: case 0x51: case 0x52: case 0x54: case 0x59: case 0x62: case 0x63:
      return false;
    default:
      return ah >= 0x38;
  }
}

// Counts the nesting of int 21h in the InDOS byte, also when an exception leaves.
class InDosScope {
 public:
  explicit InDosScope(Memory& mem) : mem_(mem) { Bump(1); }
  ~InDosScope() { Bump(-1); }
  InDosScope(const InDosScope&) = delete;
  InDosScope& operator=(const InDosScope&) = delete;

 private:
  void Bump(int d) {
    FarPtr p(kDosDataSeg, kInDosOff);
    mem_.Write8(p, static_cast<uint8_t>(mem_.Read8(p) + d));
  }
  Memory& mem_;
};

}  // namespace

Dos::Dos(Machine& m)
    : m_(m),
      arena_(m.Mem(), kFirstMcbSeg, kConvTopSeg, kUmbFirstSeg, kUmbTopSeg),
      files_(std::make_unique<DosFiles>(m, *this)) {}

Dos::~Dos() = default;

void Dos::Install() {
  Memory& mem = m_.Mem();
  mem.Fill(FarPtr(kDosDataSeg, 0), 0, kDataBytes);

  // The list of lists: first MCB before it, the NUL device header inside it,
  // the first upper-memory MCB at +66h.
  FarPtr lol(kDosDataSeg, kListOfListsOff);
  mem.Write16(FarPtr(kDosDataSeg, kListOfListsOff - 2), kFirstMcbSeg);
  mem.Write8(lol + kLolLastDrive, 26);
  FarPtr nul = lol + kLolNulDevice;
  mem.WriteFar(nul, FarPtr(0xFFFF, 0xFFFF));
  mem.Write16(nul + 4, 0x8004);
  mem.WriteBlock(nul + 10, "NUL     ", 8);
  mem.Write16(lol + kLolFirstUmb, kUmbFirstSeg);

  arena_.Format();

  int21_ = m_.AddHandler("dos int 21h", [this](Regs& r) { Int21(r); });
  m_.SetVector(0x21, int21_);
  m_.SetVector(0x20, m_.AddHandler("dos int 20h", [this](Regs&) { Terminate(0, 0); }));
  // The terminate address of the shell: nothing runs there.
  m_.SetVector(0x22, m_.AddHandler("dos int 22h", [](Regs&) {}));
  // Default Ctrl-C handler: ends the program with termination type 1.
  m_.SetVector(0x23, m_.AddHandler("dos int 23h", [this](Regs&) { Terminate(0, 1); }));
  // Default critical-error handler: "fail" the call.
  m_.SetVector(0x24, m_.AddHandler("dos int 24h", [](Regs& r) { r.SetAL(3); }));
  m_.SetVector(0x28, m_.AddHandler("dos int 28h", [this](Regs&) { m_.Idle(IdleKind::kIdleCall); }));
  // Fast console output: one character through the BIOS teletype.
  m_.SetVector(0x29, m_.AddHandler("dos int 29h", [this](Regs& r) {
    Regs v;
    v.SetAH(0x0E);
    v.SetAL(r.AL());
    v.SetBH(m_.Mem().Read8(FarPtr(0x40, 0x62)));
    v.SetBL(0x07);
    m_.Int(0x10, v);
  }));
  m_.SetVector(0x2F, m_.AddHandler("dos int 2Fh", [this](Regs& r) {
    switch (r.AX()) {
      case 0x1680:  // release the time slice
        m_.Idle(IdleKind::kIdleCall);
        r.SetAL(0);
        break;
      case 0x1000:  // file sharing is installed
        r.SetAL(0xFF);
        break;
      case 0x4300:  // no extended memory manager
        r.SetAL(0);
        break;
      default:
        break;
    }
  }));
  // DOS's Ctrl-Break handler: the next break check finds it. A program that
  // takes over int 1Bh without chaining keeps DOS from seeing breaks.
  m_.SetVector(0x1B, m_.AddHandler("dos int 1Bh", [this](Regs&) { breakPending_ = true; }));

  InitClock();
  CreateShell();
}

uint16_t Dos::AllocateSystemBlock(uint16_t paragraphs) {
  uint16_t seg = 0, largest = 0;
  if (arena_.AllocateLow(paragraphs, kOwnerDos, seg, largest) != 0) return 0;
  arena_.SetName(seg, "SC");
  return seg;
}

void Dos::Int21(Regs& r) {
  InDosScope inDos(m_.Mem());
  const uint8_t ah = r.AH();
  if (breakFlag_ && ah > 0x0C && ah != 0x33 && ah != 0x4C && ah != 0x59) CheckBreak();

  bool served = files_->Int21(r);
  if (!served) served = ConsoleFunction(r) || ClockFunction(r);
  if (!served) {
    Memory& mem = m_.Mem();
    uint16_t seg = 0, largest = 0, err = 0;
    switch (ah) {
      case 0x00:  // terminate
        Terminate(0, 0);
      case 0x0D:  // disk reset: nothing is cached
        break;
      case 0x18: case 0x1D: case 0x1E: case 0x20:  // null functions
        r.SetAL(0);
        break;
      case 0x25:  // set vector AL to DS:DX
        m_.SetVector(r.AL(), FarPtr(r.ds, r.DX()));
        break;
      case 0x2E:  // set verify flag
        mem.Write8(FarPtr(kDosDataSeg, kVerifyOff), r.AL() & 1);
        break;
      case 0x30:  // version; AL=1 asks for the version flag instead of the OEM
        r.SetBH(r.AL() == 1 ? 0 : kOemNumber);
        r.SetBL(0);
        r.SetCX(0);
        r.SetAX(Word(kVersionMajor, kVersionMinor));
        break;
      case 0x31: {  // terminate and stay resident, keeping DX paragraphs
        uint16_t keep = r.DX() < 6 ? 6 : r.DX();
        arena_.Resize(currentPsp_, keep, largest);
        Terminate(r.AL(), 3);
      }
      case 0x33:  // break state and boot drive
        switch (r.AL()) {
          case 0x00: r.SetDL(breakFlag_ ? 1 : 0); break;
          case 0x01: breakFlag_ = r.DL() & 1; break;
          case 0x02: {
            bool old = breakFlag_;
            breakFlag_ = r.DL() & 1;
            r.SetDL(old ? 1 : 0);
            break;
          }
          case 0x05: r.SetDL(3); break;  // booted from C:
          case 0x06:                     // true version
            r.SetBL(kVersionMajor);
            r.SetBH(kVersionMinor);
            r.SetDL(0);
            r.SetDH(0);
            break;
          default: r.SetAL(0xFF); break;
        }
        break;
      case 0x34:  // address of the InDOS flag
        r.es = kDosDataSeg;
        r.SetBX(kInDosOff);
        break;
      case 0x35: {  // get vector AL into ES:BX
        FarPtr v = m_.GetVector(r.AL());
        r.es = v.seg;
        r.SetBX(v.off);
        break;
      }
      case 0x37:  // switch character
        if (r.AL() == 0) {
          r.SetDL('/');
          r.SetAL(0);
        } else if (r.AL() == 1) {
          r.SetAL(0);
        } else {
          r.SetAL(0xFF);
        }
        break;
      case 0x38:  // country information (United States); setting is refused
        if (r.AL() != 0 || r.DX() == 0xFFFF) {
          r.Fail(2);
        } else {
          FarPtr b(r.ds, r.DX());
          mem.Fill(b, 0, 34);
          mem.Write16(b, 0);                 // date format month-day-year
          mem.WriteString(b + 2, "$");       // currency symbol
          mem.WriteString(b + 7, ",");       // thousands separator
          mem.WriteString(b + 9, ".");       // decimal separator
          mem.WriteString(b + 11, "-");      // date separator
          mem.WriteString(b + 13, ":");      // time separator
          mem.Write8(b + 16, 2);             // currency decimals
          mem.Write8(b + 17, 0);             // 12-hour clock
          mem.WriteString(b + 22, ",");      // data-list separator
          r.SetBX(1);
          r.SetAX(1);
          r.Succeed();
        }
        break;
      case 0x48:  // allocate BX paragraphs
        err = arena_.Allocate(r.BX(), currentPsp_, seg, largest);
        if (err) {
          r.Fail(err);
          if (err == kDosErrNoMemory) r.SetBX(largest);
        } else {
          r.SetAX(seg);
          r.Succeed();
        }
        break;
      case 0x49:  // free the block at ES
        err = arena_.Free(r.es);
        if (err) r.Fail(err); else r.Succeed();
        break;
      case 0x4A:  // resize the block at ES to BX paragraphs
        err = arena_.Resize(r.es, r.BX(), largest);
        if (err) {
          r.Fail(err);
          if (err == kDosErrNoMemory) r.SetBX(largest);
        } else {
          r.Succeed();
        }
        break;
      case 0x4B:
        Exec(r);
        break;
      case 0x4C:
        Terminate(r.AL(), 0);
      case 0x4D:  // the child's exit status, reported once
        r.SetAX(exitStatus_);
        exitStatus_ = 0;
        break;
      case 0x50:
        currentPsp_ = r.BX();
        break;
      case 0x51: case 0x62:
        r.SetBX(currentPsp_);
        break;
      case 0x52:  // list of lists
        r.es = kDosDataSeg;
        r.SetBX(kListOfListsOff);
        break;
      case 0x54:
        r.SetAL(mem.Read8(FarPtr(kDosDataSeg, kVerifyOff)));
        break;
      case 0x58:  // allocation strategy and upper-memory link
        switch (r.AL()) {
          case 0x00: r.SetAX(arena_.Strategy()); r.Succeed(); break;
          case 0x01:
            err = arena_.SetStrategy(r.BX());
            if (err) r.Fail(err); else r.Succeed();
            break;
          case 0x02: r.SetAL(arena_.Linked() ? 1 : 0); r.Succeed(); break;
          case 0x03:
            err = r.BX() > 1 ? kDosErrInvalidFunction : arena_.SetLinked(r.BX() == 1);
            if (err) r.Fail(err); else r.Succeed();
            break;
          default: r.Fail(kDosErrInvalidFunction); break;
        }
        break;
      case 0x59: {  // extended error of the last failed call
        ErrorClass c{lastError_, 0x0D, 0x04, 0x01};
        for (const ErrorClass& e : kErrorClasses)
          if (e.error == lastError_) c = e;
        if (lastError_ == 0) c = ErrorClass{0, 0, 0, 0};
        r.SetAX(lastError_);
        r.SetBH(c.cls);
        r.SetBL(c.action);
        r.SetCH(c.locus);
        break;
      }
      case 0x63:  // double-byte lead table: empty
        if (r.AL() == 0) {
          r.ds = kDosDataSeg;
          r.SetSI(kDbcsOff);
          r.SetAL(0);
        } else {
          r.SetAL(0xFF);
        }
        break;
      case 0x66:  // code page
        if (r.AL() == 1) {
          r.SetBX(437);
          r.SetDX(437);
          r.Succeed();
        } else if (r.AL() == 2) {
          r.Succeed();
        } else {
          r.Fail(kDosErrInvalidFunction);
        }
        break;
      default:
        if (ah >= 0x38) r.Fail(kDosErrInvalidFunction); else r.SetAL(0);
        break;
    }
  }
  if (UsesCarry(ah) && r.Carry()) lastError_ = r.AX();
}

}  // namespace pc
