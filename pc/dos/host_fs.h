// Drives mapped to host folders: DOS path resolution that never leaves a drive's
// folder, 8.3 names (CP437, upper case) matched against host names without
// regard to case, directory listings, attributes and DOS time stamps; and the
// directory search of int 21h 4Eh/4Fh over them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/config.h"
#include "pc/cpu/regs.h"
#include "pc/types.h"

namespace pc {

class Machine;

// DOS error numbers returned in AX with the carry flag.
namespace doserr {
inline constexpr uint16_t kInvalidFunction = 0x01;
inline constexpr uint16_t kFileNotFound = 0x02;
inline constexpr uint16_t kPathNotFound = 0x03;
inline constexpr uint16_t kTooManyOpenFiles = 0x04;
inline constexpr uint16_t kAccessDenied = 0x05;
inline constexpr uint16_t kInvalidHandle = 0x06;
inline constexpr uint16_t kNoMemory = 0x08;
inline constexpr uint16_t kInvalidAccess = 0x0C;
inline constexpr uint16_t kInvalidData = 0x0D;
inline constexpr uint16_t kInvalidDrive = 0x0F;
inline constexpr uint16_t kCurrentDirectory = 0x10;
inline constexpr uint16_t kNotSameDevice = 0x11;
inline constexpr uint16_t kNoMoreFiles = 0x12;
inline constexpr uint16_t kWriteFault = 0x1D;
inline constexpr uint16_t kReadFault = 0x1E;
inline constexpr uint16_t kSharingViolation = 0x20;
inline constexpr uint16_t kLockViolation = 0x21;
inline constexpr uint16_t kDiskFull = 0x27;
inline constexpr uint16_t kFileExists = 0x50;
inline constexpr uint16_t kFailOnInt24 = 0x53;
}  // namespace doserr

// DOS file attribute bits.
namespace dosattr {
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSystem = 0x04;
inline constexpr uint8_t kVolume = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
inline constexpr uint8_t kDevice = 0x40;
}  // namespace dosattr

// --- names ---------------------------------------------------------------------
// DOS's upper case of a CP437 byte (the accented letters by the code page 437
// case map).
uint8_t DosUpper(uint8_t c);
// The DOS (CP437, upper case) form of a host directory entry name when it is a
// valid 8.3 name; host names are UTF-8, and only CP437 characters are visible.
std::optional<std::string> HostToDosName(std::string_view hostName);
// The host (UTF-8) name for a DOS name.
std::string DosToHostName(std::string_view dosName);

enum class NameKind : uint8_t { kPlain, kWild, kBad };
// One path component as a program gives it: folded to upper case and cut to
// 8.3 the way DOS does; kWild when it holds '*' or '?', kBad when it holds a
// character no DOS name may contain.
NameKind NormalizeComponent(std::string_view in, std::string& out);
// An 8.3 name or pattern as the 11 characters of a directory entry (blank
// padded); '*' fills the rest of its field with '?'.
using FcbName = std::array<char, 11>;
FcbName ToFcbName(std::string_view name);
// DOS wildcard match: '?' matches any character, also the padding blank.
bool FcbMatch(const FcbName& pattern, const FcbName& name);

// --- time stamps ----------------------------------------------------------------
struct DosStamp {
  uint16_t time = 0;  // hours << 11 | minutes << 5 | seconds / 2
  uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
};
// Host seconds since 1970 to the local DOS time and date (clamped to
// 1980..2107), and back.
DosStamp StampFromUnix(int64_t t);
int64_t UnixFromStamp(DosStamp s);

// --- the drives -------------------------------------------------------------------
struct DirEntry {
  std::string dosName;   // "NAME.EXT", "." or ".."
  std::string hostName;  // name in the host folder (empty for "." and "..")
  uint8_t attr = 0;
  uint32_t size = 0;
  DosStamp stamp;
};

// A DOS path taken apart and found on the host.
struct Resolved {
  uint16_t error = 0;              // DOS error, 0 when the path could be followed
  int drive = 0;                   // 0 = A:
  std::vector<std::string> dirs;   // DOS components of the containing directory
  std::string name;                // final component (DOS form); empty for a root
  std::string given;               // final component as the caller wrote it
  bool wild = false;               // the final component holds wildcards
  bool isDevice = false;           // the final component names a device
  std::string deviceName;          // then its name ("CON", "LPT1", ...)
  std::string hostDir;             // host folder of the containing directory
  std::string hostPath;            // host path of the entry (existing or to be made)
  bool exists = false;
  bool isDir = false;
};

class HostFs {
 public:
  explicit HostFs(const MachineConfig& config);

