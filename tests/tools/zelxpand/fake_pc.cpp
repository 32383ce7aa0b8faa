// The expander's test machine: int 21h files, search and process calls over an
// in-memory tree, and an 80x25 int 10h text screen.
#include "tests/tools/zelxpand/fake_pc.h"

#include <algorithm>

#include "tools/zelxpand/expander.h"

namespace zxtest {

namespace {

// Folds only a to z. Bytes from 80h up stay as they are, so names with accented letters match only
// byte for byte.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// DOS wildcard matching on the name and extension parts separately.
bool PartMatches(const std::string& pat, const std::string& s) {
  size_t i = 0;
  for (; i < pat.size(); ++i) {
    if (pat[i] == '*') return true;
    if (pat[i] == '?') continue;
    if (i >= s.size() || pat[i] != s[i]) return false;
  }
  return i >= s.size();
}

// Splits at the first dot. A pattern without a dot has an empty extension part and matches only
// names without an extension, while "*.*" matches every name.
bool NameMatches(const std::string& pattern, const std::string& name) {
  auto split = [](const std::string& n) {
    size_t dot = n.find('.');
    return dot == std::string::npos ? std::pair{n, std::string()} : std::pair{n.substr(0, dot), n.substr(dot + 1)};
  };
  auto [pb, pe] = split(pattern);
  auto [nb, ne] = split(name);
  return PartMatches(pb, nb) && PartMatches(pe, ne);
}

}  // namespace

FakePc::FakePc() {
  pc::MachineConfig config;
  config.virtualTime = true;
  config.mouse = false;
  config.emsKb = 0;
  m_ = std::make_unique<pc::Machine>(config);
  // Both handlers capture this, so the object must stay at its address for as long as the machine
  // can call them.
  m_->SetVector(0x21, m_->AddHandler("test dos", [this](pc::Regs& r) { Int21(r); }));
  m_->SetVector(0x10, m_->AddHandler("test video", [this](pc::Regs& r) { Int10(r); }));
  // The BIOS data area keeps the number of screen rows minus one here, for programs that ask for
  // the screen height.
  m_->Mem().Write8(pc::FarPtr(0x40, 0x84), kRows - 1);
  // Each cell holds the attribute in its high byte and the character in its low byte; 0720h is a
  // blank in normal intensity.
  screen_.assign(kCols * kRows, 0x0720);
  // The root is the empty path and must exist before files can be created in it.
  dirs_[""];
  // A process block from the PSP up to A000h, as DOS gives a program.
  m_->Mem().Fill(pc::FarPtr(kPsp, 0), 0, 0x100);
  // Word 02h of the PSP is the segment just past the program's memory.
  m_->Mem().Write16(pc::FarPtr(kPsp, 0x02), 0xA000);
}

// Brings a path to the one form used as key everywhere here: upper case, backslashes, no drive, no
// leading separator, dot components resolved. "C:\DIST\X\..\a.lzk" becomes "DIST\A.LZK". There is
// no current directory, so relative paths start at the root. It fails, leaving out unchanged, on a
// drive other than C, on climbing above the root and on characters not allowed in names.
bool FakePc::Normalize(const std::string& dosPath, std::string& out, bool allowWild) const {
  std::string p = Upper(dosPath);
  std::replace(p.begin(), p.end(), '/', '\\');
  if (p.size() >= 2 && p[1] == ':') {
    if (p[0] != 'C') return false;
    p = p.substr(2);
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('\\', i);
    if (j == std::string::npos) j = p.size();
    std::string c = p.substr(i, j - i);
    if (c == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!c.empty() && c != ".") {
      for (char ch : c) {
        // Without the cast, a byte such as 81h would be negative where char is signed and would be
        // refused as a control character.
        auto u = uint8_t(ch);
        if (u < 0x20 || ch == ':' || ((ch == '*' || ch == '?') && !allowWild)) return false;
      }
      parts.push_back(c);
    }
    i = j + 1;
  }
  out.clear();
  for (size_t k = 0; k < parts.size(); ++k) out += (k ? "\\" : "") + parts[k];
  return true;
}

// Creates the directory if it is missing, so code that must report a missing path checks dirs_
// first.
std::vector<FakePc::Entry>& FakePc::Dir(const std::string& dir) { return dirs_[dir]; }

// Expects a normalized path. The pointer is good only until a file is added to the same directory,
// because the entries lie in a vector.
FakePc::Entry* FakePc::Find(const std::string& path) {
  size_t cut = path.rfind('\\');
  std::string dir = cut == std::string::npos ? "" : path.substr(0, cut);
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  auto d = dirs_.find(dir);
  if (d == dirs_.end()) return nullptr;
  for (Entry& e : d->second)
    if (e.name == name) return &e;
  return nullptr;
}

void FakePc::AddDirectory(const std::string& path) {
  std::string p;
  if (Normalize(path, p)) dirs_[p];
}

void FakePc::AddFile(const std::string& path, Bytes data, uint16_t attributes) {
  std::string p;
  if (!Normalize(path, p)) throw std::invalid_argument("bad test path " + path);
  size_t cut = p.rfind('\\');
  std::string dir = cut == std::string::npos ? "" : p.substr(0, cut);
  std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
  FakeFile f;
  f.data = std::move(data);
  f.attributes = attributes;
  if (Entry* e = Find(p)) {
    e->file = std::move(f);
  } else {
    Dir(dir).push_back({name, std::move(f)});
  }
}

const FakeFile* FakePc::File(const std::string& path) const {
  std::string p;
  if (!Normalize(path, p)) return nullptr;
  const Entry* e = const_cast<FakePc*>(this)->Find(p);
  return e ? &e->file : nullptr;
}

std::vector<std::string> FakePc::Names(const std::string& dir) const {
  std::string p;
  std::vector<std::string> out;
  if (!Normalize(dir, p)) return out;
  auto d = dirs_.find(p);
  if (d != dirs_.end())
    for (const Entry& e : d->second) out.push_back(e.name);
  return out;
}

// Decides whether a fault strikes this call. The first fault for the function and path settles it,
// and only calls that have such a fault are counted. With after = 5 the counter lets calls one to
// five pass, and the sixth and later ones fail. A short write returns false with the flag set, so
// that the caller carries on with half the data.
bool FakePc::Injected(uint8_t ah, const std::string& path, pc::Regs& r, bool* shortWrite) {
  for (const Fault& f : faults) {
    std::string fp;
    if (f.ah != ah || !Normalize(f.path, fp) || fp != path) continue;
    int& seen = callCounts_[{ah, path}];
    if (seen++ < f.after) return false;
    if (f.shortWrite && shortWrite) {
      *shortWrite = true;
      return false;
    }
    r.Fail(f.error);
    return true;
  }
  return false;
}

void FakePc::Int21(pc::Regs& r) {
  pc::Memory& mem = m_->Mem();
  auto name = [&] { return mem.ReadString(pc::FarPtr(r.ds, r.DX()), 512); };
  auto handle = [&]() -> Handle* {
    auto h = handles_.find(r.BX());
    return h == handles_.end() ? nullptr : &h->second;
  };
  // Success is the default result; a case only has to call Fail to replace it.
  r.Succeed();
  std::string p;
  switch (r.AH()) {
    case 0x1A:
      dta_ = pc::FarPtr(r.ds, r.DX());
      return;
    case 0x3C: {
      if (!Normalize(name(), p) || p.empty()) return r.Fail(3);
      size_t cut = p.rfind('\\');
      std::string dir = cut == std::string::npos ? "" : p.substr(0, cut);
      if (!dirs_.count(dir)) return r.Fail(3);
      // Comes after the path checks, so a call with a bad path gets its DOS error and does not
      // count towards a fault.
      if (Injected(0x3C, p, r)) return;
      if (Entry* e = Find(p)) {
        // A read-only file cannot be created over and gives error 5, access denied. Other existing
        // files are emptied and keep their place in the directory.
        if (e->file.attributes & 1) return r.Fail(5);
        e->file.data.clear();
        e->file.attributes = 0x20;
      } else {
        Dir(dir).push_back({cut == std::string::npos ? p : p.substr(cut + 1), FakeFile{}});
      }
      // A handle keeps the path and not a pointer to the entry, which would dangle once another
      // file is added to the directory.
      handles_[nextHandle_] = {p};
      offsets_[nextHandle_] = 0;
      r.SetAX(nextHandle_++);
      return;
    }
    case 0x3D:
      if (!Normalize(name(), p) || !Find(p)) return r.Fail(2);
      if (Injected(0x3D, p, r)) return;
      handles_[nextHandle_] = {p};
      offsets_[nextHandle_] = 0;
      r.SetAX(nextHandle_++);
      return;
    case 0x3E: {
      Handle* h = handle();
      if (!h) return r.Fail(6);
      // Copied first, since erasing the handle destroys the string. The handle is closed even when
      // a fault then reports an error.
      std::string path = h->path;
      handles_.erase(r.BX());
      Injected(0x3E, path, r);
      return;
    }
    case 0x3F: {
      Handle* h = handle();
      if (!h) return r.Fail(6);
      if (Injected(0x3F, h->path, r)) return;
      const Bytes& data = Find(h->path)->file.data;
      size_t& off = offsets_[r.BX()];
      // The inner min keeps the subtraction from wrapping below zero. At the end of the file n is
      // 0, which is a success with AX = 0, as in DOS.
      size_t n = std::min<size_t>(r.CX(), data.size() - std::min(off, data.size()));
      mem.WriteBlock(pc::FarPtr(r.ds, r.DX()), data.data() + off, n);
      off += n;
      r.SetAX(uint16_t(n));
      return;
    }
    case 0x40: {
      Handle* h = handle();
      if (!h) return r.Fail(6);
      bool shortWrite = false;
      if (Injected(0x40, h->path, r, &shortWrite)) return;
      Bytes& data = Find(h->path)->file.data;
      size_t& off = offsets_[r.BX()];
      // A short write stores half and still reports success, so AX below CX is the only sign of
      // it.
      size_t n = shortWrite ? r.CX() / 2 : r.CX();
      if (data.size() < off + n) data.resize(off + n);
      mem.ReadBlock(pc::FarPtr(r.ds, r.DX()), data.data() + off, n);
      off += n;
      r.SetAX(uint16_t(n));
      return;
    }
    case 0x43:
      if (!Normalize(name(), p) || !Find(p)) return r.Fail(2);
      if (r.AL() == 0) {
        r.SetCX(Find(p)->file.attributes);
      } else {
        // Faults apply only to setting attributes; reading them is neither counted nor failed.
        if (Injected(0x43, p, r)) return;
        Find(p)->file.attributes = r.CX();
      }
      return;
    case 0x4C:
      // Unwinds out of the running program to Run, which returns the code.
      throw pc::ProgramExit{r.AL()};
    case 0x4E: {
      std::string pattern;
      if (!Normalize(name(), pattern, true)) return r.Fail(3);
      size_t cut = pattern.rfind('\\');
      searchDir_ = cut == std::string::npos ? "" : pattern.substr(0, cut);
      std::string namePattern = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
      // The matching names are collected once, so files the program creates during the search do
      // not turn up in it.
      searchHits_.clear();
      searchNext_ = 0;
      auto d = dirs_.find(searchDir_);
      if (d == dirs_.end()) return r.Fail(3);
      for (const Entry& e : d->second) {
        bool hiddenOrSystem = e.file.attributes & 0x06;
        // Hidden and system files are reported only if the caller's mask in CX shares one of those
        // bits with them.
        if (hiddenOrSystem && !(r.CX() & e.file.attributes & 0x06)) continue;
        if (NameMatches(namePattern, e.name)) searchHits_.push_back(e.name);
      }
      [[fallthrough]];
    }
    case 0x4F: {
      // Find-first falls through to here for its first hit. AH still tells the two apart: no match
      // at all is error 2, and the end of the list is 12h.
      if (searchNext_ >= searchHits_.size()) return r.Fail(r.AH() == 0x4E ? 2 : 0x12);
      std::string hit = searchHits_[searchNext_++];
      const FakeFile& f = Find(searchDir_.empty() ? hit : searchDir_ + "\\" + hit)->file;
      // Offsets 15h to 1Eh are the result fields of a DOS search record. The name field has room
      // for 12 characters and a zero, hence the cut.
      mem.Write8(dta_ + 0x15, uint8_t(f.attributes));
      mem.Write16(dta_ + 0x16, f.time);
      mem.Write16(dta_ + 0x18, f.date);
      mem.Write32(dta_ + 0x1A, uint32_t(f.data.size()));
      mem.WriteString(dta_ + 0x1E, hit.substr(0, 12), true);
      return;
    }
    case 0x57: {
      Handle* h = handle();
      if (!h) return r.Fail(6);
      if (r.AL() != 1) return r.Fail(1);
      if (Injected(0x57, h->path, r)) return;
      FakeFile& f = Find(h->path)->file;
      f.time = r.CX();
      f.date = r.DX();
      return;
    }
    case 0x62:
      r.SetBX(kPsp);
      return;
    default:
      return r.Fail(1);
  }
}

void FakePc::Int10(pc::Regs& r) {
  switch (r.AH()) {
    case 0x02:
      cursorRow = r.DH();
      cursorCol = r.DL();
      return;
    case 0x03:
      r.SetDH(uint8_t(cursorRow));
      r.SetDL(uint8_t(cursorCol));
      return;
    case 0x06: {
      int lines = r.AL();
      int top = r.CH(), left = r.CL(), bottom = r.DH(), right = r.DL();
      for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col) {
          // Scrolls up by taking each row from further down. Going from top to bottom reads a row
          // before it is overwritten. Rows with no source are blanked with the attribute in BH,
          // and a count of 0 blanks the whole window.
          int from = row + lines;
          screen_[row * kCols + col] = lines && from <= bottom ? screen_[from * kCols + col]
                                                               : uint16_t(r.BH() << 8 | ' ');
        }
      return;
    }
    case 0x09: {
      int at = cursorRow * kCols + cursorCol;
      // Writes CX copies without moving the cursor. A long run continues on the next row and stops
      // at the end of the screen.
      for (int n = 0; n < r.CX() && at + n < kCols * kRows; ++n) screen_[at + n] = uint16_t(r.BL() << 8 | r.AL());
      return;
    }
    case 0x0F:
      r.SetAX(uint16_t(kCols << 8 | 3));
      r.SetBH(0);
      return;
    default:
      return;
  }
}

