// Drives over host folders: names, path resolution, listings, attributes, times.
#include "pc/dos/host_fs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <set>

#include "pc/cp437.h"
#include "pc/dos/devices.h"

namespace pc {

namespace {

// Code page 437 case map for 80h-A5h: the lower-case letters with a capital in
// the code page get it, the others their plain capital letter.
constexpr std::array<uint8_t, 0x26> kUpperHigh = {
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80,  // 80 Ç ü é â ä à å ç
    0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,  // 88 ê ë è ï î ì Ä Å
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55,  // 90 É æ Æ ô ö ò û ù
    0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 98 ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,              // A0 á í ó ú ñ Ñ
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters a DOS file name may hold besides letters and digits.
bool IsDosNameChar(uint8_t c) {
  // Lower-case ASCII letters fail this test, so callers run DosUpper on a byte first. The
  // separators, the dot and the wildcards fail too and are handled before the call.
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
}

// UTF-8 to CP437 bytes; nullopt for invalid UTF-8 or characters outside CP437.
// Below 80h the bytes stand for themselves (name validity is checked later).
std::optional<std::string> Utf8ToCp437(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    Utf8Char u = DecodeUtf8(s);
    if (u.length == 0) return std::nullopt;
    uint8_t d = static_cast<uint8_t>(u.code);
    if (u.code >= 0x80) {
      // Only the upper half of the page: the glyphs of the control codes are
      // not characters of a file name.
      std::optional<uint8_t> high = UnicodeToCp437(u.code);
      if (!high || *high < 0x80) return std::nullopt;
      d = *high;
    }
    out += char(d);
    s.remove_prefix(u.length);
  }
  return out;
}

// The test for a final slash matters for a drive mapped to the host root "/", whose paths would
// otherwise start with two slashes. Host paths are also keys in attrs_ and listCache_, so one file
// has to be spelled one way.
std::string JoinHost(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Only directory, archive and read-only can be read off the host. Read-only follows the owner's
// write bit alone and is not reported for directories. Hidden, system and a cleared archive bit
// come from attrs_, which the callers merge in.
uint8_t AttrFromStat(const struct stat& st) {
  uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= dosattr::kDirectory;
  } else {
    a |= dosattr::kArchive;
    if (!(st.st_mode & S_IWUSR)) a |= dosattr::kReadOnly;
  }
  return a;
}

}  // namespace

// --- names --------------------------------------------------------------------------

uint8_t DosUpper(uint8_t c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 32);
  // The table starts at 80h: 82h (é) reads index 2 and becomes 90h (É). Bytes past its end stay as
  // they are.
  if (c >= 0x80 && c < 0x80 + kUpperHigh.size()) return kUpperHigh[c - 0x80];
  return c;
}

// A host name that does not fit 8.3 is rejected, not shortened, so DOS programs do not see that
// file. "readme.txt" gives "README.TXT", while ".profile", "a.b.c" and "longfilename" give
// nullopt.
std::optional<std::string> HostToDosName(std::string_view hostName) {
  std::optional<std::string> cp = Utf8ToCp437(hostName);
  if (!cp || cp->empty()) return std::nullopt;
  std::string& s = *cp;
  // Lengths are counted after the conversion, when a character is one byte: é takes two bytes in
  // UTF-8 but one of the eight places here.
  size_t dot = s.find('.');
  size_t nameLen = dot == std::string::npos ? s.size() : dot;
  if (nameLen == 0 || nameLen > 8) return std::nullopt;
  if (dot != std::string::npos) {
    size_t extLen = s.size() - dot - 1;
    // A host name ending in a dot is refused because NormalizeComponent drops such a dot, so no
    // DOS path could ever match it.
    if (extLen == 0 || extLen > 3 || s.find('.', dot + 1) != std::string::npos) return std::nullopt;
  }
  for (char& ch : s) {
    if (ch == '.') continue;
    ch = char(DosUpper(uint8_t(ch)));
    if (!IsDosNameChar(uint8_t(ch))) return std::nullopt;
  }
  return s;
}

