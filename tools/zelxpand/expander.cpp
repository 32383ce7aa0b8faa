// ZELXPAND's program body: banner and usage, one packed file or a wildcard
// loop, the header checks, output naming, the decoder's block callbacks with
// the progress line, time stamp and attributes, and the fatal messages.
#include "tools/zelxpand/expander.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace zelxpand {

namespace {

// The program's data in its own memory block, from the paragraph after its PSP.
constexpr uint16_t kDtaOffset = 0x0000;  // find first/next (43 bytes)
constexpr uint16_t kPathOffset = 0x0040;
constexpr uint16_t kPathSize = 0x0200;  // directory (<= 127) and a name (<= 255)
constexpr uint16_t kHeaderOffset = 0x0240;
// A stored name's length is a single byte, so the longest name, 255 bytes, still fits.
constexpr uint16_t kHeaderSize = 0x0100;
// One buffer serves both packed reads and expanded writes. Each callback finishes its copy to or
// from the decoder's own arrays before returning, so neither depends on what the other left here.
constexpr uint16_t kTransferOffset = 0x0400;
constexpr uint32_t kDataBytes = kTransferOffset + kBufferSize;
static_assert(kPathOffset + kPathSize <= kHeaderOffset && kHeaderOffset + kHeaderSize <= kTransferOffset);
static_assert(kDataBytes <= 0x10000, "one segment");
constexpr uint16_t kDtaNameOffset = 0x1E;  // found name, ASCIIZ, at most 13 bytes
// 01h + 02h + 04h + 20h; without 10h and 08h the search does not return directories or volume
// labels.
constexpr uint16_t kSearchAttributes = 0x27;  // read-only, hidden, system, archive

constexpr char kBanner[] = "ZEL-Expansion-Utility v1.0 (Feb 17 1994)";
constexpr char kNotice[] = "Stellt gepackte .LZK-Dateien wieder her.";
constexpr char kUsageCall[] = "Aufruf: ZELXPAND infile [outfile]";
// Code page 437: 81h is "ü", 94h is "ö".
constexpr const char* kUsageLines[] = {
    "",
    "    infile   : die zu expandierende Datei (oder Platzhalter [?,*])",
    "    [outfile]: wenn f\x81" "r diesen Parameter ein Dateiname angegeben wird, wird",
    "               die expandierte Datei unter diesem Namen gespeichert. Wird",
    "               \"outfile\" nicht angegeben, wird der in der .LZK-Datei gespei-",
    "               cherte Orginal-Dateiname benutzt.",
    "",
    "    WICHTIG  : Wenn f\x81" "r \"infile\" Platzhalter angegeben werden,",
    "               ist es NICHT m\x94" "glich, \"outfile\" zu definieren!",
};

constexpr char kMsgRead[] = "003: Fehler beim Lesen der komprimierten Datei";
constexpr char kMsgWrite[] = "004: Fehler beim Schreiben der expandierten Datei";
constexpr char kMsgNotFound[] = "005: Kann komprimierte Datei nicht finden";
constexpr char kMsgIdString[] = "006: Can't read ID-string";
constexpr char kMsgNoLzk[] = "007: No .LZK-file";
constexpr char kMsgNameLength[] = "008: Can't read file name";
constexpr char kMsgName[] = "009: Can't read file name";
constexpr char kMsgDate[] = "010: Can't read file date";
constexpr char kMsgAttributes[] = "011: Can't read file attributes";
constexpr char kMsgCreate[] = "012: Kann expandierte Datei nicht erstellen";
constexpr char kMsgNoMatch[] = "018: keine zutreffenden Dateien gefunden";
constexpr char kMsgCloseInput[] = "001E: Error closing input file";
constexpr char kMsgCloseOutput[] = "002E: Error closing output file";

// Compared with an upper-cased name cut at its first dot, so entries must be upper case and carry
// no extension.
constexpr const char* kDeviceNames[] = {"CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3",   "LPT4"};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// One path component as DOS stores it: upper case, base name cut to 8 and
// extension to 3 characters, no trailing dot.
std::string DosComponent(std::string_view c) {
  // Example: "archive12.text" becomes "ARCHIVE1.TEX". Without a dot, find gives npos and the min
  // limits the base to 8 characters.
  std::string up = UpperName(c);
  size_t dot = up.find('.');
  std::string base = up.substr(0, std::min<size_t>(dot, 8));
  std::string ext = dot == std::string::npos ? std::string() : up.substr(dot + 1, 3);
  while (!ext.empty() && ext.back() == '.') ext.pop_back();
  return ext.empty() ? base : base + "." + ext;
}

}  // namespace

