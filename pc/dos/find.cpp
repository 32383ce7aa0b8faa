// Find first / find next (int 21h 4Eh/4Fh): the DOS wildcard and attribute
// rules over a directory listing, with the search state in the DTA.
#include "pc/dos/host_fs.h"
#include "pc/machine.h"

namespace pc {

namespace {

// The DTA's reserved part as this DOS uses it.
constexpr uint16_t kDtaDrive = 0x00;    // drive number + 1
constexpr uint16_t kDtaPattern = 0x01;  // 11 characters
constexpr uint16_t kDtaSearchAttr = 0x0C;
constexpr uint16_t kDtaIndex = 0x0D;    // next directory entry to look at
constexpr uint16_t kDtaDir = 0x0F;      // number of the searched directory
constexpr uint16_t kDtaMark = 0x11;     // "FS" once a search has started
// The found entry.
constexpr uint16_t kDtaAttr = 0x15;
constexpr uint16_t kDtaTime = 0x16;
constexpr uint16_t kDtaDate = 0x18;
constexpr uint16_t kDtaSize = 0x1A;
constexpr uint16_t kDtaName = 0x1E;
constexpr size_t kDtaNameLen = 13;

constexpr uint8_t kSpecialAttrs = dosattr::kHidden | dosattr::kSystem | dosattr::kDirectory;

void WriteFound(Memory& mem, FarPtr dta, const std::string& name, uint8_t attr, DosStamp st,
                uint32_t size) {
  mem.Write8(dta + kDtaAttr, attr);
  mem.Write16(dta + kDtaTime, st.time);
  mem.Write16(dta + kDtaDate, st.date);
  mem.Write32(dta + kDtaSize, size);
  mem.Fill(dta + kDtaName, 0, kDtaNameLen);
  mem.WriteString(dta + kDtaName, name.substr(0, kDtaNameLen - 1));
}

}  // namespace

void DirSearch::First(Regs& r, FarPtr dta) {
  Memory& mem = m_.Mem();
  std::string path = mem.ReadString(FarPtr(r.ds, r.DX()), 128);
  uint8_t attrMask = r.CL();
  // A new search sees the folder as it is now (other programs may have changed it).
  fs_.Touch();
  Resolved res = fs_.Resolve(path);
  if (res.error) return r.Fail(res.error);
  mem.Write8(dta + kDtaMark, 0);
  if (res.isDevice) {
    // A device is found in any directory, as a zero-length entry.
    WriteFound(mem, dta, res.deviceName, dosattr::kDevice, DosStamp{}, 0);
    r.SetAX(0);
    return r.Succeed();
  }
  // No volume labels on these drives; a search for labels alone finds none.
  if (res.name.empty() || attrMask == dosattr::kVolume) return r.Fail(doserr::kNoMoreFiles);
  uint16_t id = 0;
  while (id < dirs_.size() && !(dirs_[id].drive == res.drive && dirs_[id].dirs == res.dirs)) ++id;
  if (id == dirs_.size()) dirs_.push_back(SearchDir{res.drive, res.dirs});
  FcbName pattern = ToFcbName(res.name);
  mem.Write8(dta + kDtaDrive, uint8_t(res.drive + 1));
  mem.WriteBlock(dta + kDtaPattern, pattern.data(), pattern.size());
  mem.Write8(dta + kDtaSearchAttr, attrMask);
  mem.Write16(dta + kDtaIndex, 0);
  mem.Write16(dta + kDtaDir, id);
  mem.Write8(dta + kDtaMark, 'F');
  mem.Write8(dta + kDtaMark + 1, 'S');
  uint16_t err = Continue(dta, res.wild ? doserr::kNoMoreFiles : doserr::kFileNotFound);
  if (err) return r.Fail(err);
  r.SetAX(0);
  r.Succeed();
}

void DirSearch::Next(Regs& r, FarPtr dta) {
  Memory& mem = m_.Mem();
  if (mem.Read8(dta + kDtaMark) != 'F' || mem.Read8(dta + kDtaMark + 1) != 'S')
    return r.Fail(doserr::kNoMoreFiles);
  uint16_t err = Continue(dta, doserr::kNoMoreFiles);
  if (err) return r.Fail(err);
  r.SetAX(0);
  r.Succeed();
}

uint16_t DirSearch::Continue(FarPtr dta, uint16_t noMatchError) {
  Memory& mem = m_.Mem();
  uint16_t id = mem.Read16(dta + kDtaDir);
  if (id >= dirs_.size()) return doserr::kNoMoreFiles;
  FcbName pattern;
  mem.ReadBlock(dta + kDtaPattern, pattern.data(), pattern.size());
  uint8_t attrMask = mem.Read8(dta + kDtaSearchAttr);
  uint16_t index = mem.Read16(dta + kDtaIndex);
  const SearchDir& sd = dirs_[id];
  const std::vector<DirEntry>& list = fs_.List(sd.drive, sd.dirs);
  for (size_t i = index; i < list.size(); ++i) {
    const DirEntry& e = list[i];
    // Normal files always match; hidden, system and directory entries only
    // when the mask asks for each of their bits.
    if ((e.attr & kSpecialAttrs) & ~attrMask) continue;
    if (!FcbMatch(pattern, ToFcbName(e.dosName))) continue;
    WriteFound(mem, dta, e.dosName, e.attr, e.stamp, e.size);
    mem.Write16(dta + kDtaIndex, uint16_t(i + 1));
    return 0;
  }
  mem.Write16(dta + kDtaIndex, uint16_t(list.size()));
  return noMatchError;
}

}  // namespace pc
