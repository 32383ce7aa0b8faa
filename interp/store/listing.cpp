// Listings: writing lines as text, merging a text file at the cursor, LIST and
// LLIST, and printing with line numbers, wrapping and paging. Until channels
// exist, the console and the printer are reached as the DOS devices CON and
// PRN (or LPTn) through the stream layer.
#include "interp/store/listing.h"

#include <algorithm>
#include <cctype>

#include "interp/engine/errors.h"
#include "interp/interp.h"
#include "interp/screen/dialogs.h"
#include "interp/store/program_file.h"

namespace zel::store {

namespace {

// Turns stored lines into plain text for files, the console and the printer, and takes text files
// back in. Output goes through EditableLine, which moves the store's cursor to the line it
// expands, and then through a Channel that holds the open stream. Input is cleaned by
// MergedEditText, then checked and stored by StoreMergedLine at the editor's currentLine. The
// merge, LIST and Print loops close their stream and rethrow when an exception passes through
// them.
constexpr pc::FarPtr kBiosTickCount{0x0040, 0x006C};
constexpr int kPrinterError = 57;
constexpr uint16_t kEscKey = 0x1B;

// Where listed lines go: the console, a printer or a listing file.
class Channel {
 public:
  Channel(Interp& z, pc::crt::Stream* s, bool printer) : z_(z), s_(s), printer_(printer) {}
  bool Printer() const { return printer_; }
  // Flushing after each printer write brings a device error out at once; the stream is then closed
  // and error 57 raised. For a file or the console the failure is only returned.
  bool Put(const std::string& text) {
    bool ok = z_.crt->Write(text.data(), 1, text.size(), s_) == text.size();
    if (printer_) ok = z_.crt->Flush(s_) == 0 && ok;
    if (!ok && printer_) {
      Close();
      engine::RaiseError(z_, kPrinterError);
    }
    return ok;
  }
  bool Close() {
    if (!s_) return true;
    // s_ is cleared first, so a second Close, as from a catch block after Put has closed the
    // stream, does nothing and returns true.
    pc::crt::Stream* s = s_;
    s_ = nullptr;
    return z_.crt->Close(s) == 0;
  }

