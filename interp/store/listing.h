// Program text as plain ASCII: listing files, the merge of a text file at the
// cursor, LIST and LLIST, and the editor's Print command with its paging.
#pragma once

#include <cstdint>
#include <string>

namespace zel {
class Interp;
}

namespace zel::store {

inline constexpr size_t kMergeReadBytes = 249;   // bytes per read, the LF included
inline constexpr size_t kMergedLineChars = 240;  // the EditBuffer's size
inline constexpr uint16_t kFallbackPrintLineLength = 78;
inline constexpr char kFormFeed = '\x0C';

// Cuts trailing blanks; returns the new length.
size_t TrimTrailingBlanks(std::string& text);
// Line n's editable text as FetchLine gives it (the "> " marker on the header
// of a folded block), without touching the EditBuffer.
std::string EditableLine(Interp& z, uint16_t n);
// Line n counted from 1, right-aligned in five characters, then ": ".
std::string LineNumberPrefix(uint16_t n);
// The edit text of one line as the merge read it: up to the LF, tabs to the
// next multiple of 8 columns, at most 240 characters, a final CR dropped,
// trailing blanks cut.
std::string MergedEditText(const std::string& read);

// Writes lines from..to-1 as a listing (extension .LST, backup of an old
// file). True when the file was created and every write and the close
// succeeded.
bool SaveAscii(Interp& z, const std::string& name, uint16_t from, uint16_t to);
// Merges a text file before the line at the cursor (CurrentLine moves past the
// merged lines); a line the checker refuses is stored as "'=>>" and the line.
// A file that cannot be opened merges nothing. Errors of the store (122, -8)
// leave through the ErrorTrap with the file closed; the lines so far stay.
void MergeAsciiFile(Interp& z, const std::string& name);
// The editor's wrapper: new names without asking, then an empty edit line.
void MergeAtCursor(Interp& z, const std::string& name);
// The Merge command and the command line: extension .LST, program changed.
void MergeListFile(Interp& z, const std::string& name);
// LIST and LLIST: the whole program to the console ("" or "CON:"), a printer
// ("LPTn:", and "" for LLIST) or a listing file.
void ListProgram(Interp& z, const std::string& name, bool llist);
// The Print command for lines from..to-1: line numbers, wrapping and paging by
// the settings, to the printer device. A printer error raises 57.
void PrintLines(Interp& z, uint16_t from, uint16_t to);
// The editor's Write command: commit, SaveAscii, "Save Failure !!!" when it
// failed, the current line fetched again and the text redrawn.
void WriteListing(Interp& z, const std::string& name, uint16_t from, uint16_t to);

}  // namespace zel::store