// The way back from HostToDosName for a name, but in the capitals of the DOS form. Lookup probes
// this spelling first, and Resolve uses it for a name that does not exist yet.
std::string DosToHostName(std::string_view dosName) {
  std::string out;
  for (char ch : dosName) {
    uint8_t c = uint8_t(ch);
    AppendUtf8(out, c < 0x80 ? char32_t(c) : Cp437ToUnicode(c));
  }
  return out;
}

// Brings one path component to the form Lookup compares. Unlike HostToDosName it cuts long parts
// instead of refusing them: "longfilename.text" becomes "LONGFILE.TEX", and "foo." becomes "FOO".
// A second dot, a forbidden character or an empty name part gives kBad, with out left empty.
NameKind NormalizeComponent(std::string_view in, std::string& out) {
  out.clear();
  size_t dot = in.find('.');
  std::string_view name = in.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : in.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return NameKind::kBad;
  bool wild = false;
  auto take = [&](std::string_view part, size_t max, std::string& to) {
    for (char ch : part) {
      uint8_t c = DosUpper(uint8_t(ch));
      if (c == '*' || c == '?') {
        wild = true;
      } else if (!IsDosNameChar(c)) {
        return false;
      }
      // Characters beyond the limit are dropped only after the checks above, so a forbidden one
      // still makes the whole name bad.
      if (to.size() < max) to += char(c);
    }
    return true;
  };
  std::string n, e;
  if (!take(name, 8, n) || !take(ext, 3, e)) return NameKind::kBad;
  if (n.empty()) return NameKind::kBad;
  out = e.empty() ? n : n + "." + e;
  return wild ? NameKind::kWild : NameKind::kPlain;
}

