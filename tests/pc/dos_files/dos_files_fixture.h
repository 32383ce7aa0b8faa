// Test fixture for DOS files: a machine whose drive C: is a fresh temporary
// folder, host-side helpers to prepare and inspect it, and int 21h calls with
// paths and data in a DOS block of the shell process.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "tests/support/run_program.h"

namespace pc::filetest {

class DosFilesTest : public ::testing::Test {
 public:
  // Offsets in the scratch block: two path slots and a data area.
  static constexpr uint16_t kPath1 = 0x0000;
  static constexpr uint16_t kPath2 = 0x0100;
  static constexpr uint16_t kData = 0x0200;

  DosFilesTest() : root(zeltest::MakeTempDir()) {}

  void SetUp() override { Boot(Config()); }

  MachineConfig Config() {
    MachineConfig c;
    c.virtualTime = true;
    c.emsKb = 0;
    c.mouse = false;
    c.drives = {DriveMapping{'C', root}};
    return c;
  }

  void Boot(const MachineConfig& c) {
    m = std::make_unique<Machine>(c);
    Regs r;
    r.SetAH(0x48);
    r.SetBX(0x1000);  // 64 KB
    m->Int(0x21, r);
    ASSERT_FALSE(r.Carry()) << "no scratch block";
    seg = r.AX();
  }

  // --- host side -------------------------------------------------------------------
  std::string Host(const std::string& rel) const { return root + "/" + rel; }
  void WriteHost(const std::string& rel, const std::string& bytes) {
    std::ofstream f(Host(rel), std::ios::binary);
    f << bytes;
  }
  std::string ReadHost(const std::string& rel) const {
    std::ifstream f(Host(rel), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  bool HostExists(const std::string& rel) const {
    struct stat st;
    return lstat(Host(rel).c_str(), &st) == 0;
  }
  void MkHostDir(const std::string& rel) { std::filesystem::create_directories(Host(rel)); }

  // --- DOS side --------------------------------------------------------------------
  FarPtr At(uint16_t off) const { return FarPtr(seg, off); }
  FarPtr Str(uint16_t slot, const std::string& s) {
    m->Mem().WriteString(At(slot), s);
    return At(slot);
  }
  Regs Call(Regs r) {
    m->Int(0x21, r);
    return r;
  }
  Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.SetAX(ax);
    r.SetBX(bx);
    r.SetCX(cx);
    r.SetDX(dx);
    r.ds = seg;
    r.es = seg;
    return Call(r);
  }
  // A call with DS:DX naming the path (and ES:DI a second one).
  Regs PathCall(uint16_t ax, const std::string& path, uint16_t cx = 0, const std::string& path2 = "") {
    Str(kPath1, path);
    Str(kPath2, path2);
    Regs r;
    r.SetAX(ax);
    r.SetCX(cx);
    r.ds = seg;
    r.SetDX(kPath1);
    r.es = seg;
    r.SetDI(kPath2);
    return Call(r);
  }
  // Results as one int: the AX value on success, minus the DOS error on failure.
  static int Result(const Regs& r) { return r.Carry() ? -int(r.AX()) : int(r.AX()); }
  // For calls that return nothing: 0, or minus the DOS error.
  static int Status(const Regs& r) { return r.Carry() ? -int(r.AX()) : 0; }

  int Open(const std::string& path, uint8_t mode) { return Result(PathCall(uint16_t(0x3D00 | mode), path)); }
  int Create(const std::string& path, uint16_t attr = 0) { return Result(PathCall(0x3C00, path, attr)); }
  int Close(int h) { return Status(Call(0x3E00, uint16_t(h))); }
  int WriteH(int h, const std::string& data) {
    m->Mem().WriteBlock(At(kData), data.data(), data.size());
    return Result(Call(0x4000, uint16_t(h), uint16_t(data.size()), kData));
  }
  // Reads up to n bytes; the text read, or "E<n>" for DOS error n.
  std::string ReadH(int h, uint16_t n) {
    Regs r = Call(0x3F00, uint16_t(h), n, kData);
    if (r.Carry()) return "E" + std::to_string(r.AX());
    std::string s(r.AX(), '\0');
    m->Mem().ReadBlock(At(kData), s.data(), s.size());
    return s;
  }
  // 42h; the new position, or minus the error.
  int64_t SeekH(int h, uint8_t origin, int32_t off) {
    Regs r = Call(uint16_t(0x4200 | origin), uint16_t(h), uint16_t(uint32_t(off) >> 16), uint16_t(off));
    if (r.Carry()) return -int64_t(r.AX());
    return int64_t(uint32_t(r.DX()) << 16 | r.AX());
  }

  std::string root;
  std::unique_ptr<Machine> m;
  uint16_t seg = 0;
};

// Installs a native handler on a vector for the lifetime of the object and
// restores the old vector afterwards.
class Hook {
 public:
  Hook(Machine& m, uint8_t vec, std::function<void(Regs&)> fn) : m_(m), vec_(vec) {
    old_ = m.GetVector(vec);
    at_ = m.AddHandler("test hook", std::move(fn));
    m.SetVector(vec, at_);
  }
  ~Hook() {
    m_.SetVector(vec_, old_);
    m_.RemoveHandler(at_);
  }
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;

 private:
  Machine& m_;
  uint8_t vec_;
  FarPtr old_;
  FarPtr at_;
};

}  // namespace pc::filetest
