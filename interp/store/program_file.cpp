// Program files: the image writer and the checked reader, the backup, save,
// protected save and load into the store, and the editor's wrappers.
#include "interp/store/program_file.h"

#include <algorithm>

#include "interp/engine/errors.h"
#include "interp/interp.h"
#include "interp/screen/dialogs.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

// Turns the program store into a flat byte image and back, and moves such images to and from disk.
// A save walks the store's block entries, swaps handler words for token numbers and writes the
// bytes once the old file has been dealt with as a backup. A load reads the whole file into
// memory, checks it into a ProgramImage and only then clears and rebuilds the store. Both
// directions step through code with the same operand walk, so that operand words are not taken for
// tokens.
constexpr uint32_t RoundUp32(uint32_t n) { return (n + 31u) & ~31u; }

// --- token walks ---------------------------------------------------------------------

// Words of the operands after token t at code[i], or -1 when they would run
// past end (a counted text's count word must be there to be read).
int64_t OperandWordsWithin(uint16_t t, const std::vector<uint16_t>& code, size_t i, size_t end) {
  // The result covers only the words after the token, so a caller moves on by 1 plus the result.
  // The token must be a valid index of kOperandCountTable, which WholeTokens and EncodeTokens test
  // before they call.
  int64_t words = 0;
  switch (int8_t count = kOperandCountTable[t]) {
    case kCountedText:
      if (i + 1 >= end) return -1;
      words = int64_t(CountedTextWords(code[i + 1]));
      break;
    case kWordsThenText:
      if (i + 3 >= end) return -1;
      words = 2 + int64_t(CountedTextWords(code[i + 3]));
      break;
    default:
      words = count;
      break;
  }
  // Operands may end exactly at end: with i = 4 and 2 words, an end of 7 is enough and an end of 6
  // gives -1.
  if (i + 1 + size_t(words) > end) return -1;
  return words;
}

// True when code[from..to) is a sequence of whole tokens 0-1063.
bool WholeTokens(const std::vector<uint16_t>& code, size_t from, size_t to) {
  size_t i = from;
  while (i < to) {
    uint16_t t = code[i];
    // The range test comes first because the next step uses the token as a table index. An empty
    // range never gets here and counts as whole.
    if (t > kHighestFileToken) return false;
    int64_t ops = OperandWordsWithin(t, code, i, to);
    if (ops < 0) return false;
    i += 1 + size_t(ops);
  }
  return i == to;
}

uint16_t TokenOfHandler(uint16_t handler) {
  return handler < kHandlerTokenTable.size() ? kHandlerTokenTable[handler] : handler;
}

// --- the image writer -------------------------------------------------------------------

class ImageWriter {
 public:
  void Byte(uint8_t b) { out.push_back(b); }
  void Word(uint16_t w) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  void Bytes(const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }
  std::vector<uint8_t> out;
};

// The code part of block b with every handler word turned into its token
// number; operands are copied as they stand.
std::vector<uint16_t> EncodeTokens(Interp& z, unsigned b) {
  const ProgramStore& ps = z.store;
  const BlockEntry& e = ps.Entry(b);
  uint16_t size = ps.CodeSize(b);
  uint32_t start = ps.EntryCodeOffset(b, 0);
  std::vector<uint16_t> code(size / 2);
  for (size_t k = 0; k < code.size(); ++k) code[k] = z.m.Mem().Read16(e.block + uint32_t(start + 2 * k));
  for (size_t i = 0; i < code.size();) {
    code[i] = TokenOfHandler(code[i]);
    // The lookup needs the token number, so it follows the translation. A result above
    // kHighestFileToken is stepped over as a single word. When operands do not fit, -1 is turned
    // into the count of words left, which puts i at code.size() and ends the walk.
    int64_t ops = code[i] <= kHighestFileToken ? OperandWordsWithin(code[i], code, i, code.size()) : 0;
    // Operands that would run past the end are copied as they stand.
    i += 1 + size_t(ops < 0 ? int64_t(code.size() - i - 1) : ops);
  }
  return code;
}

}  // namespace

