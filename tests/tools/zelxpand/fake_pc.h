// A virtual PC for in-process tests of the expander: a small int 21h over an
// in-memory directory tree (with injectable failures) and an int 10h text
// screen, installed over whatever the machine brings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/tools/zelxpand/packer.h"

namespace zxtest {

struct FakeFile {
  Bytes data;
  uint16_t attributes = 0x20;
  uint16_t time = 0;
  uint16_t date = 0;
};

// Makes one int 21h call fail: function ah (3Fh, 40h, 3Eh, 57h, ...) on the
// file at path, after `after` such calls have succeeded. A write fault may
// instead report a short count.
struct Fault {
  uint8_t ah = 0;
  const char* path = "";
  int after = 0;
  uint16_t error = 5;
  bool shortWrite = false;
};

class FakePc {
 public:
  static constexpr uint16_t kPsp = 0x1000;
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;

  FakePc();
  pc::Machine& machine() { return *m_; }

  // Paths are DOS paths relative to the root of drive C: ("DIST\A.LZK").
  void AddFile(const std::string& path, Bytes data, uint16_t attributes = 0x20);
  void AddDirectory(const std::string& path);
  const FakeFile* File(const std::string& path) const;
  // The file names of a directory, in directory order.
  std::vector<std::string> Names(const std::string& dir = "") const;
  std::vector<Fault> faults;

  // Runs the expander with the command tail; returns its exit code.
  int Run(const std::string& tail);

  // The screen: a row without trailing blanks, an attribute, the cursor.
  std::string Row(int row) const;
  uint8_t Attr(int row, int col) const;
  int cursorRow = 0;
  int cursorCol = 0;
  // The text of rows first..last, one "\n" after each.
  std::string Rows(int first, int last) const;

 private:
  struct Handle {
    std::string path;
  };
  struct Entry {
    std::string name;
    FakeFile file;
  };
  void Int21(pc::Regs& r);
  void Int10(pc::Regs& r);
  bool Injected(uint8_t ah, const std::string& path, pc::Regs& r, bool* shortWrite = nullptr);
  // Upper case, no drive, no leading "\", "." and ".." resolved; false when
  // the path climbs out of the root or holds characters DOS refuses.
  bool Normalize(const std::string& dosPath, std::string& out, bool allowWild = false) const;
  std::vector<Entry>& Dir(const std::string& dir);
  Entry* Find(const std::string& path);

  std::unique_ptr<pc::Machine> m_;
  std::map<std::string, std::vector<Entry>> dirs_;
  std::map<uint16_t, Handle> handles_;
  std::map<uint16_t, size_t> offsets_;
  std::map<std::pair<uint8_t, std::string>, int> callCounts_;
  uint16_t nextHandle_ = 5;
  pc::FarPtr dta_{kPsp, 0x80};
  std::vector<std::string> searchHits_;
  std::string searchDir_;
  size_t searchNext_ = 0;
  std::vector<uint16_t> screen_;
};

}  // namespace zxtest
