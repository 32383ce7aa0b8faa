// RaiseError and the ErrorMessageTable, searched front to back, with the
// "Error #xxx" pattern behind it.
#include "interp/engine/errors.h"

#include "interp/build_info.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

// Supplies the message for an error number and passes raised errors on to the engine. ErrorText
// asks ErrorTableText first and formats the number itself only when the table has no record for
// it. ErrorTableText scans a constant table and builds the one entry without a stored text, the
// version banner, at the time of the call. RaiseError uses none of the texts; it only narrows the
// number and hands it over.
struct ErrorRecord {
  int8_t number;
  const char* text;  // null for the version banner, built per build
};

// In table order; the first record with a number wins, so the later rows for
// -15 and 2 are never found.
constexpr ErrorRecord kErrorMessageTable[] = {
    {-1, "Function no wrong"},
    {-2, "File not found"},
    {-3, "Path not found"},
    {-7, "MDB destroyed -- crashing"},
    {-9, "Address wrong"},
    {-10, "Environment wrong"},
    {-11, "Format error"},
    {-12, "Access code error"},
    {-13, "Invalid data"},
    {-15, "Drive illegal"},
    {-16, "RMDIR error"},
    {-17, "No rename across drives"},
    {-18, "File table full"},
    {-4, "Too many open Files"},
    {-5, "No permission"},
    {-6, "File handle error"},
    {-8, "Out of memory"},
    {-15, "Device wrong"},
    {-19, "Argument error"},
    {-20, "Argument list too long"},
    {-21, "Exec format"},
    {-22, "Cross-device link"},
    {-33, "Math argument"},
    {-34, "Range Error"},
    {-35, "File exists"},
    {-99, "Share missing"},
    {-98, "Lock violation"},
    {-97, "Sharing buffer exceeded"},
    {1, "Divide by zero"},
    {2, "Overflow"},
    {3, "Range error"},
    {4, "Negative square root"},
    {2, "Not integer"},
    {5, "SINGLE{} overflow"},
    {7, "Redimension"},
    {8, "Array not one dimension"},
    {9, "Array index too big"},
    {10, "Dim too big"},
    {11, "Number of dimensions wrong"},
    {14, "Expression too complex"},
    {13, "String too long"},
    {15, "EMS full"},
    {16, "EPopReDim"},
    {17, "EMSInitFail"},
    {18, "EPushNotDim"},
    {19, "EMSAccFail"},
    {20, "Array too small"},
    {21, "Wrong File#"},
    {22, "File already opened"},
    {23, "Open mode illegal"},
    {24, "File not opened"},
    {25, "EMSempty"},
    {26, "EMSTypeMismatch"},
    {27, "EMSMemBlk2Large"},
    {28, "EMSMemBlk2Small"},
    {29, "Polygon too complex"},
    {30, "Array Type Error"},
    {31, "Type redefinition"},
    {32, "Type undefined"},
    {33, "Type mismatch"},
    {34, "Element redefinition"},
    {35, "Array too big"},
    {36, "FMSAccFail"},
    {37, "EMSCfgAccFail"},
    {38, "EMSNameNotFound"},
    {39, "EMSMemBlk0"},
    {40, "Procedure undefined"},
    {41, "Parameter mismatch"},
    {42, "Too many parameters"},
    {43, "Missing parameter"},
    {44, "MatrixErr"},
    {45, "Bound error"},
    {46, "Out of DATA"},
    {47, "Data not numeric"},
    {48, "Wrong window no"},
    {49, "Window not open"},
    {50, "WinNotTopped"},
    {52, "Matrix not square"},
    {53, "Matrix product undefined"},
    {56, "Not in proc or for"},
    {57, "LPT error"},
    {58, "COM error"},
    {59, "Illegal drive no"},
    {60, "PUT string error"},
    {61, "Screen error"},
    {62, "End of file"},
    {76, "Inverse undefined"},
    {79, "OLD Feature: use TRY/CATCH"},
    {88, "BSAVE/BLOAD Error"},
    {89, "GOTO error"},
    {90, "Random I/O-Error"},
    {99, "Stack Overflow"},
    {100, nullptr},
    {122, "Proc/Func too big"},
    {123, "FUNCTION undefined"},
    {124, "ENDFUNC executed"},
    {125, "Math Err 2"},
    {126, "Load Error"},
    {127, "Divide by Zero|Math Err 1"},
    {-128, "Stopped"},
};
// Adding or removing a row stops the build until this count is changed to match.
static_assert(sizeof(kErrorMessageTable) / sizeof(kErrorMessageTable[0]) == 100);

// The second line of the version banner.
constexpr const char* kBannerNotice = "Rebuilt for the virtual PC";

}  // namespace

// The full 16-bit n is compared, not its low byte, so a number outside -128 to 127 finds no
// record.
std::optional<std::string> ErrorTableText(int16_t n) {
  for (const ErrorRecord& rec : kErrorMessageTable) {
    if (rec.number != n) continue;
    if (rec.text) return std::string(rec.text);
    // Record 100 has the null text. The '|' parts the two lines, as it does in the text of record
    // 127.
    return std::string(VersionBannerText()) + "|" + kBannerNotice;
  }
  return std::nullopt;
}

std::string ErrorText(int16_t n) {
  if (std::optional<std::string> text = ErrorTableText(n)) return *text;
  std::string pattern = "Error #xxx";
  // The negation is done in int, where -32768 has the counterpart 32768.
  int magnitude = n < 0 ? -int(n) : int(n);
  // Without the cap, 1234 / 100 would give 12, and '0' + 12 is no digit.
  if (magnitude > 999) magnitude = 999;
  // Index 6 is the '#' and 7 to 9 are the x's. Neither -42 nor 6 is in the table, so they become
  // "Error -042" and "Error  006", the blank standing for the plus sign.
  pattern[6] = n < 0 ? '-' : ' ';
  pattern[7] = static_cast<char>('0' + magnitude / 100);
  pattern[8] = static_cast<char>('0' + magnitude / 10 % 10);
  pattern[9] = static_cast<char>('0' + magnitude % 10);
  return pattern;
}

// Only the low eight bits count: 45 stays 45, 200 arrives as -56, and 128 becomes -128, the stop.
void RaiseError(Interp& z, int n) { z.engine.Raise(static_cast<int8_t>(static_cast<uint8_t>(n))); }

}  // namespace zel::engine