int FakePc::Run(const std::string& tail) {
  pc::Memory& mem = m_->Mem();
  // The PSP has 128 bytes for the length byte, the text and the carriage return, which leaves 126
  // for the text. The length does not count the carriage return.
  std::string t = tail.size() > 126 ? tail.substr(0, 126) : tail;
  mem.Write8(pc::FarPtr(kPsp, 0x80), uint8_t(t.size()));
  mem.WriteString(pc::FarPtr(kPsp, 0x81), t + "\r", false);
  try {
    // The program ends either by returning or through function 4Ch; both give an exit code of one
    // byte. Files and screen are kept for the test to inspect.
    return zelxpand::ZelxpandMain(*m_) & 0xFF;
  } catch (const pc::ProgramExit& e) {
    return e.code;
  }
}

// Trailing blanks are dropped, so expected texts need no padding to 80 columns, and an untouched
// row is the empty string.
std::string FakePc::Row(int row) const {
  std::string s;
  for (int c = 0; c < kCols; ++c) s += char(screen_[row * kCols + c] & 0xFF);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

uint8_t FakePc::Attr(int row, int col) const { return uint8_t(screen_[row * kCols + col] >> 8); }

// The last row is included, and every row ends in a newline, blank ones too.
std::string FakePc::Rows(int first, int last) const {
  std::string s;
  for (int r = first; r <= last; ++r) s += Row(r) + "\n";
  return s;
}

}  // namespace zxtest