// --- pure pieces -------------------------------------------------------------------

std::string UpperName(std::string_view name) {
  std::string s(name);
  for (char& ch : s) {
    auto c = static_cast<uint8_t>(ch);
    if (c == 0x81) c = 0x9A;
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    ch = static_cast<char>(c);
  }
  return s;
}

std::vector<std::string> SplitArguments(std::string_view tail) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    size_t start = i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') ++i;
    // Trailing blanks leave start at the end of the tail, and this test keeps them from adding an
    // empty argument.
    if (i > start) args.emplace_back(tail.substr(start, i - start));
  }
  return args;
}

// Keeps the closing separator or colon, so a bare name can be appended directly: "C:\PK\A.LZK"
// gives "C:\PK\", "C:A.LZK" gives "C:", and "A.LZK" gives an empty string.
std::string DirectoryOf(std::string_view name) {
  size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut + 1));
}

// Reduces the name from the packed header to its last component, so "C:\X\A.TXT" yields "A.TXT"
// and the output lands in the input's directory. Returns nullopt if nothing usable remains: an
// empty name, a dot entry, a control character or a device name. The case of an accepted name is
// kept.
std::optional<std::string> PlainStoredName(std::string_view stored) {
  std::string name(stored.substr(DirectoryOf(stored).size()));
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (char ch : name)
    if (static_cast<uint8_t>(ch) < 0x20) return std::nullopt;
  // A device would take the data instead of a file (CON, PRN.TXT, ...).
  std::string base = UpperName(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const char* dev : kDeviceNames)
    if (base == dev) return std::nullopt;
  return name;
}

// Compares text only, without asking DOS: each path is reduced to drive, root mark and DOS-style
// components, then the results are compared. "pk\.\x\..\a.lzk" and "PK/A.LZK" both become
// "PK\A.LZK\". ExpandFile passes two paths that begin with the same directory text.
bool SameDosFile(std::string_view a, std::string_view b) {
  auto normal = [](std::string_view p) {
    std::vector<std::string> parts;
    std::string drive;
    if (p.size() >= 2 && p[1] == ':') {
      drive = UpperName(p.substr(0, 2));
      p.remove_prefix(2);
    }
    bool rooted = !p.empty() && IsSeparator(p.front());
    size_t i = 0;
    // The bound includes p.size() so that an empty last component is handled like any other; it is
    // skipped, and i = j + 1 then ends the loop.
    while (i <= p.size()) {
      size_t j = i;
      while (j < p.size() && !IsSeparator(p[j])) ++j;
      std::string_view c = p.substr(i, j - i);
      if (c == "..") {
        // A ".." cancels the component before it. At the start of a relative path it must be kept,
        // because it leads to a different directory; directly below the root it has nowhere to go
        // and is dropped.
        if (!parts.empty() && parts.back() != "..") {
          parts.pop_back();
        } else if (!rooted) {
          parts.emplace_back("..");
        }
      } else if (!c.empty() && c != ".") {
        parts.push_back(DosComponent(c));
      }
      i = j + 1;
    }
    std::string out = drive + (rooted ? "\\" : "");
    for (const std::string& c : parts) out += c + "\\";
    return out;
  };
  return normal(a) == normal(b);
}

std::string ProgressLine(uint32_t produced, uint32_t size) {
  // The product needs 64 bits: times 100, any count above 42,949,672 would overflow 32. Rounds
  // down, so 5120 of 20481 shows 24%; a size of 0 shows 0% instead of dividing by zero.
  uint64_t percent = size ? uint64_t(produced) * 100u / size : 0;
  return "Entpacke " + std::to_string(produced) + " (" + std::to_string(percent) + "%) von " +
         std::to_string(size) + " bytes\r";
}

