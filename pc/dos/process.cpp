// Processes: the root shell, the environment block and PSP of a new program,
// running it and cleaning up after it, and EXEC of registered programs and of
// host executables.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

#include "pc/dos/dos.h"
#include "pc/machine.h"

// Builds DOS processes in guest memory and runs registered programs as host functions called
// directly, so a child runs nested inside its parent's call. CreateShell has to come first, since
// its PSP and environment are what the first program inherits from. RunProgram and Exec lead to
// Launch, which allocates and fills the blocks, pushes a Process, calls the program's main and
// restores the parent through EndProcess; Terminate unwinds to it with an exception. Exec hands
// names missing from the registry to SpawnHost, which runs a real host process. currentPsp_,
// procs_ and the current DTA describe the running program and have to change together.
extern char** environ;

namespace pc {

namespace {

constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint16_t kShellEnvParagraphs = 0x10;  // the shell's 256-byte environment
// PSP fields.
constexpr uint16_t kPspTop = 0x02;
constexpr uint16_t kPspCallDos = 0x05;
constexpr uint16_t kPspInt22 = 0x0A;
constexpr uint16_t kPspInt23 = 0x0E;
constexpr uint16_t kPspInt24 = 0x12;
constexpr uint16_t kPspParent = 0x16;
constexpr uint16_t kPspHandles = 0x18;
constexpr uint16_t kPspEnv = 0x2C;
constexpr uint16_t kPspHandleCount = 0x32;
constexpr uint16_t kPspHandlePtr = 0x34;
constexpr uint16_t kPspPrevPsp = 0x38;
constexpr uint16_t kPspVersion = 0x40;
constexpr uint16_t kPspDispatch = 0x50;
constexpr uint16_t kPspFcb1 = 0x5C;
constexpr uint16_t kPspFcb2 = 0x6C;
constexpr uint16_t kPspTail = 0x80;
constexpr uint8_t kHandleCount = 20;
constexpr size_t kMaxTail = 126;        // the tail and its CR end at PSP:FFh
constexpr size_t kMaxEnvBytes = 0x8000;
constexpr size_t kFcbNameBytes = 12;    // drive byte and the 8.3 name
// The notional stack: the top 4 KB of the 64 KB image after the PSP.
constexpr uint16_t kStackSegOffset = kPspParagraphs + Dos::kImageParagraphs - 0x100;
// The stack segment spans 1000h bytes, so SP starts just past its end and the first word pushed
// lands at offset 0FFEh. With a PSP at 1000h and an image of 1000h paragraphs, the segment is
// 1000h + 10h + 1000h - 100h = 1F10h.
constexpr uint16_t kStackPointer = 0x1000;
// Status of a host program killed by a signal, as a shell reports it.
constexpr int kSignalStatusBase = 128;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Cutting at ':' as well makes "C:EDIT" give "EDIT"; a path that ends in a separator gives an
// empty name.
std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// "NAME.EXT" into name and extension (without the dot).
void SplitName(const std::string& file, std::string& name, std::string& ext) {
  // The last dot decides, so "A.B.C" splits into "A.B" and "C".
  size_t dot = file.rfind('.');
  name = dot == std::string::npos ? file : file.substr(0, dot);
  ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

// Compares in upper case, so the caller folds the extension first, as Exec does.
bool IsProgramExtension(const std::string& ext) {
  return ext.empty() || ext == "EXE" || ext == "COM";
}

}  // namespace

void Dos::CreateShell() {
  const MachineConfig& cfg = m_.Config();
  std::vector<std::string> env;
  bool hasComspec = false, hasPath = false;
  for (const std::string& s : cfg.environment) {
    // A string without '=' counts as a name in full, because substr then runs to its end.
    std::string name = Upper(s.substr(0, s.find('=')));
    hasComspec |= name == "COMSPEC";
    hasPath |= name == "PATH";
  }
  // Defaults go in front of the configured strings, and only for names the configuration lacks, so
  // neither variable is doubled by them.
  if (!hasComspec) env.push_back("COMSPEC=C:\\COMMAND.COM");
  if (!hasPath) env.push_back("PATH=C:\\");
  env.insert(env.end(), cfg.environment.begin(), cfg.environment.end());

  uint16_t psp = 0, largest = 0;
  // A process's blocks are owned by its PSP segment, which is unknown until the allocation
  // returns. The DOS owner is therefore a placeholder, replaced by SetOwner below once both blocks
  // exist.
  arena_.AllocateLow(kPspParagraphs, kOwnerDos, psp, largest);
  uint16_t error = 0;
  uint16_t envSeg = BuildEnvironment(env, "C:\\COMMAND.COM", error);
  if (psp == 0 || envSeg == 0) throw std::runtime_error("DOS: no memory for the shell");
  McbInfo envBlock;
  // BuildEnvironment allocates just enough for the strings, so a small block is grown to the
  // shell's fixed size. The result can be ignored: the strings already fit.
  if (arena_.Find(envSeg, envBlock) && envBlock.size < kShellEnvParagraphs) {
    uint16_t unused = 0;
    arena_.Resize(envSeg, kShellEnvParagraphs, unused);
  }
  arena_.SetOwner(psp, psp);
  arena_.SetOwner(envSeg, psp);
  arena_.SetName(psp, "COMMAND");
  // The shell is its own parent.
  WritePsp(psp, psp, static_cast<uint16_t>(psp + kPspParagraphs), envSeg, "");
  shellPsp_ = currentPsp_ = psp;
  files_->InitProcessHandles(psp, 0);
  SetDta(FarPtr(psp, kPspTail));
}

// Lays out the strings, each ended by a zero, then a zero that ends the list, a count word and the
// program's path. Returns the segment, or 0 with a DOS error number in error.
uint16_t Dos::BuildEnvironment(const std::vector<std::string>& strings, const std::string& path,
                               uint16_t& error) {
  std::string block;
  for (const std::string& s : strings) {
    // An empty string would read as the end of the list and hide the strings after it.
    if (s.empty()) continue;
    block += s;
    block.push_back('\0');
  }
  block.push_back('\0');
  block.push_back('\x01');  // one string follows: the program's path
  block.push_back('\0');
  block += path;
  block.push_back('\0');
  if (block.size() > kMaxEnvBytes) {
    error = 0x0A;
    return 0;
  }
  uint16_t seg = 0, largest = 0;
  // Rounds up to whole paragraphs. "A=B" with the path "C:\X.EXE" takes 4 + 1 + 2 + 9 = 16 bytes,
  // hence (16 + 15) / 16 = 1 paragraph; one byte more would need 2.
  error = arena_.AllocateLow(static_cast<uint16_t>((block.size() + 15) / 16), kOwnerDos, seg,
                             largest);
  if (error) return 0;
  m_.Mem().WriteBlock(FarPtr(seg, 0), block.data(), block.size());
  return seg;
}

// Reads the strings back up to the empty one that ends the list, leaving out the program path
// behind it. Segment 0 gives an empty list with ok true; ok turns false when no end is found
// within kMaxEnvBytes, which keeps a bad segment from being scanned without limit.
std::vector<std::string> Dos::EnvironmentStrings(uint16_t envSeg, bool& ok) const {
  std::vector<std::string> out;
  ok = true;
  if (envSeg == 0) return out;
  const Memory& mem = m_.Mem();
  std::string cur;
  for (size_t off = 0; off < kMaxEnvBytes; ++off) {
    char c = static_cast<char>(mem.Read8(FarPtr(envSeg, static_cast<uint16_t>(off))));
    if (c != 0) {
      cur.push_back(c);
      continue;
    }
    if (cur.empty()) return out;
    out.push_back(cur);
    cur.clear();
  }
  ok = false;
  return out;
}

// Fills the whole 256-byte PSP, so it has to run before InitProcessHandles and before FCBs are
// copied in; anything written earlier would be wiped.
void Dos::WritePsp(uint16_t psp, uint16_t parent, uint16_t top, uint16_t env,
                   const std::string& tail) {
  Memory& mem = m_.Mem();
  FarPtr p(psp, 0);
  mem.Fill(p, 0, 0x100);
  mem.Write8(p, 0xCD);  // INT 20h
  mem.Write8(p + 1, 0x20);
  mem.Write16(p + kPspTop, top);
  mem.Write8(p + kPspCallDos, 0x9A);  // CALL FAR to the DOS entry
  mem.WriteFar(p + kPspCallDos + 1, int21_);
  // These three slots hold the vectors in force when the process starts. EndProcess loads them
  // back, which undoes any change the program made to them.
  mem.WriteFar(p + kPspInt22, m_.GetVector(0x22));
  mem.WriteFar(p + kPspInt23, m_.GetVector(0x23));
  mem.WriteFar(p + kPspInt24, m_.GetVector(0x24));
  mem.Write16(p + kPspParent, parent);
  // FFh marks a handle slot as closed.
  mem.Fill(p + kPspHandles, 0xFF, kHandleCount);
  mem.Write16(p + kPspEnv, env);
  mem.Write16(p + kPspHandleCount, kHandleCount);
  mem.WriteFar(p + kPspHandlePtr, FarPtr(psp, kPspHandles));
  mem.WriteFar(p + kPspPrevPsp, FarPtr(0xFFFF, 0xFFFF));
  mem.Write8(p + kPspVersion, 6);
  mem.Write8(p + kPspVersion + 1, 22);
  mem.Write8(p + kPspDispatch, 0xCD);  // INT 21h, RETF
  mem.Write8(p + kPspDispatch + 1, 0x21);
  mem.Write8(p + kPspDispatch + 2, 0xCB);
  mem.Fill(p + kPspFcb1 + 1, ' ', 11);
  mem.Fill(p + kPspFcb2 + 1, ' ', 11);
  // Count at 80h, text from 81h, then a CR that the count leaves out. A full tail of 126 bytes
  // ends at FEh, with the CR at FFh, the last byte of the PSP.
  std::string t = tail.substr(0, kMaxTail);
  mem.Write8(p + kPspTail, static_cast<uint8_t>(t.size()));
  mem.WriteBlock(p + kPspTail + 1, t.data(), t.size());
  mem.Write8(p + kPspTail + 1 + static_cast<uint32_t>(t.size()), 0x0D);
}

FarPtr Dos::ProgramStack() const {
  if (procs_.empty()) return FarPtr(static_cast<uint16_t>(shellPsp_ + kStackSegOffset), kStackPointer);
  return procs_.back().stack;
}

// The DTA is kept by the file services, so it is set and read through their int 21h functions 1Ah
// and 2Fh, with no second copy here.
void Dos::SetDta(FarPtr dta) {
  Regs r;
  r.SetAH(0x1A);
  r.ds = dta.seg;
  r.SetDX(dta.off);
  files_->Int21(r);
}

FarPtr Dos::GetDta() {
  Regs r;
  r.SetAH(0x2F);
  // Falls back to the default DTA of the current process, so the answer depends on currentPsp_ at
  // the time of the call.
  if (!files_->Int21(r)) return FarPtr(currentPsp_, kPspTail);
  return FarPtr(r.es, r.BX());
}

// Makes an upper-case path with drive and root. With C: current in SUB, "games/x.exe" becomes
// "C:\SUB\GAMES\X.EXE". Components "." and ".." are kept as written, not resolved.
std::string Dos::FullDosPath(const std::string& path) {
  std::string p = Upper(path);
  for (char& c : p)
    if (c == '/') c = '\\';
  char drive = 0;
  if (p.size() >= 2 && p[1] == ':') {
    drive = p[0];
    p = p.substr(2);
  } else {
    Regs r;
    r.SetAH(0x19);
    drive = files_->Int21(r) ? static_cast<char>('A' + r.AL()) : m_.Config().currentDrive;
  }
  std::string out = std::string(1, drive) + ":";
  if (!p.empty() && p[0] == '\\') return out + p;
  // Relative: the drive's current directory in front (47h into DOS's scratch).
  constexpr uint16_t kScratch = 0x0200;
  Regs r;
  r.SetAH(0x47);
  // Function 47h counts drives from 1 for A:, so 'C' gives 3, whereas 19h above counts from 0.
  r.SetDL(static_cast<uint8_t>(drive - 'A' + 1));
  r.ds = kDosDataSeg;
  r.SetSI(kScratch);
  // Clearing the first byte keeps an older path in the scratch area from being read as the answer.
  m_.Mem().Write8(FarPtr(kDosDataSeg, kScratch), 0);
  std::string cur;
  if (files_->Int21(r) && !r.Carry()) cur = m_.Mem().ReadString(FarPtr(kDosDataSeg, kScratch), 64);
  out += "\\";
  if (!cur.empty()) out += cur + "\\";
  return out + p;
}

int Dos::RunProgram(const std::string& dosPath, const std::string& tail, const ProgramMain& main) {
  bool ok = true;
  std::vector<std::string> env =
      EnvironmentStrings(m_.Mem().Read16(FarPtr(currentPsp_, kPspEnv)), ok);
  std::string full = FullDosPath(dosPath);
  int code = 0;
  // There is no guest caller here to take a carry flag and error number, so a failed start becomes
  // an exception.
  if (auto err = Launch(full, tail, env, main, FarPtr(), FarPtr(), code))
    throw std::runtime_error("DOS: cannot start " + full + ": error " + std::to_string(*err));
  return code;
}

// The key is the upper-case name without extension: "tools/edit" is stored under "EDIT" with the
// file name "EDIT.EXE". Registering the same name again replaces the entry, even if the extension
// differs.
void Dos::RegisterProgram(const std::string& baseName, ProgramMain main) {
  std::string file = Upper(BaseName(baseName));
  std::string name, ext;
  SplitName(file, name, ext);
  if (ext.empty()) file += ".EXE";
  programs_[name] = Registered{file, std::move(main)};
}

// Returns a DOS error when the program could not be started, with the blocks given back, or
// nullopt once it has run and exitCode is set.
std::optional<uint16_t> Dos::Launch(const std::string& fullPath, const std::string& tail,
                                    const std::vector<std::string>& env, const ProgramMain& main,
                                    FarPtr fcb1, FarPtr fcb2, int& exitCode) {
  Memory& mem = m_.Mem();
  uint16_t error = 0;
  // The environment is allocated before the largest block is measured; the program then takes that
  // block whole, which could leave no room for it.
  uint16_t envSeg = BuildEnvironment(env, fullPath, error);
  if (envSeg == 0) return error;
  // An EXE asking for all memory gets the largest block, if its image fits.
  uint16_t largest = arena_.LargestLow();
  uint16_t psp = 0, unused = 0;
  if (largest < kPspParagraphs + kImageParagraphs ||
      arena_.AllocateLow(largest, kOwnerDos, psp, unused) != 0) {
    arena_.Free(envSeg);
    return kDosErrNoMemory;
  }
  // Owning both blocks by the PSP lets EndProcess release them with one FreeOwnedBy call.
  arena_.SetOwner(psp, psp);
  arena_.SetOwner(envSeg, psp);
  std::string name, ext;
  SplitName(BaseName(fullPath), name, ext);
  arena_.SetName(psp, name.substr(0, 8));

  const uint16_t parent = currentPsp_;
  WritePsp(psp, parent, static_cast<uint16_t>(psp + largest), envSeg, tail);
  // A null pointer leaves the blank FCB that WritePsp made.
  if (!fcb1.IsNull()) mem.Move(FarPtr(psp, kPspFcb1), fcb1, kFcbNameBytes);
  if (!fcb2.IsNull()) mem.Move(FarPtr(psp, kPspFcb2), fcb2, kFcbNameBytes);
  files_->InitProcessHandles(psp, parent);

  Process proc;
  proc.psp = psp;
  proc.parent = parent;
  proc.stack = FarPtr(static_cast<uint16_t>(psp + kStackSegOffset), kStackPointer);
  // Has to be read while the parent is still current, before currentPsp_ and the DTA switch to the
  // child.
  proc.parentDta = GetDta();
  procs_.push_back(proc);
  currentPsp_ = psp;
  SetDta(FarPtr(psp, kPspTail));

  int code = 0;
  uint8_t type = 0;
  // A main that simply returns counts as type 0; a type left from before must not leak into this
  // run.
  exitType_ = 0;
  try {
    code = main(m_) & 0xFF;
  } catch (const ProgramExit& e) {
    code = e.code;
    type = exitType_;
  } catch (...) {
    // Anything else (the session ending, a fault) still leaves DOS consistent.
    EndProcess(proc, false);
    throw;
  }
  exitType_ = 0;
  EndProcess(proc, type == 3);
  // Code in the low byte, type in the high byte: code 5 with type 3 (stay resident) gives 0305h.
  exitStatus_ = static_cast<uint16_t>(code | (type << 8));
  exitCode = code;
  return std::nullopt;
}

void Dos::EndProcess(const Process& p, bool resident) {
  Memory& mem = m_.Mem();
  // The vectors are read from the PSP before its memory is freed below. A resident program gets
  // its vectors restored too, but keeps its handles and memory.
  m_.SetVector(0x22, mem.ReadFar(FarPtr(p.psp, kPspInt22)));
  m_.SetVector(0x23, mem.ReadFar(FarPtr(p.psp, kPspInt23)));
  m_.SetVector(0x24, mem.ReadFar(FarPtr(p.psp, kPspInt24)));
  if (!resident) {
    files_->CloseProcessHandles(p.psp);
    arena_.FreeOwnedBy(p.psp);
  }
  // p is still used after this line, so callers pass their own copy, never a reference to
  // procs_.back().
  if (!procs_.empty()) procs_.pop_back();
  currentPsp_ = p.parent;
  SetDta(p.parentDta);
}

// Does not return. The exception unwinds the program's host frames to the innermost Launch, which
// takes the type from exitType_, so that is set before the throw.
void Dos::Terminate(uint8_t code, uint8_t type) {
  exitType_ = type;
  throw ProgramExit{code};
}

void Dos::Exec(Regs& r) {
  if (r.AL() != 0x00) {  // only load-and-execute
    r.Fail(kDosErrInvalidFunction);
    return;
  }
  Memory& mem = m_.Mem();
  std::string path = mem.ReadString(FarPtr(r.ds, r.DX()), 128);
  FarPtr block(r.es, r.BX());
  // Parameter block: environment segment at 0, then far pointers to the tail at 2 and the two FCBs
  // at 6 and 10. Segment 0 means the caller's own environment.
  uint16_t envSeg = mem.Read16(block);
  FarPtr tailPtr = mem.ReadFar(block + 2);
  FarPtr fcb1 = mem.ReadFar(block + 6);
  FarPtr fcb2 = mem.ReadFar(block + 10);
  size_t n = std::min<size_t>(mem.Read8(tailPtr), kMaxTail);
  std::string tail(n, '\0');
  mem.ReadBlock(tailPtr + 1, tail.data(), n);

  bool ok = true;
  std::vector<std::string> env =
      EnvironmentStrings(envSeg ? envSeg : mem.Read16(FarPtr(currentPsp_, kPspEnv)), ok);
  if (!ok) {
    r.Fail(0x0A);
    return;
  }

  std::string name, ext;
  SplitName(Upper(BaseName(path)), name, ext);
  // The registry is asked before the host and by base name alone, whatever the directory.
  // "EDIT.COM" therefore also finds a program registered as EDIT.EXE, while "EDIT.TXT" goes on to
  // the host lookup.
  auto it = IsProgramExtension(ext) ? programs_.find(name) : programs_.end();
  if (it != programs_.end()) {
    std::string full = FullDosPath(path);
    // A path given without extension gets the registered one, so the path stored behind the
    // environment names a full file.
    if (ext.empty()) {
      std::string regName, regExt;
      SplitName(it->second.fileName, regName, regExt);
      full += "." + regExt;
    }
    ProgramMain main = it->second.main;  // the registry may change while it runs
    int code = 0;
    if (auto err = Launch(full, tail, env, main, fcb1, fcb2, code)) {
      r.Fail(*err);
      return;
    }
    r.Succeed();
    return;
  }

  std::optional<std::string> host = files_->HostPath(path);
  if (!host) {
    r.Fail(3);
    return;
  }
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    r.Fail(2);
    return;
  }
  if (!S_ISREG(st.st_mode) || ::access(host->c_str(), X_OK) != 0) {
    r.Fail(0x0B);  // there, but nothing this machine can run
    return;
  }
  // Loading needs memory as for any program.
  if (arena_.LargestLow() < kPspParagraphs + kImageParagraphs) {
    r.Fail(kDosErrNoMemory);
    return;
  }
  int code = 0;
  if (uint16_t err = SpawnHost(*host, tail, code)) {
    r.Fail(err);
    return;
  }
  // The type byte stays 0 even after a signal: one killed by signal 9 leaves 128 + 9 = 137, or
  // 0089h.
  exitStatus_ = static_cast<uint16_t>(code & 0xFF);
  r.Succeed();
}

// Returns 0 with exitCode set, or a DOS error number. Blocks until the child has ended.
uint16_t Dos::SpawnHost(const std::string& hostPath, const std::string& tail, int& exitCode) {
  // The tail becomes the argument vector, split at blanks; no shell sees it.
  std::vector<std::string> args{hostPath};
  std::string cur;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      // Runs of blanks yield no empty arguments, and quotes have no special meaning: the tail " -x
      // foo" gives "-x" and "foo" after the path.
      if (!cur.empty()) args.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) args.push_back(cur);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn is
  // done.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  // The child starts in the host folder of the current DOS directory.
  std::optional<std::string> dir = files_->HostPath(".");
  if (dir) posix_spawn_file_actions_addchdir_np(&actions, dir->c_str());
#endif
  pid_t pid = 0;
  // posix_spawn returns the error number itself rather than setting errno. The child gets this
  // process's own environment, not the DOS strings.
  int rc = posix_spawn(&pid, hostPath.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    switch (rc) {
      case ENOENT: return 2;
      case EACCES: return 5;
      case ENOMEM: return kDosErrNoMemory;
      default: return 0x0B;
    }
  }
  int status = 0;
  // A signal handled here can interrupt the wait, which is then simply repeated; giving up would
  // leave the child unreaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0x0B;
  }
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) exitCode = (kSignalStatusBase + WTERMSIG(status)) & 0xFF;
  else exitCode = 0xFF;
  return 0;
}

}  // namespace pc