 private:
  Interp& z_;
  pc::crt::Stream* s_;
  bool printer_;
};

// Only s is converted to upper case, so prefix must be given in capitals.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= s.size() || std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

size_t LeadingBlanks(const std::string& s) {
  size_t n = s.find_first_not_of(' ');
  return n == std::string::npos ? s.size() : n;
}

// True for a line inside a folded block other than its header.
bool InFoldedBody(Interp& z, uint16_t n) {
  z.store.LocateLine(n);
  return z.store.LineInBlock() != 0 && z.store.Entry(z.store.CurrentBlock()).Folded();
}

bool BreakPending(Interp& z) { return (z.engine.EventFlags() & engine::kBreakRequested) != 0; }

void ShowMergeLineNumber(Interp& z, uint8_t& lastTick) {
  auto tick = z.m.Mem().Read8(kBiosTickCount);
  // The low byte of the tick count changes about 18 times a second, which limits the screen output
  // however fast lines are merged.
  if (tick == lastTick || z.text.Rows() == 0) return;
  lastTick = tick;
  std::string digits = std::to_string(z.editor.currentLine);
  z.text.SetPosition(0, z.text.Rows() - 1);
  z.text.MenuColour();
  z.text.PutText(std::string(5 - std::min<size_t>(digits.size(), 5), ' ') + digits);
}

// Checks and stores one merged line at the cursor; false when not even the
// comment form could be stored.
bool StoreMergedLine(Interp& z, const std::string& text) {
  ProgramStore& ps = z.store;
  uint16_t at = z.editor.currentLine;
  ps.LocateLine(at);
  bool append = at >= ps.LineCount();
  // Before an existing line an empty one goes in first, to be replaced below or deleted again if
  // nothing can be stored. At the end of the program InsertLine appends instead.
  if (!append) ps.InsertEmptyLine();
  bool checked = false;
  try {
    z.checker.CheckLine(text);
    checked = true;
  } catch (const SyntaxTrapJump&) {
  }
  if (!checked) {
    // A refused line survives as a comment: PRINT( becomes '=>>PRINT(. The four added characters
    // push out the tail of a line longer than 236.
    std::string comment = ("'=>>" + text).substr(0, kMergedLineChars);
    try {
      z.checker.CheckLine(comment);
      checked = true;
    } catch (const SyntaxTrapJump&) {
    }
  }
  // The calls below take no line number and act at the store's cursor, so it is set again after
  // the check.
  ps.LocateLine(at);
  if (!checked) {
    if (!append) ps.DeleteLine();
    return false;
  }
  const CheckResult& r = z.checker.Result();
  StoredLine line;
  line.text = CompressLineText(r.text, r.names);
  line.code = r.code;
  line.kind = r.kind;
  line.blockHeader = r.blockHeader;
  if (append) {
    ps.InsertLine(line);
  } else {
    ps.ReplaceLine(line);
  }
  return true;
}

}  // namespace

size_t TrimTrailingBlanks(std::string& text) {
  // A text of nothing but blanks finds no last character and becomes empty.
  size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text.size();
}

std::string EditableLine(Interp& z, uint16_t n) {
  ProgramStore& ps = z.store;
  if (n >= ps.LineCount()) return {};
  ps.LocateLine(n);
  std::string text = ps.ExpandLineText();
  if (ps.LineInBlock() == 0 && ps.Entry(ps.CurrentBlock()).Folded()) text = ("> " + text).substr(0, kMergedLineChars);
  return text;
}

std::string LineNumberPrefix(uint16_t n) {
  // Widened before adding, so that 65535 gives 65536 and not 0. For n = 41 the result is three
  // blanks and "42: ", seven characters in all.
  std::string digits = std::to_string(uint32_t(n) + 1);
  return std::string(digits.size() < 5 ? 5 - digits.size() : 0, ' ') + digits + ": ";
}

std::string MergedEditText(const std::string& read) {
  std::string out;
  for (char c : read) {
    if (c == '\n' || out.size() >= kMergedLineChars) break;
    if (c == '\t') {
      // A tab gives at least one blank: after 3 characters it adds 5, after 8 it adds 8, unless
      // the size limit comes first.
      do out.push_back(' ');
      while (out.size() % 8 != 0 && out.size() < kMergedLineChars);
    } else {
      out.push_back(c);
    }
  }
  // The CR goes before the trim, since blanks in front of it are trailing only once it is gone.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  TrimTrailingBlanks(out);
  return out;
}

bool SaveAscii(Interp& z, const std::string& name, uint16_t from, uint16_t to) {
  std::string finalName = screen::ForceExtension(name, ".LST");
  MakeBackup(z, finalName);
  pc::crt::Stream* f = z.crt->Open(finalName, "wb");
  if (!f) return false;
  Channel out(z, f, false);
  bool ok = true;
  for (uint16_t n = from; n < to && n < z.store.LineCount(); ++n) {
    std::string text = EditableLine(z, n);
    TrimTrailingBlanks(text);
    // Put stands left of && so that later lines are still written after a failure, while one
    // failure keeps the result false.
    ok = out.Put(text + "\r\n") && ok;
  }
  return out.Close() && ok;
}

void MergeAsciiFile(Interp& z, const std::string& name) {
  pc::crt::Runtime& crt = *z.crt;
  pc::crt::Stream* f = crt.Open(name, "rb");
  if (!f) return;
  try {
    // Starting off the current tick normally lets the first merged line show its number at once.
    uint8_t lastTick = static_cast<uint8_t>(z.m.Mem().Read8(kBiosTickCount) + 1);
    std::string read;
    while (crt.GetS(read, kMergeReadBytes + 1, f)) {
      // Ctrl-Z at the start of a line is the DOS end-of-file mark; nothing after it is merged.
      if (!read.empty() && read[0] == '\x1A') break;
      std::string text = MergedEditText(read);
      ShowMergeLineNumber(z, lastTick);
      // A line that could not be stored leaves currentLine alone, so the next one takes its place.
      if (StoreMergedLine(z, text)) ++z.editor.currentLine;
    }
  } catch (...) {
    crt.Close(f);
    throw;
  }
  crt.Close(f);
  z.store.ResizeVariableAreas();
}

void MergeAtCursor(Interp& z, const std::string& name) {
  editor::Editor& ed = z.editor;
  bool confirm = z.settings.confirmNewNames;
  // While this is off, the checker's name pass enters new names without its alert. Both ways out
  // restore the user's setting.
  z.settings.confirmNewNames = false;
  try {
    MergeAsciiFile(z, name);
  } catch (...) {
    z.settings.confirmNewNames = confirm;
    throw;
  }
  z.settings.confirmNewNames = confirm;
  ed.editBuffer.clear();
  ed.lineChanged = false;
  ed.editColumn = 0;
  ed.scrollColumn = 0;
  ed.RedrawText();
  ed.DrawMenuBar();
}

void MergeListFile(Interp& z, const std::string& name) {
  z.editor.programChanged = true;
  MergeAtCursor(z, screen::ForceExtension(name, ".LST"));
  z.store.FetchLine(z.editor.currentLine);
}

void ListProgram(Interp& z, const std::string& name, bool llist) {
  pc::crt::Runtime& crt = *z.crt;
  const editor::Settings& s = z.settings;
  std::string device = llist ? "PRN" : "CON";
  bool printer = llist;
  std::string target = device;
  if (!name.empty()) {
    if (StartsWithNoCase(name, "LPT") && name.size() >= 5 && name[4] == ':') {
      // The port digit is taken as it stands and the colon dropped: "LPT2:" opens LPT2.
      target = name.substr(0, 4);
      printer = true;
    } else if (StartsWithNoCase(name, "CON") && name.size() >= 4 && name[3] == ':') {
      target = "CON";
      printer = false;
    } else {
      target = screen::ForceExtension(name, ".LST");
      MakeBackup(z, target);
      printer = false;
    }
  }
  pc::crt::Stream* f = crt.Open(target, "wb");
  if (!f) return;
  Channel out(z, f, printer);
  try {
    uint16_t counter = 0;
    for (uint16_t n = 0; n < z.store.LineCount(); ++n) {
      // LLIST leaves out the bodies of folded blocks; LIST writes them too.
      if (llist && InFoldedBody(z, n)) continue;
      std::string text = EditableLine(z, n);
      TrimTrailingBlanks(text);
      if (llist && s.printLineNumbers) text = LineNumberPrefix(n) + text;
      if (BreakPending(z)) break;
      out.Put(text + "\r\n");
      // A page length of 0 turns paging off, as counter is already 1 at its first comparison.
      if (llist && ++counter == s.printPageLength) {
        if (out.Printer()) out.Put(std::string(1, kFormFeed));
        counter = 0;
      }
    }
    if (llist && s.printFormFeed && out.Printer()) out.Put(std::string(1, kFormFeed));
  } catch (...) {
    out.Close();
    throw;
  }
  out.Close();
}

void PrintLines(Interp& z, uint16_t from, uint16_t to) {
  const editor::Settings& s = z.settings;
  editor::Editor& ed = z.editor;
  // Committing first puts the edited text into the printout; a line the checker refuses ends the
  // command before the printer is opened.
  z.store.CommitEditLine();
  z.engine.ClearEventBits(0xFF);
  pc::crt::Stream* f = z.crt->Open("PRN", "wb");
  // RaiseError must not return, or the Channel below would write to a null stream.
  if (!f) engine::RaiseError(z, kPrinterError);
  Channel out(z, f, true);
  uint16_t counter = 0;
  bool stopped = false;
  // One printed line; false when printing is to stop.
  auto printLine = [&](const std::string& text) {
    out.Put(text + "\r\n");
    if (++counter != s.printPageLength) return true;
    counter = 0;
    out.Put(std::string(1, kFormFeed));
    if (s.printPagePause && z.text.Rows() > 0) {
      z.text.SetPosition(10, z.text.Rows() - 1);
      z.text.MenuColour();
      // Attribute bit 80h makes the prompt blink in text mode.
      z.text.SetAttribute(static_cast<uint8_t>(z.text.Attribute() | 0x80));
      z.text.PutText("Press Key for next Page");
      uint16_t key = z.text.GetKeyOrMouse();
      z.text.SetPosition(10, z.text.Rows() - 1);
      z.text.MenuColour();
      z.text.ClearToLineEnd();
      if ((key & 0xFF) == kEscKey) return false;
    }
    return !BreakPending(z);
  };
  try {
    for (uint16_t n = from; n < to && n < z.store.LineCount() && !stopped; ++n) {
      std::string text = EditableLine(z, n);
      // Measured before the number is added. With an indent of 4 and line numbers, indent becomes
      // 11 and continuation lines start after 13 blanks.
      size_t indent = LeadingBlanks(text);
      if (s.printLineNumbers) {
        text = LineNumberPrefix(n) + text;
        indent += 7;
      }
      if (InFoldedBody(z, n)) continue;
      if (BreakPending(z)) {
        stopped = true;
        break;
      }
      size_t length = s.printLineLength;
      size_t continuation = indent + 2;
      // A length that the continuation indent would fill never ends a line.
      if (length == 0 || continuation >= length) length = kFallbackPrintLineLength;
      // Leaves room for at least one new character per continuation line, so the loop below
      // shortens the text each time and ends. With length 80 and continuation 6, 150 characters
      // print as 80 and then 6 + 70.
      continuation = std::min(continuation, length - 1);
      while (!stopped && text.size() > length) {
        stopped = !printLine(text.substr(0, length));
        text = std::string(continuation, ' ') + text.substr(length);
      }
      if (!stopped) stopped = !printLine(text);
    }
    if (!stopped && s.printFormFeed) out.Put(std::string(1, kFormFeed));
  } catch (...) {
    out.Close();
    throw;
  }
  out.Close();
  // Printing moved the store's cursor; this sets it back to the editor's line and refills the
  // EditBuffer.
  z.store.FetchLine(ed.currentLine);
  z.engine.ClearEventBits(0xFF);
}

void WriteListing(Interp& z, const std::string& name, uint16_t from, uint16_t to) {
  editor::Editor& ed = z.editor;
  z.store.CommitEditLine();
  bool ok = SaveAscii(z, name, from, to);
  // A failure is only reported; the fetch and redraw follow either way.
  if (!ok) ed.StatusMessage("Save Failure !!!");
  z.store.FetchLine(ed.currentLine);
  ed.RedrawText();
}

}  // namespace zel::store