  bool DriveValid(int drive) const;
  int CurrentDrive() const { return current_; }
  void SetCurrentDrive(int drive);
  // LASTDRIVE: the number of logical drives (at least 5, as DOS reports).
  int LogicalDrives() const;
  // The drive's current directory without drive and leading '\' ("SUB\DIR").
  std::string CurrentDir(int drive) const;
  // Changes the current directory of the drive the path names (3Bh).
  uint16_t ChangeDir(std::string_view path);
  // True when the directory is the current directory of its drive.
  bool IsCurrentDir(int drive, const std::vector<std::string>& dirs) const;
  const std::string& Root(int drive) const { return drives_[size_t(drive)].root; }

  // Takes a DOS path apart (drive, '\' or '/', '.' and '..', never above the
  // root) and follows it on the host. Wildcards are allowed in the final
  // component only (flagged, not looked up).
  Resolved Resolve(std::string_view dosPath) const;

  // The visible entries of a directory, sorted by DOS name; "." and ".." first
  // in a subdirectory. Uses a cache that any change made through this object
  // invalidates.
  const std::vector<DirEntry>& List(int drive, const std::vector<std::string>& dirs);
  // Drops cached listings (call after any change to a folder).
  void Touch() { ++generation_; }

  // Attributes of an existing host entry: read-only from the host's write
  // permission, directory, and hidden/system/archive as last set (archive on
  // by default for files).
  uint8_t Attributes(const std::string& hostPath) const;
  uint16_t SetAttributes(const std::string& hostPath, uint8_t attr);
  // Keeps the remembered attribute bits in step with renames and deletions.
  void MoveAttributes(const std::string& from, const std::string& to);
  void ForgetAttributes(const std::string& hostPath);
  // A write sets the archive bit again.
  void MarkArchive(const std::string& hostPath);

 private:
  struct Drive {
    bool valid = false;
    std::string root;               // canonical host folder
    std::vector<std::string> cwd;   // DOS components
  };
  struct Found {
    std::string hostName;
    bool isDir = false;
  };
  // Finds the host entry for a DOS name in a host folder; refuses symlinks
  // that lead out of the drive.
  std::optional<Found> Lookup(int drive, const std::string& hostDir, const std::string& dosName,
                              bool& escapes) const;
  bool Inside(int drive, const std::string& hostPath) const;
  DirEntry EntryFor(const std::string& hostPath, const std::string& dosName,
                    const std::string& hostName) const;

  std::array<Drive, 26> drives_{};
  int current_ = 2;
  // hidden/system/archive bits set by programs, by host path
  std::map<std::string, uint8_t> attrs_;
  struct CachedList {
    uint64_t generation = 0;
    std::vector<DirEntry> entries;
  };
  std::map<std::string, CachedList> listCache_;
  uint64_t generation_ = 1;
};

// The directory search of int 21h 4Eh/4Fh (find.cpp). The DTA's first 21
// bytes hold the search: drive, the 11-character pattern, the attribute mask,
// the index of the next entry and the number of the searched directory.
class DirSearch {
 public:
  DirSearch(Machine& m, HostFs& fs) : m_(m), fs_(fs) {}
  void First(Regs& r, FarPtr dta);
  void Next(Regs& r, FarPtr dta);

 private:
  // Finds the next matching entry from index on and fills the DTA.
  uint16_t Continue(FarPtr dta, uint16_t noMatchError);
  Machine& m_;
  HostFs& fs_;
  struct SearchDir {
    int drive;
    std::vector<std::string> dirs;
  };
  std::vector<SearchDir> dirs_;  // searched directories; the DTA holds the index
};

}  // namespace pc