// --- the program -----------------------------------------------------------------

Expander::Expander(pc::Machine& m) : m_(m), dos_(m), console_(m) {}

pc::FarPtr Expander::Dta() const { return {dataSeg_, kDtaOffset}; }
pc::FarPtr Expander::PathBuffer() const { return {dataSeg_, kPathOffset}; }
pc::FarPtr Expander::HeaderBuffer() const { return {dataSeg_, kHeaderOffset}; }
pc::FarPtr Expander::TransferBuffer() const { return {dataSeg_, kTransferOffset}; }

// Places a name with its terminating NUL in the single path buffer, so at most 511 characters fit.
// An embedded NUL is refused because DOS would end the name there. Each call overwrites the
// previous name, so it has to come directly before the DOS call that uses it.
bool Expander::PutPath(const std::string& name) {
  if (name.size() >= kPathSize || name.find('\0') != std::string::npos) return false;
  m_.Mem().WriteString(PathBuffer(), name, true);
  return true;
}

// Does not return: Exit leaves by an exception. Callers rely on this and use handles and header
// bytes after their checks without an else branch.
void Expander::FatalError(std::string_view message) {
  console_.HighVideo();
  console_.Write("Runtime error ");
  console_.Write(message);
  console_.Write(".");
  console_.EndLine();
  console_.LowVideo();
  dos_.Exit(1);
}

// Expects the cursor in column 1, where the CR at the end of ProgressLine leaves it, since only
// the part from the cursor rightwards is blanked.
void Expander::ClearStatusLine() {
  console_.ClearToEndOfLine();
  console_.Write("\r");
}

// Returns the number of bytes obtained, with a DOS error counted as 0, so callers detect both
// errors and a short file by comparing with n. A request for 0 bytes makes no DOS call and
// succeeds with an empty string.
uint16_t Expander::ReadHeaderBytes(uint16_t n, std::string& out) {
  out.clear();
  if (n == 0) return 0;
  DosResult r = dos_.Read(packedInput_, HeaderBuffer(), n);
  uint16_t got = r.ok ? std::min(r.value, n) : 0;
  out.resize(got);
  m_.Mem().ReadBlock(HeaderBuffer(), out.data(), got);
  return got;
}

// Reads the header in file order: magic, name length, name, 4 bytes of time and date, 2 bytes of
// attributes. The handle stays open, positioned at the packed stream, which is where
// ReadPackedBlock goes on reading. The stored name goes into outputName_, replacing what was
// there.
void Expander::OpenPackedFile(const std::string& name) {
  if (!PutPath(name)) FatalError(kMsgNotFound);
  DosResult r = dos_.Open(PathBuffer(), 0);
  if (!r.ok) FatalError(kMsgNotFound);
  packedInput_ = r.value;
  std::string bytes;
  if (ReadHeaderBytes(kMagicLength, bytes) < kMagicLength) FatalError(kMsgIdString);
  if (bytes != kMagic) FatalError(kMsgNoLzk);
  if (ReadHeaderBytes(1, bytes) < 1) FatalError(kMsgNameLength);
  auto n = static_cast<uint8_t>(bytes[0]);
  if (ReadHeaderBytes(n, outputName_) < n) FatalError(kMsgName);
  if (ReadHeaderBytes(4, bytes) < 4) FatalError(kMsgDate);
  fileTimeDate_ = 0;
  // Least significant byte first: 11h 22h 33h 44h gives 44332211h. ExpandFile later takes the low
  // word, 2211h, as the time and the high word, 4433h, as the date.
  for (int i = 3; i >= 0; --i) fileTimeDate_ = (fileTimeDate_ << 8) | static_cast<uint8_t>(bytes[i]);
  if (ReadHeaderBytes(2, bytes) < 2) FatalError(kMsgAttributes);
  fileAttributes_ = pc::Word(static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]));
}