FcbName ToFcbName(std::string_view name) {
  FcbName f;
  f.fill(' ');
  // The dot entries need their own case: split at the first dot, they would have an empty name
  // part.
  if (name == "." || name == "..") {
    for (size_t i = 0; i < name.size(); ++i) f[i] = '.';
    return f;
  }
  size_t dot = name.find('.');
  auto fill = [&](std::string_view part, size_t at, size_t len) {
    for (size_t i = 0; i < len && i < part.size(); ++i) {
      if (part[i] == '*') {
        // A star fills the rest of its own field and ends it, so anything after it is ignored:
        // "A*B" matches the same names as "A*".
        for (size_t k = i; k < len; ++k) f[at + k] = '?';
        return;
      }
      f[at + i] = char(DosUpper(uint8_t(part[i])));
    }
  };
  fill(name.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
  return f;
}

// A question mark also matches the padding spaces, so "A?" finds both "A" and "AB", and "*.*"
// finds names without an extension. Only question marks in the pattern are wild.
bool FcbMatch(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// --- time stamps --------------------------------------------------------------------

DosStamp StampFromUnix(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // A DOS date cannot express anything before 1980, so such times and failed conversions become
  // midnight on 1 January 1980.
  if (!localtime_r(&tt, &tm)) return DosStamp{0, uint16_t(1 << 5 | 1)};
  int year = tm.tm_year + 1900;
  if (year < 1980) return DosStamp{0, uint16_t(1 << 5 | 1)};
  // Seven bits of year end at 1980 + 127 = 2107. Later times are held at the last stamp of that
  // year, 23:59:58, the 29 being in units of two seconds.
  if (year > 2107) return DosStamp{uint16_t(23 << 11 | 59 << 5 | 29), uint16_t(127 << 9 | 12 << 5 | 31)};
  DosStamp s;
  // Seconds are halved to fit five bits, so an odd second is lost. 14:30:21 packs to 73CAh and
  // reads back as 14:30:20; the date 5 March 2024 packs to 5865h.
  s.time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  s.date = uint16_t((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  return s;
}

int64_t UnixFromStamp(DosStamp s) {
  std::tm tm{};
  tm.tm_year = 80 + (s.date >> 9);
  // A zero month or day, as in an all-zero stamp, is raised to 1; otherwise mktime would roll back
  // into the month or year before. Values too large, such as month 13, roll forward.
  tm.tm_mon = std::max(1, (s.date >> 5) & 15) - 1;
  tm.tm_mday = std::max(1, s.date & 31);
  tm.tm_hour = s.time >> 11;
  tm.tm_min = (s.time >> 5) & 63;
  tm.tm_sec = (s.time & 31) * 2;
  // The stamp holds local time without a daylight-saving flag, so mktime is left to work it out
  // for that date.
  tm.tm_isdst = -1;
  return int64_t(std::mktime(&tm));
}

// --- drives ---------------------------------------------------------------------------

HostFs::HostFs(const MachineConfig& config) {
  std::vector<DriveMapping> maps = config.drives;
  // With no drives configured, the host's working directory becomes drive C.
  if (maps.empty()) {
    std::error_code ec;
    maps.push_back(DriveMapping{'C', std::filesystem::current_path(ec).string()});
  }
  for (const DriveMapping& d : maps) {
    char letter = char(DosUpper(uint8_t(d.letter)));
    if (letter < 'A' || letter > 'Z') continue;
    std::error_code ec;
    // The root is stored with its links resolved because Inside compares it as text with other
    // canonical paths. A mapping whose folder is missing or is no directory is skipped silently;
    // when a letter comes twice, the later usable mapping wins.
    std::filesystem::path root = std::filesystem::canonical(d.hostDir, ec);
    if (ec || !std::filesystem::is_directory(root, ec)) continue;
    Drive& drv = drives_[size_t(letter - 'A')];
    drv.valid = true;
    drv.root = root.string();
  }
  int want = DosUpper(uint8_t(config.currentDrive)) - 'A';
  if (want >= 0 && want < 26 && drives_[size_t(want)].valid) {
    current_ = want;
  } else {
    // If the configured drive is not usable, the lowest mapped letter becomes current.
    for (int i = 0; i < 26; ++i)
      if (drives_[size_t(i)].valid) {
        current_ = i;
        break;
      }
  }
}

bool HostFs::DriveValid(int drive) const {
  return drive >= 0 && drive < 26 && drives_[size_t(drive)].valid;
}

void HostFs::SetCurrentDrive(int drive) {
  if (DriveValid(drive)) current_ = drive;
}

// The count reaches up to the highest mapped letter, gaps included, and is at least 5. C alone
// gives 5, while C and H give 8.
int HostFs::LogicalDrives() const {
  int n = 5;
  for (int i = 0; i < 26; ++i)
    if (drives_[size_t(i)].valid) n = std::max(n, i + 1);
  return n;
}

// The result has no drive letter and no leading backslash, so the root gives an empty string, as
// does an unmapped drive.
std::string HostFs::CurrentDir(int drive) const {
  std::string s;
  if (!DriveValid(drive)) return s;
  for (const std::string& c : drives_[size_t(drive)].cwd) {
    if (!s.empty()) s += '\\';
    s += c;
  }
  return s;
}

bool HostFs::IsCurrentDir(int drive, const std::vector<std::string>& dirs) const {
  return DriveValid(drive) && drives_[size_t(drive)].cwd == dirs;
}

// The drive must be valid, since drives_ is indexed unchecked. A path that does not exist, or a
// dangling link, counts as outside.
bool HostFs::Inside(int drive, const std::string& hostPath) const {
  std::error_code ec;
  std::filesystem::path c = std::filesystem::canonical(hostPath, ec);
  if (ec) return false;
  const std::string& root = drives_[size_t(drive)].root;
  std::string s = c.string();
  if (s == root) return true;
  // The closing slash keeps a sibling out: with root "/games", the path "/games2/x" must not pass
  // as inside.
  std::string prefix = root.back() == '/' ? root : root + "/";
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Finds the host entry for a DOS name already in upper-case 8.3 form. When nothing is returned,
// escapes tells a link that leaves the drive or cannot be followed from a name that is simply
// absent.
std::optional<HostFs::Found> HostFs::Lookup(int drive, const std::string& hostDir,
                                            const std::string& dosName, bool& escapes) const {
  escapes = false;
  auto check = [&](const std::string& hostName) -> std::optional<Found> {
    std::string path = JoinHost(hostDir, hostName);
    struct stat st;
    // lstat sees the link itself, so its target is checked before it is followed. The later stat
    // then replaces st with the target's data, which decides between file and directory.
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
      if (!Inside(drive, path) || stat(path.c_str(), &st) != 0) {
        escapes = true;
        return std::nullopt;
      }
    }
    // Pipes, sockets and device nodes are not files DOS could use.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return std::nullopt;
    return Found{hostName, S_ISDIR(st.st_mode)};
  };
  // The upper-case spelling sorts before every other spelling of the same
  // name, so trying it first picks the same entry as the sorted scan.
  std::string direct = DosToHostName(dosName);
  if (std::optional<Found> f = check(direct)) return f;
  if (escapes) return std::nullopt;
  DIR* d = opendir(hostDir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::optional<std::string> dn = HostToDosName(n);
    if (dn && *dn == dosName) names.push_back(n);
  }
  closedir(d);
  // readdir promises no order, so sorting makes the choice among several spellings repeatable.
  // List sorts host names the same way.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    if (std::optional<Found> f = check(n)) return f;
    if (escapes) return std::nullopt;
  }
  return std::nullopt;
}

// Works in two stages: the path is first reduced to components as text, then followed on the host.
// A missing last component is no error: exists stays false and hostPath says where the file would
// be created.
Resolved HostFs::Resolve(std::string_view path) const {
  Resolved res;
  size_t i = 0;
  int drive = current_;
  if (path.size() >= 2 && path[1] == ':') {
    uint8_t letter = DosUpper(uint8_t(path[0]));
    if (letter < 'A' || letter > 'Z') {
      res.error = doserr::kPathNotFound;
      return res;
    }
    drive = letter - 'A';
    i = 2;
  }
  res.drive = drive;
  if (!DriveValid(drive)) {
    res.error = doserr::kPathNotFound;
    return res;
  }
  std::vector<std::string> comps;
  if (i < path.size() && IsSeparator(path[i])) {
    ++i;
  } else {
    // Each drive has its own current directory, so "D:X" starts from that of D. With \A\B current,
    // "..\X.TXT" leaves A in dirs and X.TXT as the name.
    comps = drives_[size_t(drive)].cwd;
  }
  std::vector<std::string_view> parts;
  while (i <= path.size()) {
    size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  // Empty parts (doubled or trailing separators) are skipped; the final
  // component is the last part that is not empty.
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string_view p = parts[k];
    bool last = k + 1 == parts.size();
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      // At the root ".." is ignored, so dots cannot climb above the mapped folder.
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    if (last) {
      // Only the last part can name a device; the same word earlier in the path is looked up as a
      // directory.
      if (std::optional<Device> dev = DeviceFromName(p)) {
        res.isDevice = true;
        res.deviceName = dev->name;
      }
      res.given = std::string(p);
    }
    std::string norm;
    NameKind kind = NormalizeComponent(p, norm);
    if (kind == NameKind::kBad || (kind == NameKind::kWild && !last)) {
      // The position of a bad component picks the error: file not found for the last one, path not
      // found for one before it.
      if (last && !res.isDevice) {
        res.error = doserr::kFileNotFound;
        return res;
      }
      if (!last) {
        res.error = doserr::kPathNotFound;
        return res;
      }
      norm = std::string(p);  // a device with a colon: the name stays as given
    }
    if (last) res.wild = kind == NameKind::kWild;
    comps.push_back(norm);
  }
  if (!comps.empty()) {
    res.name = comps.back();
    comps.pop_back();
  }
  if (res.given.empty()) res.given = res.name;  // the path ended in "." or ".."
  res.dirs = comps;
  // Follow the directories on the host.
  std::string host = drives_[size_t(drive)].root;
  // The directories are checked for devices too, so NUL in a directory that does not exist fails
  // with path not found.
  for (const std::string& c : res.dirs) {
    bool escapes = false;
    std::optional<Found> f = Lookup(drive, host, c, escapes);
    if (!f || !f->isDir) {
      res.error = doserr::kPathNotFound;
      return res;
    }
    host = JoinHost(host, f->hostName);
  }
  res.hostDir = host;
  if (res.isDevice) return res;
  if (res.name.empty()) {
    res.hostPath = host;
    res.exists = true;
    res.isDir = true;
    return res;
  }
  if (res.wild) return res;
  bool escapes = false;
  std::optional<Found> f = Lookup(drive, host, res.name, escapes);
  // An escaping link is refused instead of treated as absent, because an absent name gets a
  // hostPath for creation, and creating there could follow the link out of the drive.
  if (escapes) {
    res.error = doserr::kAccessDenied;
    return res;
  }
  if (f) {
    res.exists = true;
    res.isDir = f->isDir;
    res.hostPath = JoinHost(host, f->hostName);
  } else {
    res.hostPath = JoinHost(host, DosToHostName(res.name));
  }
  return res;
}

uint16_t HostFs::ChangeDir(std::string_view path) {
  Resolved r = Resolve(path);
  if (r.error) return doserr::kPathNotFound;
  if (r.isDevice || r.wild || !r.exists || !r.isDir) return doserr::kPathNotFound;
  std::vector<std::string> dirs = r.dirs;
  if (!r.name.empty()) dirs.push_back(r.name);
  size_t len = 0;
  // Each component counts one extra for its separator or, at the end, the terminating zero:
  // GAMES\SAVE gives 6 + 5 = 11.
  for (const std::string& c : dirs) len += c.size() + 1;
  if (len > 63) return doserr::kPathNotFound;  // 47h hands back at most 64 bytes
  // This changes the directory of the drive named in the path; the current drive stays the same.
  drives_[size_t(r.drive)].cwd = dirs;
  return 0;
}

DirEntry HostFs::EntryFor(const std::string& hostPath, const std::string& dosName,
                          const std::string& hostName) const {
  DirEntry e;
  e.dosName = dosName;
  e.hostName = hostName;
  struct stat st;
  if (stat(hostPath.c_str(), &st) == 0) {
    e.attr = AttrFromStat(st);
    auto it = attrs_.find(hostPath);
    // The stored value replaces the archive bit from the host as well as adding hidden and system,
    // so a file stored as hidden alone shows no archive bit. Read-only and directory still come
    // from the host.
    if (it != attrs_.end())
      e.attr = uint8_t((e.attr & (dosattr::kReadOnly | dosattr::kDirectory)) | it->second);
    // Sizes beyond 32 bits are held at FFFFFFFFh instead of wrapping to a small number.
    e.size = S_ISDIR(st.st_mode) ? 0 : uint32_t(std::min<int64_t>(st.st_size, 0xFFFFFFFF));
    e.stamp = StampFromUnix(int64_t(st.st_mtime));
  }
  return e;
}

// The reference points into the cache, and its contents are replaced when the folder is listed
// again under a new generation. DirSearch::Continue keeps an index into this list, so the entries
// need a fixed order.
const std::vector<DirEntry>& HostFs::List(int drive, const std::vector<std::string>& dirs) {
  static const std::vector<DirEntry> kNone;
  if (!DriveValid(drive)) return kNone;
  std::string host = drives_[size_t(drive)].root;
  for (const std::string& c : dirs) {
    bool escapes = false;
    std::optional<Found> f = Lookup(drive, host, c, escapes);
    if (!f || !f->isDir) return kNone;
    host = JoinHost(host, f->hostName);
  }
  CachedList& cache = listCache_[host];
  if (cache.generation == generation_) return cache.entries;
  cache.generation = generation_;
  cache.entries.clear();
  std::vector<std::pair<std::string, std::string>> names;  // host, DOS
  if (DIR* d = opendir(host.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::optional<std::string> dn = HostToDosName(n);
      // A host file with a device's name is left out, since Resolve would take that name for the
      // device.
      if (!dn || DeviceFromName(*dn)) continue;
      names.emplace_back(n, *dn);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::set<std::string> seen;
  std::vector<DirEntry> found;
  for (const auto& [hostName, dosName] : names) {
    if (!seen.insert(dosName).second) continue;  // another spelling came first
    std::string path = JoinHost(host, hostName);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode) && !Inside(drive, path)) continue;
    // This stat overwrites the link's own data with the target's, so it has to come after both the
    // link test and the Inside check.
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    found.push_back(EntryFor(path, dosName, hostName));
  }
  std::sort(found.begin(), found.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.dosName < b.dosName; });
  // A root directory has no dot entries. Elsewhere they stand ahead of the sorted names, and ".."
  // repeats the attributes and time of ".".
  if (!dirs.empty()) {
    DirEntry dot = EntryFor(host, ".", "");
    DirEntry dotdot = dot;
    dotdot.dosName = "..";
    cache.entries.push_back(dot);
    cache.entries.push_back(dotdot);
  }
  cache.entries.insert(cache.entries.end(), found.begin(), found.end());
  return cache.entries;
}

// --- attributes ---------------------------------------------------------------------

uint8_t HostFs::Attributes(const std::string& hostPath) const {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return 0;
  uint8_t a = AttrFromStat(st);
  auto it = attrs_.find(hostPath);
  if (it != attrs_.end()) a = uint8_t((a & (dosattr::kReadOnly | dosattr::kDirectory)) | it->second);
  return a;
}

// Splits the attributes in two: read-only goes into the host file's mode, while hidden, system and
// archive are kept in attrs_ under the host path.
uint16_t HostFs::SetAttributes(const std::string& hostPath, uint8_t attr) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return doserr::kFileNotFound;
  bool dir = S_ISDIR(st.st_mode);
  if (attr & (dosattr::kVolume | dosattr::kDevice | 0x80)) return doserr::kAccessDenied;
  // The directory bit cannot be put on a file, but a directory may be named without it and stays a
  // directory.
  if (bool(attr & dosattr::kDirectory) != dir && (attr & dosattr::kDirectory))
    return doserr::kAccessDenied;
  if (!dir) {
    mode_t mode = st.st_mode & 07777;
    // Setting read-only takes the write bit from everyone, and clearing it gives it back to the
    // owner alone: 0664 becomes 0444, then 0644.
    mode_t want = (attr & dosattr::kReadOnly) ? mode_t(mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                                              : mode_t(mode | S_IWUSR);
    if (want != mode && chmod(hostPath.c_str(), want) != 0) return doserr::kAccessDenied;
  }
  uint8_t kept = uint8_t(attr & (dosattr::kHidden | dosattr::kSystem | dosattr::kArchive));
  uint8_t deflt = dir ? 0 : dosattr::kArchive;
  // Only departures from the host default are stored. A file with its archive bit cleared needs an
  // entry holding 0, because having no entry means archive is set.
  if (kept == deflt) {
    attrs_.erase(hostPath);
  } else {
    attrs_[hostPath] = kept;
  }
  // Cached listings carry the old attributes and must be built anew.
  Touch();
  return 0;
}

void HostFs::MoveAttributes(const std::string& from, const std::string& to) {
  auto it = attrs_.find(from);
  attrs_.erase(to);
  // The old entry of the target name is dropped even when the source has none, so the arriving
  // file does not take over the attributes of the one it replaced.
  if (it == attrs_.end()) return;
  uint8_t a = it->second;
  attrs_.erase(it);
  attrs_[to] = a;
}

// Entries are keyed by path, so one left behind would pass to a new file of the same name.
void HostFs::ForgetAttributes(const std::string& hostPath) { attrs_.erase(hostPath); }

void HostFs::MarkArchive(const std::string& hostPath) {
  auto it = attrs_.find(hostPath);
  // Without an entry a file already shows the archive bit through AttrFromStat, so there is
  // nothing to set.
  if (it == attrs_.end()) return;
  it->second |= dosattr::kArchive;
}

}  // namespace pc