// The records come in the order ReadProgramImage expects: header, one name table for each
// category, default types, blocks, end tag. A protected image keeps name counts, code and line
// kinds but carries no name bytes, default types, text or folded marks.
std::vector<uint8_t> WriteProgramImage(Interp& z, bool protectedFile) {
  ImageWriter w;
  for (size_t i = 0; i < kProgramFileHeader.size(); ++i) {
    uint8_t b = kProgramFileHeader[i];
    if (i == 0 && protectedFile) b = static_cast<uint8_t>(b | kProtectedBit);
    w.Byte(b);
  }
  pc::Memory& mem = z.m.Mem();
  for (unsigned c = 0; c < kNameCategories; ++c) {
    const NameTable& t = z.names.Table(c);
    w.Byte('N');
    w.Byte(static_cast<uint8_t>('A' + c));
    w.Word(t.count);
    uint16_t size = protectedFile || t.block.IsNull() ? 0 : t.size;
    w.Word(size);
    std::vector<uint8_t> bytes(size);
    if (size) mem.ReadBlock(t.block, bytes.data(), size);
    w.Bytes(bytes);
  }
  if (!protectedFile) {
    w.Byte('D');
    w.Byte('T');
    for (char letter = 'A'; letter <= 'Z'; ++letter) w.Byte(z.names.DefaultType(letter));
  }
  const ProgramStore& ps = z.store;
  // Every entry in use gets its record, also one without memory: a program
  // whose first line is a header has an empty main block before its blocks.
  for (unsigned b = 0; b <= ps.LastBlockIndex(); ++b) {
    const BlockEntry& e = ps.Entry(b);
    w.Byte('P');
    w.Byte(e.Folded() && !protectedFile ? 'S' : 'R');
    if (e.block.IsNull()) {
      w.Word(0);
      w.Word(0);
      w.Word(0);
      continue;
    }
    uint16_t lines = e.lines;
    uint16_t textSize = ps.TextSize(b);
    w.Word(lines);
    w.Word(ps.CodeSize(b));
    w.Word(protectedFile ? 0 : textSize);
    for (uint16_t word : EncodeTokens(z, b)) w.Word(word);
    uint16_t textStart = ps.EntryTextOffset(b, 0);
    uint16_t codeStart = ps.EntryCodeOffset(b, 0);
    if (!protectedFile) {
      std::vector<uint8_t> text(textSize);
      if (textSize) mem.ReadBlock(e.block + textStart, text.data(), textSize);
      w.Bytes(text);
    }
    if (lines > 0) {
      // The loop includes j = lines, because that extra entry holds the end of the code and text,
      // from which the last line gets its length. Offsets are made relative to the first line: a
      // code offset of 130 in a block whose code starts at 100 is stored as 30.
      for (unsigned j = 0; j <= lines; ++j) {
        w.Word(static_cast<uint16_t>(ps.EntryCodeOffset(b, j) - codeStart));
        w.Word(static_cast<uint16_t>(ps.EntryTextOffset(b, j) - textStart));
        w.Word(mem.Read16(e.block + (kLineTableOffset + 6u * j + 4u)));
      }
    }
  }
  w.Byte('E');
  w.Byte('P');
  return w.out;
}

// --- the checked reader ------------------------------------------------------------------