void Expander::CreateExpandedFile(const std::string& path) {
  if (!PutPath(path)) FatalError(kMsgCreate);
  DosResult r = dos_.Create(PathBuffer(), 0);
  if (!r.ok) FatalError(kMsgCreate);
  expandedOutput_ = r.value;
  // DecodeStream throws if the capacity is 0, as AllocEngine leaves it, so this must run after
  // AllocEngine and before decoding.
  decoder_.SetOutputCapacity(kBufferSize);
}

// A quiet probe for the wildcard loop: a file that cannot be opened, is too short or has another
// magic is passed over, where OpenPackedFile would end the program. It uses a handle of its own
// and closes it again; ExpandFile reopens the file from the start.
bool Expander::IsPackedFile(const std::string& name) {
  if (!PutPath(name)) return false;
  DosResult r = dos_.Open(PathBuffer(), 0);
  if (!r.ok) return false;
  uint16_t handle = r.value;
  DosResult got = dos_.Read(handle, HeaderBuffer(), kMagicLength);
  bool packed = false;
  if (got.ok && got.value >= kMagicLength) {
    char bytes[kMagicLength];
    m_.Mem().ReadBlock(HeaderBuffer(), bytes, kMagicLength);
    packed = std::memcmp(bytes, kMagic, kMagicLength) == 0;
  }
  dos_.Close(handle);
  return packed;
}

// Equal names mean that no output name was given and the stored one is used. Both parameters are
// copies for a reason: ExpanderMain passes outputName_ itself, and OpenPackedFile overwrites that
// member before outName is looked at.
void Expander::ExpandFile(std::string inName, std::string outName) {
  OpenPackedFile(inName);
  std::string dir = DirectoryOf(inName);
  if (inName != outName) {
    outputName_ = outName;
  } else {
    std::optional<std::string> plain = PlainStoredName(outputName_);
    if (!plain) FatalError(kMsgCreate);
    outputName_ = *plain;
  }
  std::string path = dir + outputName_;
  // DOS names ignore case: creating the input's own name would truncate the
  // packed file while it is being read.
  if (SameDosFile(path, inName)) FatalError(kMsgCreate);
  CreateExpandedFile(path);

  ClearStatusLine();
  console_.Write("Expandiere Datei [" + UpperName(inName) + "] nach [" + UpperName(outputName_) + "]");
  console_.EndLine();
  console_.EndLine();
  // Runs the whole transfer through the two callbacks, which use packedInput_ and expandedOutput_,
  // so both handles must be open by now. An unpacked size of 0 triggers no write and leaves the
  // created file empty.
  decoder_.DecodeStream();
  console_.EndLine();

  if (!dos_.Close(packedInput_).ok) FatalError(kMsgCloseInput);
  // Failures to set the time stamp or the attributes are not reported.
  dos_.SetFileTime(expandedOutput_, static_cast<uint16_t>(fileTimeDate_),
                   static_cast<uint16_t>(fileTimeDate_ >> 16));
  if (!dos_.Close(expandedOutput_).ok) FatalError(kMsgCloseOutput);
  // Attributes are set by name, not by handle, so the path is put back into the buffer and the
  // call waits until the file is closed.
  if (PutPath(path)) dos_.SetAttributes(PathBuffer(), fileAttributes_);
}

// The search state lives in the DTA, which has its own area in the data segment. IsPackedFile and
// ExpandFile may therefore reuse the path, header and transfer buffers between FindFirst and
// FindNext.
void Expander::ExpandMatching(const std::string& pattern) {
  dos_.SetDta(Dta());
  if (!PutPath(pattern) || !dos_.FindFirst(PathBuffer(), kSearchAttributes).ok) FatalError(kMsgNoMatch);
  // The found names are bare; they are looked up in the pattern's directory.
  std::string dir = DirectoryOf(pattern);
  do {
    std::string found = dir + m_.Mem().ReadString(Dta() + kDtaNameOffset, 13);
    if (IsPackedFile(found)) {
      ExpandFile(found, found);
      // ExpandFile ends three lines, two after the heading and one after decoding. Going back up
      // by three makes the next file overwrite this one's display, and the CursorDown after the
      // loop moves below the last one.
      console_.CursorUp(3);
    }
  } while (dos_.FindNext().ok);
  console_.CursorDown(3);
}

// At the end of the file DOS reports success with 0 bytes; SetInputFill(0) then tells the decoder
// that the input is exhausted, and it continues with zero bytes.
void Expander::ReadPackedBlock() {
  DosResult r = dos_.Read(packedInput_, TransferBuffer(), kBufferSize);
  if (!r.ok) FatalError(kMsgRead);
  uint16_t n = std::min(r.value, kBufferSize);
  m_.Mem().ReadBlock(TransferBuffer(), decoder_.Input(), n);
  decoder_.SetInputFill(n);
}

void Expander::WriteExpandedBlock() {
  uint16_t n = decoder_.OutputCount();
  m_.Mem().WriteBlock(TransferBuffer(), decoder_.Output(), n);
  DosResult r = dos_.Write(expandedOutput_, TransferBuffer(), n);
  ClearStatusLine();
  console_.Write(ProgressLine(decoder_.ProducedCount(), decoder_.UnpackedSize()));
  // DOS reports a full disk as a successful write with a smaller count, so the count is checked as
  // well as the carry flag.
  if (!r.ok || r.value < n) FatalError(kMsgWrite);
}

int Expander::ExpanderMain() {
  uint16_t psp = dos_.CurrentPsp();
  // A PSP is 256 bytes, which is 10h paragraphs, so the data area begins right behind it.
  dataSeg_ = static_cast<uint16_t>(psp + 0x10);

  console_.HighVideo();
  console_.Write(kBanner);
  console_.EndLine();
  console_.Write(kNotice);
  console_.EndLine();
  console_.EndLine();

  // The command tail: a length byte at PSP:80h and the text after it.
  uint8_t tailLength = std::min<uint8_t>(m_.Mem().Read8(pc::FarPtr(psp, 0x80)), 127);
  std::string tail(tailLength, '\0');
  m_.Mem().ReadBlock(pc::FarPtr(psp, 0x81), tail.data(), tailLength);
  // The tail ends at its first CR; without one, find returns npos and substr keeps the whole text.
  tail = tail.substr(0, tail.find('\r'));
  std::vector<std::string> args = SplitArguments(tail);

  if (args.empty()) {
    console_.Write(kUsageCall);
    console_.EndLine();
    console_.LowVideo();
    for (const char* line : kUsageLines) {
      console_.Write(line);
      console_.EndLine();
    }
    return 1;
  }

  // The data area must lie inside the program's own memory block (its end is
  // the word at PSP:02h).
  uint16_t top = m_.Mem().Read16(pc::FarPtr(psp, 0x02));
  // kDataBytes is 2C00h, so with the PSP at 1000h the data starts at 1010h and the block must
  // reach at least segment 12D0h. The products are formed in 32 bits because linear addresses
  // exceed 16. Segments below 40h would lie in the interrupt vector table.
  if (psp < 0x40 || uint32_t(top) * 16u < uint32_t(dataSeg_) * 16u + kDataBytes) {
    console_.LowVideo();
    console_.Write("Not enough memory");
    console_.EndLine();
    return 1;
  }

  console_.LowVideo();
  decoder_.SetCallbacks([this](Decoder&) { ReadPackedBlock(); }, [this](Decoder&) { WriteExpandedBlock(); });
  decoder_.AllocEngine();
  const std::string& first = args[0];
  if (first.find_first_of("*?") == std::string::npos) {
    inputName_ = first;
    // Only exactly two arguments name an output file; otherwise the input name is passed twice,
    // which makes ExpandFile use the stored name.
    outputName_ = args.size() == 2 ? args[1] : first;
    ExpandFile(inputName_, outputName_);
  } else {
    ExpandMatching(first);
  }
  decoder_.FreeEngine();
  return 0;
}

// The return value covers only runs that reach the end of ExpanderMain or its early returns for
// usage and memory. Fatal errors pass through here as pc::ProgramExit, with exit code 1.
int ZelxpandMain(pc::Machine& m) {
  Expander expander(m);
  return expander.ExpanderMain();
}

}  // namespace zelxpand