namespace {

// A cursor over the image that tests the remaining length before it reads; a read that does not
// fit returns false and takes no bytes. Expect does consume a byte that fails to match. Only a
// reference to the bytes is held, so the vector has to outlive the reader.
class ImageReader {
 public:
  explicit ImageReader(const std::vector<uint8_t>& b) : bytes_(b) {}
  bool Has(size_t n) const { return pos_ + n <= bytes_.size(); }
  bool Byte(uint8_t& v) {
    if (!Has(1)) return false;
    v = bytes_[pos_++];
    return true;
  }
  bool Word(uint16_t& v) {
    if (!Has(2)) return false;
    v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool Expect(uint8_t value) {
    uint8_t b = 0;
    return Byte(b) && b == value;
  }
  bool Bytes(size_t n, std::vector<uint8_t>& out) {
    if (!Has(n)) return false;
    out.assign(bytes_.begin() + std::ptrdiff_t(pos_), bytes_.begin() + std::ptrdiff_t(pos_ + n));
    pos_ += n;
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

// The count entries (length byte and characters) lie inside the table.
bool NamesFit(const FileNameTable& t) {
  // Bytes left over after the last entry are allowed. With the bytes 02 41 42 01 43, a count of 2
  // moves off from 0 to 3 to 5 and fits, while a count of 3 fails because no length byte is left
  // at 5.
  size_t off = 0;
  for (uint16_t i = 0; i < t.count; ++i) {
    if (off >= t.bytes.size()) return false;
    off += 1u + t.bytes[off];
    if (off > t.bytes.size()) return false;
  }
  return true;
}

bool LineTableSound(const FileBlock& blk, bool protectedFile) {
  if (blk.lines == 0) return blk.code.empty() && blk.text.empty();
  const std::vector<FileLineEntry>& en = blk.entries;
  size_t codeBytes = 2 * blk.code.size();
  if (en.front().code != 0 || en.back().code != codeBytes) return false;
  // A protected file stores no text; its text offsets are not read.
  bool textOffsets = !(protectedFile && blk.text.empty());
  if (textOffsets && (en.front().text != 0 || en.back().text != blk.text.size())) return false;
  for (size_t j = 0; j < blk.lines; ++j) {
    const FileLineEntry& a = en[j];
    const FileLineEntry& b = en[j + 1];
    if (a.kind < kPlainLine || a.kind > kReopensStructure) return false;
    if (a.code > b.code || (a.code & 1) || (b.code & 1)) return false;
    // b.text needs no parity test: it is a.text in the next round, and the closing one equals the
    // text size, which ReadProgramImage has already found to be even.
    if (textOffsets && (a.text > b.text || (a.text & 1))) return false;
    if (!WholeTokens(blk.code, a.code / 2u, b.code / 2u)) return false;
  }
  return true;
}

}  // namespace

ImageStatus ReadProgramImage(const std::vector<uint8_t>& bytes, ProgramImage& out) {
  out = ProgramImage{};
  // The length is tested first so that the header comparison below has all its bytes to read. The
  // first byte is compared without its top bit, so 0x52 and 0xD2 both pass for the letter R.
  if (bytes.size() < kProgramFileHeader.size()) return ImageStatus::kNotAProgramFile;
  if ((bytes[0] & ~kProtectedBit) != kProgramFileHeader[0]) return ImageStatus::kNotAProgramFile;
  if (!std::equal(kProgramFileHeader.begin() + 1, kProgramFileHeader.end(), bytes.begin() + 1))
    return ImageStatus::kNotAProgramFile;
  // Only a matching header makes a file protected.
  out.protectedFile = (bytes[0] & kProtectedBit) != 0;
  ImageReader r(bytes);
  std::vector<uint8_t> skip;
  r.Bytes(kProgramFileHeader.size(), skip);

  for (unsigned c = 0; c < kNameCategories; ++c) {
    FileNameTable& t = out.names[c];
    uint16_t size = 0;
    if (!r.Expect('N') || !r.Expect(static_cast<uint8_t>('A' + c))) return ImageStatus::kDamaged;
    if (!r.Word(t.count) || !r.Word(size) || !r.Bytes(size, t.bytes)) return ImageStatus::kDamaged;
    if (size > 0xFFF0u) return ImageStatus::kDamaged;
    // A protected file keeps the counts without the names.
    if (!(out.protectedFile && size == 0) && !NamesFit(t)) return ImageStatus::kDamaged;
    // A larger area would make ResizeVariableAreas raise -8 after the store has been cleared, so
    // such a count is refused while the old program is still there.
    if (uint32_t(t.count) * kAreaElementSize[c] > 0x10000u) return ImageStatus::kDamaged;
  }

  uint16_t tag = 0;
  // Fewer than two bytes left at a record boundary count as the end of the image, so a file with
  // name tables alone is sound and has no blocks.
  if (!r.Word(tag)) return ImageStatus::kSound;
  // Tags are read as words, with the first letter in the low byte. This record is optional;
  // without it defaultTypes keep their zeros.
  if (tag == ('D' | 'T' << 8)) {
    std::vector<uint8_t> types;
    if (!r.Bytes(26, types)) return ImageStatus::kDamaged;
    for (size_t i = 0; i < 26; ++i) {
      if (types[i] > 5) return ImageStatus::kDamaged;
      out.defaultTypes[i] = types[i];
    }
    if (!r.Word(tag)) return ImageStatus::kSound;
  }

  uint32_t totalLines = 0;
  while (tag == ('P' | 'R' << 8) || tag == ('P' | 'S' << 8)) {
    FileBlock blk;
    blk.folded = tag == ('P' | 'S' << 8);
    uint16_t codeBytes = 0, textBytes = 0;
    if (!r.Word(blk.lines) || !r.Word(codeBytes) || !r.Word(textBytes)) return ImageStatus::kDamaged;
    // Code consists of words, and the store places it directly behind the text, where an odd text
    // size would put it at an odd offset.
    if ((codeBytes & 1) || (textBytes & 1)) return ImageStatus::kDamaged;
    // Every block after the first begins with its header line.
    if (!out.blocks.empty() && blk.lines == 0) return ImageStatus::kDamaged;
    std::vector<uint8_t> code;
    if (!r.Bytes(codeBytes, code) || !r.Bytes(textBytes, blk.text)) return ImageStatus::kDamaged;
    blk.code.resize(code.size() / 2);
    for (size_t k = 0; k < blk.code.size(); ++k)
      blk.code[k] = static_cast<uint16_t>(code[2 * k] | (code[2 * k + 1] << 8));
    if (blk.lines > 0) {
      blk.entries.resize(size_t(blk.lines) + 1);
      for (FileLineEntry& e : blk.entries) {
        if (!r.Word(e.code) || !r.Word(e.text) || !r.Word(e.kind)) return ImageStatus::kDamaged;
      }
    }
    if (!LineTableSound(blk, out.protectedFile)) return ImageStatus::kDamaged;
    totalLines += blk.lines;
    if (totalLines > 0xFFFFu) return ImageStatus::kDamaged;
    out.blocks.push_back(std::move(blk));
    if (!r.Word(tag)) break;
  }
  return ImageStatus::kSound;
}

// --- files ---------------------------------------------------------------------------------

std::string BackupName(const std::string& name) {
  // The scan runs from the end and stops at a path separator, so a dot in a folder name is not
  // taken for an extension: C:\A.B\PROG becomes C:\A.B\PROG.BAK, and PROG.ZEL becomes PROG.BAK.
  for (size_t i = name.size(); i-- > 0;) {
    char c = name[i];
    if (c == '\\' || c == '/' || c == ':') break;
    if (c == '.') return name.substr(0, i) + ".BAK";
  }
  return name + ".BAK";
}

void MakeBackup(Interp& z, const std::string& finalName) {
  pc::crt::Runtime& crt = *z.crt;
  pc::crt::Stream* f = crt.Open(finalName, "rb");
  if (!f) return;
  int32_t size = crt.Seek(f, 0, pc::crt::kSeekEnd) == 0 ? crt.Tell(f) : -1;
  crt.Close(f);
  if (size < kBackupMinimumBytes) return;
  std::string backup = BackupName(finalName);
  // The old backup is removed first because a DOS rename fails when the target name exists.
  crt.Remove(backup);
  crt.Rename(finalName, backup);
}

namespace {

bool WriteFile(Interp& z, const std::string& finalName, const std::vector<uint8_t>& image) {
  pc::crt::Runtime& crt = *z.crt;
  // This has to precede the open, since mode wb truncates the file and would leave nothing to
  // keep.
  MakeBackup(z, finalName);
  pc::crt::Stream* f = crt.Open(finalName, "wb");
  if (!f) return false;
  // Written in pieces of the writer's buffer size; each write is checked.
  constexpr size_t kPiece = 400;
  bool ok = true;
  for (size_t at = 0; ok && at < image.size(); at += kPiece) {
    size_t n = std::min(kPiece, image.size() - at);
    ok = crt.Write(image.data() + at, 1, n, f) == n;
  }
  // Close stands left of && so that the stream is closed after a failed write too, and so that an
  // error on closing also makes the save fail.
  ok = crt.Close(f) == 0 && ok;
  return ok;
}

bool ReadFile(Interp& z, const std::string& name, std::vector<uint8_t>& bytes) {
  pc::crt::Runtime& crt = *z.crt;
  pc::crt::Stream* f = crt.Open(name, "rb");
  if (!f) return false;
  uint8_t piece[512];
  for (size_t n; (n = crt.Read(piece, 1, sizeof piece, f)) > 0;) bytes.insert(bytes.end(), piece, piece + n);
  crt.Close(f);
  return true;
}

// Lays one block record into the store as its next block.
void BuildBlock(Interp& z, bool first, const FileBlock& blk) {
  ProgramStore& ps = z.store;
  uint32_t lines = blk.lines;
  uint32_t text = uint32_t(blk.text.size());
  uint32_t code = 2u * uint32_t(blk.code.size());
  // A block that cannot fit is refused before the table changes.
  if (RoundUp32(kEmptyBlockBytes + 6u * lines + text + code + 2u) > kMaxBlockBytes) engine::RaiseError(z, 122);
  if (!first) ps.InsertBlock();
  // All the room is reserved in one step, because the three calls that follow only shift bytes
  // within the allocation. For a first record without lines this still gives entry 0 its empty
  // block.
  ps.ReserveBlockSpace(code + text + 6u * lines);
  unsigned b = ps.CurrentBlock();
  ps.SetFolded(b, blk.folded);
  ps.InsertLineEntries(int(lines));
  ps.ResizeLineCode(int(code));
  ps.ResizeLineText(int(text));
  ps.SetLinePointers();

  pc::Memory& mem = z.m.Mem();
  // The address is taken only now, since reserving space may have moved the block. In memory the
  // line table comes first, then the text, then the code: 3 lines and 40 text bytes put the text
  // at kEmptyBlockBytes + 18 and the code 40 bytes after that.
  pc::FarPtr base = ps.Entry(b).block;
  auto textStart = static_cast<uint16_t>(kEmptyBlockBytes + 6u * lines);
  auto codeStart = static_cast<uint16_t>(textStart + text);
  if (text) mem.WriteBlock(base + textStart, blk.text.data(), text);
  // Token numbers become handler words; operands stay (the reader checked
  // that the code is whole tokens).
  std::vector<uint16_t> words = blk.code;
  for (size_t i = 0; i < words.size();) {
    // The operand length is worked out while words[i] still holds the token number; the next
    // statement replaces it with the handler word.
    int64_t ops = OperandWordsWithin(words[i], words, i, words.size());
    words[i] = kTokenHandlerTable[words[i]];
    i += 1 + size_t(ops < 0 ? 0 : ops);
  }
  for (size_t k = 0; k < words.size(); ++k) mem.Write16(base + uint32_t(codeStart + 2 * k), words[k]);
  for (size_t j = 0; j < blk.entries.size(); ++j) {
    const FileLineEntry& e = blk.entries[j];
    uint32_t at = kLineTableOffset + 6u * uint32_t(j);
    mem.Write16(base + at, static_cast<uint16_t>(codeStart + e.code));
    // Without text (a protected file) every line points at the empty text
    // part rather than into the code.
    mem.Write16(base + (at + 2), text == 0 ? textStart : static_cast<uint16_t>(textStart + e.text));
    mem.Write16(base + (at + 4), e.kind);
  }
  // The two bytes for this word are the + 2 in the size check above; the block's stored code size
  // leaves them out.
  if (code) mem.Write16(base + (codeStart + code), z.engine.HandlerWordOfToken(engine::kEndOfCodeToken));
  ps.SetLinePointers();
}

}  // namespace

bool SaveProgram(Interp& z) {
  std::string name = screen::ForceExtension(z.editor.programNameBuffer, ".ZEL");
  return WriteFile(z, name, WriteProgramImage(z, false));
}

bool SaveProtected(Interp& z) {
  // The protected image goes to the same .ZEL name as a plain save, so a plain file already there
  // is renamed to the backup or overwritten.
  std::string name = screen::ForceExtension(z.editor.programNameBuffer, ".ZEL");
  return WriteFile(z, name, WriteProgramImage(z, true));
}

LoadResult LoadProgram(Interp& z) {
  editor::Editor& ed = z.editor;
  std::string name = screen::ForceExtension(ed.programNameBuffer, ".ZEL");
  std::vector<uint8_t> bytes;
  if (!ReadFile(z, name, bytes)) return kCannotOpen;
  ProgramImage image;
  ImageStatus status = ReadProgramImage(bytes, image);
  if (status == ImageStatus::kNotAProgramFile) return kNotAProgramFile;
  if (status == ImageStatus::kDamaged) {
    // The damaged-record path: the store is emptied and the editor restarts;
    // an empty program has nothing left to save.
    ed.loadInProgress = false;
    ed.programChanged = false;
    // This call throws RestartTrapJump, so nothing below runs for a damaged image and the two
    // flags have to be set before it.
    z.store.ClearProgramAndRestart();
  }

  // ClearProgramStore sets currentLine to 0, so the old position is kept here and put back once
  // the blocks are in.
  uint16_t lineBefore = ed.currentLine;
  ed.loadInProgress = true;
  z.store.ClearProgramStore();
  // The order matters: the clearing above drops names and default types, the areas are sized from
  // the name counts loaded here, and default types set any earlier would be lost.
  for (unsigned c = 0; c < kNameCategories; ++c) z.names.LoadTable(c, image.names[c].count, image.names[c].bytes);
  z.store.ResizeVariableAreas();
  for (size_t i = 0; i < 26; ++i) z.names.SetDefaultType(static_cast<char>('A' + i), image.defaultTypes[i]);
  for (size_t i = 0; i < image.blocks.size(); ++i) BuildBlock(z, i == 0, image.blocks[i]);
  ed.currentLine = lineBefore;
  ed.loadInProgress = false;
  ed.marks.Reset();
  ed.protectedRun = image.protectedFile;
  if (ed.protectedRun) {
    ed.RunFromEditor();
    z.screenSwitch.EnterEditorScreen();
    z.life.ShutDown(0);
  }
  return kLoaded;
}

// --- the editor's wrappers ------------------------------------------------------------------

void SaveCurrentProgram(Interp& z, const std::string& name) {
  editor::Editor& ed = z.editor;
  z.store.CommitEditLine();
  ed.editorFileName = name;
  ed.programNameBuffer = name;
  ed.DrawMenuBar();
  if (SaveProgram(z)) {
    ed.programChanged = false;
    ed.ShowNameOnStatusLine();
  } else {
    ed.StatusMessage("Save Failure !!!");
  }
  z.store.FetchLine(ed.currentLine);
}

void SaveCurrentProgram(Interp& z) { SaveCurrentProgram(z, z.editor.editorFileName); }

void LoadCurrentProgram(Interp& z, const std::string& name) {
  editor::Editor& ed = z.editor;
  // The commit comes before the store can be replaced: when the file is refused the old program
  // stays, and it should include the line being edited.
  z.store.CommitEditLine();
  ed.editorFileName = name;
  ed.programNameBuffer = name;
  LoadResult result = LoadProgram(z);
  if (result == kLoaded) {
    ed.programChanged = false;
    ed.ShowNameOnStatusLine();
    ed.GoToLine(0);
    z.store.FetchLine(0);
    return;
  }
  // The program in memory now carries the new name without being saved
  // under it.
  if (z.store.LineCount() > 0) ed.programChanged = true;
  // A damaged file does not get here, since LoadProgram leaves by an exception, so only two
  // results have to be told apart.
  ed.StatusMessage(result == kCannotOpen ? "File I/O Error" : "No RIR-EROVA PC");
  z.store.FetchLine(ed.currentLine);
  ed.RedrawText();
}

}  // namespace zel::store
