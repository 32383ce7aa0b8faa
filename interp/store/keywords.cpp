// The keyword tables in the order of their lists, and the list index over them.
#include "interp/store/keywords.h"

#include <array>
#include <cstring>
#include <string_view>

#include "interp/store/char_class.h"

namespace zel::store {

namespace {

// List by list; inside a list the order decides abbreviations (the first
// keyword an abbreviation begins wins). The last entry is the extra list.
constexpr CommandKeyword kCommandKeywordTable[] = {
    // A
    {"ADD", 2, Stmt::kOperator},
    {"AND", 7, Stmt::kOperator},
    {"ARRAYFILL", 532, Stmt::kArrayFill},
    {"ALERT", 584, Stmt::kAlert},
    // B
    {"BOX", 536, Stmt::kFixedArguments},
    {"BYTE{", 283, Stmt::kMemoryWrite},
    {"BMOVE", 582, Stmt::kMemoryBlock},
    {"BPUT", 591, Stmt::kBlockTransfer},
    {"BGET", 590, Stmt::kBlockTransfer},
    {"BSAVE", 592, Stmt::kBsave},
    {"BLOAD", 593, Stmt::kBload},
    {"BOUNDARY", 1028, Stmt::kFixedArguments},
    {"BEEP", 0, Stmt::kBeep},
    // C
    {"CASE", kMiddle | 0, Stmt::kCase},
    {"CARD{", 284, Stmt::kMemoryWrite},
    {"CURVE", 326, Stmt::kFixedArguments},
    {"CHAR{", 487, Stmt::kMemoryWrite},
    {"COLOR", 28, Stmt::kColor},
    {"CIRCLE", 540, Stmt::kCircle},
    {"CLOSE", 553, Stmt::kClose},
    {"CHDIR", 574, Stmt::kFileName},
    {"CHGC", 578, Stmt::kWindow},
    {"CLR", 0, Stmt::kClr},
    {"CLIP", 683, Stmt::kClip},
    {"CLS", 807, Stmt::kNoArguments},
    {"CLEAR", 831, Stmt::kClear},
    {"CALL", 923, Stmt::kCall},
    {"CHDRIVE", 949, Stmt::kChdrive},
    {"CHAIN", 967, Stmt::kFileName},
    {"CONT", 1008, Stmt::kNoArguments},
    {"CATCH", kCloses | 1046, Stmt::kNoArguments},
    // D
    {"DATA", 666, Stmt::kData},
    {"DO", kOpens | 0, Stmt::kDo},
    {"DEC", 10, Stmt::kOperator},
    {"DIM", 0, Stmt::kDim},
    {"DIV", 5, Stmt::kOperator},
    {"DPOKE", 284, Stmt::kPoke},
    {"DEFNUM", 474, Stmt::kIntegerArgument},
    {"DEFMOUSE", 596, Stmt::kFixedArguments},
    {"DEFLINE", 0, Stmt::kDefline},
    {"DIR", 654, Stmt::kDir},
    {"DEFFILL", 803, Stmt::kDeffill},
    {"DATE$", 810, Stmt::kDateTime},
    {"DRAW", 0, Stmt::kDraw},
    {"DELAY", 835, Stmt::kDelay},
    {"DEFAULT", kMiddle | 911, Stmt::kDefault},
    {"DRAGBOX", 832, Stmt::kDragbox},
    {"DEFINT", 1, Stmt::kDefType},
    {"DEFWRD", 3, Stmt::kDefType},
    {"DEFBYT", 4, Stmt::kDefType},
    {"DEFBIT", 2, Stmt::kDefType},
    {"DEFLNG", 1, Stmt::kDefType},
    {"DEFFLT", 0, Stmt::kDefType},
    {"DEFSNG", 0, Stmt::kDefType},
    {"DEFDBL", 0, Stmt::kDefType},
    {"DEFSTR", 5, Stmt::kDefType},
    {"DEFFN", 0, Stmt::kDefFn},
    {"DELETE", 995, Stmt::kInsertDelete},
    {"DEFTEXT", 0, Stmt::kDeftext},
    // E
    {"ELSE", kMiddle | 236, Stmt::kElse},
    {"END", kCloses | 238, Stmt::kEnd},
    {"EXIT", 149, Stmt::kExit},
    {"ERASE", 0, Stmt::kErase},
    {"ELLIPSE", 544, Stmt::kEllipse},
    {"EPUSH", 670, Stmt::kEpush},
    {"EGET", 0, Stmt::kEget},
    {"EKILL", 673, Stmt::kEkill},
    {"EAVAIL", 674, Stmt::kEavail},
    {"EDIT", 942, Stmt::kNoArguments},
    {"EPOP", 676, Stmt::kEpop},
    {"EPARSAVE", 677, Stmt::kFileName},
    {"EPARLOAD", 678, Stmt::kFileName},
    {"EMEMPUSH", 0, Stmt::kEmempush},
    {"EMEMGET", 0, Stmt::kEmemget},
    {"EMEMPOP", 0, Stmt::kEmempop},
    {"EMSGET", 885, Stmt::kEmsget},
    {"EMSPUT", 886, Stmt::kEmsput},
    {"EXPROC", 963, Stmt::kNoArguments},
    {"EDIR", 675, Stmt::kFileName},
    {"ERROR", 1012, Stmt::kIntegerArgument},
    {"EXEC", 1019, Stmt::kExec},
    // F
    {"FOR", kOpens | 0, Stmt::kFor},
    {"FILES", 653, Stmt::kDir},
    {"FUNCTION", kOpens | 914, Stmt::kHeader},
    {"FIELD", 0, Stmt::kField},
    {"FULLW", 927, Stmt::kWindow},
    {"FILL", 812, Stmt::kFill},
    {"FREEFONT", 941, Stmt::kNoArguments},
    {"FLUSH", 0, Stmt::kFlush},
    // G
    {"GRAPHMODE", 29, Stmt::kFixedArguments},
    {"GC", 578, Stmt::kWindow},
    {"GET", 611, Stmt::kGet},
    {"GOSUB", 570, Stmt::kGosub},
    {"GOTO", 999, Stmt::kGoto},
    // H
    {"HIDEM", 682, Stmt::kNoArguments},
    {"HTAB", 806, Stmt::kIntegerArgument},
    {"HARDCOPY", 993, Stmt::kNoArguments},
    // I
    {"IF", kOpens | 235, Stmt::kIf},
    {"INPUT", 550, Stmt::kInput},
    {"INC", 9, Stmt::kOperator},
    {"INT{", 284, Stmt::kMemoryWrite},
    {"INFOW", 842, Stmt::kWindowText},
    {"INSERT", 994, Stmt::kInsertDelete},
    // K
    {"KEYGET", 945, Stmt::kKeyGet},
    {"KEYTEST", 946, Stmt::kKeyGet},
    {"KILL", 577, Stmt::kKill},
    // L
    {"LOOP", kCloses | 0, Stmt::kLoop},
    {"LET", 0, Stmt::kOperator},
    {"LINE", 276, Stmt::kLine},
    {"LPOKE", 285, Stmt::kPoke},
    {"LONG{", 285, Stmt::kMemoryWrite},
    {"LSET", 483, Stmt::kLsetRset},
    {"LOCAL", 0, Stmt::kLocal},
    {"LOAD", 614, Stmt::kLoad},
    {"LOCATE", 0, Stmt::kLocate},
    {"LPRINT", 1, Stmt::kPrint},
    {"LOCAXY", 0, Stmt::kLocate},
    {"LOCAYX", 0, Stmt::kLocate},
    {"LIST", 1039, Stmt::kFileName},
    {"LLIST", 1040, Stmt::kFileName},
    {"LOCK", 12, Stmt::kLock},
    // M
    {"MAT", 0, Stmt::kMat},
    {"MUL", 4, Stmt::kOperator},
    {"MID$", 156, Stmt::kMidStatement},
    {"MKDIR", 576, Stmt::kFileName},
    {"MKGC", 579, Stmt::kWindow},
    {"MOUSE", 588, Stmt::kMouse},
    {"MENU", 686, Stmt::kMenu},
    {"MOVEW", 829, Stmt::kWindowRect},
    {"MEMBFILL", 863, Stmt::kMemoryFill},
    {"MEMWFILL", 864, Stmt::kMemoryFill},
    {"MEMLFILL", 865, Stmt::kMemoryFill},
    {"MEMAND", 866, Stmt::kMemoryBlock},
    {"MEMOR", 867, Stmt::kMemoryBlock},
    {"MEMXOR", 868, Stmt::kMemoryBlock},
    {"MONITOR", 954, Stmt::kQuit},
    {"MODE", 1031, Stmt::kIntegerArgument},
    // N
    {"NEXT", kCloses | 0, Stmt::kNext},
    {"NEW", 951, Stmt::kNoArguments},
    {"NAME", 1014, Stmt::kName},
    // O
    {"OPEN", 555, Stmt::kOpen},
    {"OR", 6, Stmt::kOperator},
    {"OUT", 0, Stmt::kOut},
    {"OPTION", 0, Stmt::kOption},
    {"OTHERWISE", kMiddle | 911, Stmt::kDefault},
    {"ON", 0, Stmt::kOn},
    // P
    {"PRINT", 0, Stmt::kPrint},
    {"PLOT", 275, Stmt::kFixedArguments},
    {"POKE", 489, Stmt::kPoke},
    {"POLYLINE", 534, Stmt::kPolyline},
    {"POLYFILL", 535, Stmt::kPolyline},
    {"PBOX", 538, Stmt::kFixedArguments},
    {"PRBOX", 539, Stmt::kFixedArguments},
    {"PCIRCLE", 542, Stmt::kCircle},
    {"PELLIPSE", 546, Stmt::kEllipse},
    {"PROCEDURE", kOpens | 572, Stmt::kHeader},
    {"PUT", 612, Stmt::kPut},
    {"PAUSE", 835, Stmt::kIntegerArgument},
    {"PEEKEVENT", 903, Stmt::kNoArguments},
    {"PEEK_EVENT", 903, Stmt::kNoArguments},
    {"PSET", 928, Stmt::kFixedArguments},
    {"POPUP", 660, Stmt::kPopup},
    {"PSAVE", 966, Stmt::kFileName},
    // Q
    {"QSORT", 383, Stmt::kSort},
    {"QUIT", 955, Stmt::kQuit},
    // R
    {"REPEAT", kOpens | 233, Stmt::kNoArguments},
    {"RSET", 484, Stmt::kLsetRset},
    {"RBOX", 537, Stmt::kFixedArguments},
    {"RELSEEK", 565, Stmt::kSeek},
    {"RETURN", kCloses | 573, Stmt::kReturn},
    {"RMDIR", 575, Stmt::kFileName},
    {"RMGC", 580, Stmt::kWindow},
    {"REM", 0, Stmt::kComment},
    {"READ", 667, Stmt::kRead},
    {"RUBBERBOX", 833, Stmt::kRubberbox},
    {"RECALL", 930, Stmt::kRecall},
    {"RESTORE", 985, Stmt::kRestore},
    {"RECORD", 919, Stmt::kRecord},
    {"RESUME", 1004, Stmt::kResume},
    {"RENAME", 1014, Stmt::kName},
    {"RUN", 1015, Stmt::kRun},
    {"RANDOMIZE", 1032, Stmt::kIntegerArgument},
    // S
    {"SUB", 3, Stmt::kOperator},
    {"SHELL", 655, Stmt::kShell},
    {"SWAP", 0, Stmt::kSwap},
    {"SHR", 11, Stmt::kOperator},
    {"SHL", 12, Stmt::kOperator},
    {"SINGLE{", 286, Stmt::kMemoryWrite},
    {"SHORT{", 284, Stmt::kMemoryWrite},
    {"SSORT", 382, Stmt::kSort},
    {"SCREEN", 291, Stmt::kFixedArguments},
    {"SEEK", 558, Stmt::kSeek},
    {"SETCOLOR", 622, Stmt::kFixedArguments},
    {"SHOWM", 681, Stmt::kNoArguments},
    {"SETTIME", 0, Stmt::kSettime},
    {"SYSCOL", 813, Stmt::kFixedArguments},
    {"SCROLL", 820, Stmt::kOnOff},
    {"SIZEW", 830, Stmt::kWindowRect},
    {"SOUND", 836, Stmt::kFixedArguments},
    {"SELECT", kOpens | 0, Stmt::kSelect},
    {"SWITCH", kOpens | 0, Stmt::kSelect},
    {"STORE", 929, Stmt::kStore},
    {"STACKSIZE", 938, Stmt::kIntegerArgument},
    {"SYSTEM", 955, Stmt::kQuit},
    {"SAVE", 965, Stmt::kFileName},
    {"STOP", 1013, Stmt::kNoArguments},
    {"SETDRAW", 1027, Stmt::kSetdraw},
    // T
    {"TEXT", 87, Stmt::kText},
    {"TTEXT", 615, Stmt::kText},
    {"TYPE", 624, Stmt::kType},
    {"TCLIP", 793, Stmt::kClip},
    {"TBOX", 798, Stmt::kFixedArguments},
    {"TCOLOR", 799, Stmt::kFixedArguments},
    {"TGET", 800, Stmt::kTget},
    {"TPUT", 801, Stmt::kTput},
    {"TPBOX", 802, Stmt::kFixedArguments},
    {"TIME$", 811, Stmt::kDateTime},
    {"TOPW", 827, Stmt::kWindow},
    {"TITLEW", 841, Stmt::kWindowText},
    {"TRON", 989, Stmt::kTron},
    {"TROFF", 990, Stmt::kNoArguments},
    {"TOUCH", 1041, Stmt::kWindow},
    {"TRY", kOpens | 1045, Stmt::kTry},
    // U
    {"UNTIL", kCloses | 234, Stmt::kUntil},
    {"UWORD{", 284, Stmt::kMemoryWrite},
    {"USHORT{", 284, Stmt::kMemoryWrite},
    {"UNLOCK", 13, Stmt::kLock},
    // V
    {"VOID", 1, Stmt::kVoid},
    {"VTAB", 992, Stmt::kIntegerArgument},
    // W
    {"WHILE", kOpens | 229, Stmt::kWhile},
    {"WEND", kCloses | 230, Stmt::kWend},
    {"WORD{", 284, Stmt::kMemoryWrite},
    {"WIN", 814, Stmt::kWindow},
    {"WRAP", 796, Stmt::kOnOff},
    {"WRITE", 0, Stmt::kWrite},
    // X
    {"XOR", 8, Stmt::kOperator},
    // other characters, then the extra list (-)
    {"$", 0, Stmt::kComment},
    {"?", 0, Stmt::kPrint},
    {".", 0, Stmt::kComment},
    {"{", 285, Stmt::kMemoryWrite},
    {"_AX", 328, Stmt::kRegister},
    {"_BX", 329, Stmt::kRegister},
    {"_CX", 330, Stmt::kRegister},
    {"_DX", 331, Stmt::kRegister},
    {"_AL", 332, Stmt::kRegister},
    {"_BL", 333, Stmt::kRegister},
    {"_CL", 334, Stmt::kRegister},
    {"_DL", 335, Stmt::kRegister},
    {"_AH", 336, Stmt::kRegister},
    {"_BH", 337, Stmt::kRegister},
    {"_CH", 338, Stmt::kRegister},
    {"_DH", 339, Stmt::kRegister},
    {"_EAX", 340, Stmt::kRegister},
    {"_EBX", 341, Stmt::kRegister},
    {"_ECX", 342, Stmt::kRegister},
    {"_EDX", 343, Stmt::kRegister},
    {"_SI", 344, Stmt::kRegister},
    {"_ESI", 345, Stmt::kRegister},
    {"_DI", 346, Stmt::kRegister},
    {"_EDI", 347, Stmt::kRegister},
    {"_BP", 348, Stmt::kRegister},
    {"_EBP", 349, Stmt::kRegister},
    {"_FL", 350, Stmt::kRegister},
    {"_EFL", 351, Stmt::kRegister},
    {"_DS", 352, Stmt::kRegister},
    {"_ES", 353, Stmt::kRegister},
    {"_FS", 354, Stmt::kRegister},
    {"_GS", 355, Stmt::kRegister},
    {"~", 0, Stmt::kVoid},
    {"@", 570, Stmt::kGosub},
    {">", kOpens | 0, Stmt::kHeaderMark},
    {"_DATA", 1037, Stmt::kRegister},
    {"-", 0, Stmt::kElement},
};

// List by list; longer keywords stand before their prefixes (LOG10, LOG2, LOG).
constexpr FunctionKeyword kFunctionKeywordTable[] = {
    // A
    {"ABS", 51, 1},
    {"ADD", 65, 7},
    {"ARSINH", 55, 1},
    {"ARCOSH", 56, 1},
    {"ARTANH", 57, 1},
    {"ASIN", 24, 1},
    {"ACOS", 25, 1},
    {"ATAN", 27, 1},
    {"ATN", 27, 1},
    {"AND", 9, 7},
    {"ASC", 441, 30},
    {"ARRPTR", 0, 34},
    {"ALERT", 584, 53},
    // B
    {"BYTE{", 62, 27},
    {"BYTE", 117, 3},
    {"BSET", 126, 4},
    {"BCLR", 127, 4},
    {"BCHG", 128, 4},
    {"BTST", 129, 4},
    {"BOUNDW", 897, 3},
    {"BOUNDC", 898, 3},
    {"BOUNDB", 899, 3},
    {"BOUND", 896, 5},
    {"BASEPAGE", 944, 16},
    // C
    {"CARD{", 290, 27},
    {"CARD", 116, 3},
    {"COMBIN", 110, 9},
    {"COSH", 53, 1},
    {"COSQ", 280, 1},
    {"COS", 22, 1},
    {"CEIL", 58, 1},
    {"CVI", 442, 30},
    {"CVL", 443, 30},
    {"CVDMBF", 1051, 31},
    {"CVSMBF", 1050, 31},
    {"CVD", 445, 31},
    {"CVS", 444, 31},
    {"CINT", 609, 14},
    {"CFLOAT", 610, 12},
    {"CRSLIN", 804, 16},
    {"CRSCOL", 805, 16},
    {"C:", 922, 50},
    // D
    {"DPEEK", 63, 8},
    {"DIV", 68, 4},
    {"DEG", 281, 1},
    {"DOUBLE{", 289, 26},
    {"DIM?", 533, 37},
    {"DFREE", 947, 3},
    {"DRAW", 1024, 12},
    // E
    {"EVEN", 61, 3},
    {"EXP", 92, 1},
    {"EQV", 460, 4},
    {"EOF", 977, 38},
    {"EXIST", 1007, 30},
    {"ERR", 978, 16},
    {"EXEC", 1019, 54},
    // F
    {"FLOOR", 59, 1},
    {"FRAC", 85, 1},
    {"FIX", 84, 1},
    {"FACT", 109, 12},
    {"FRE", 427, 29},
    {"FALSE", 0, 39},
    {"FSFIRST", 872, 46},
    {"FSNEXT", 873, 47},
    {"FSETDTA", 874, 48},
    {"FGETDTA", 875, 49},
    {"FN", 968, 52},
    {"FATAL", 1029, 16},
    {"FSATTR", 0, 56},
    {"FGATTR", 0, 57},
    {"FROUND", 0, 60},
    // G
    {"GETSIZE", 939, 6},
    // H
    {"HIWORD", 115, 55},
    {"HICARD", 116, 55},
    // I
    {"INTR", 661, 44},
    {"INT{", 63, 27},
    {"INT", 59, 1},
    {"IMIN", 153, 10},
    {"IMAX", 154, 10},
    {"IMP", 457, 4},
    {"INSTR", 478, 32},
    {"INP%", 2, 40},
    {"INP&", 1, 40},
    {"INP|", 0, 40},
    {"INP", 0, 40},
    // L
    {"LONG{", 64, 27},
    {"LPEEK", 64, 8},
    {"LOG10", 94, 1},
    {"LOG2", 95, 1},
    {"LOG", 93, 1},
    {"LEN", 438, 42},
    {"LOCARD", 116, 3},
    {"LOCK", 9, 62},
    {"LOC", 559, 38},
    {"LOF", 976, 38},
    {"LPOS", 1026, 3},
    {"LOWORD", 115, 3},
    // M
    {"MUL", 67, 7},
    {"MOD", 83, 4},
    {"MIN", 151, 11},
    {"MAX", 152, 11},
    {"MOUSEX", 585, 16},
    {"MOUSEY", 586, 16},
    {"MOUSEK", 587, 16},
    {"MENU", 838, 3},
    {"MALLOC", 924, 3},
    {"MFREE", 925, 8},
    {"MSHRINK", 926, 51},
    {"MAKELONG", 155, 4},
    // N
    {"NOT", 48, 22},
    // O
    {"ODD", 60, 3},
    {"OR", 10, 7},
    // P
    {"PEEK", 62, 8},
    {"PRED", 79, 3},
    {"PERMUT", 111, 9},
    {"PI", 14, 17},
    {"POPUP", 660, 43},
    {"POINT", 26, 4},
    {"PTST", 26, 4},
    {"POS", 1025, 3},
    {"P:", 1034, 50},
    // R
    {"RANDOM", 0, 28},
    {"ROL&", 120, 4},
    {"ROL|", 124, 4},
    {"ROL", 113, 4},
    {"ROR&", 121, 4},
    {"ROR|", 125, 4},
    {"ROR", 114, 4},
    {"RAND", 150, 3},
    {"RND", 148, 13},
    {"ROUND", 81, 15},
    {"RAD", 282, 1},
    {"RINSTR", 583, 32},
    {"RC_INTERSECT", 834, 45},
    // S
    {"SUCC", 80, 3},
    {"SWAP", 112, 3},
    {"SUB", 66, 4},
    {"SHL&", 119, 4},
    {"SHL|", 122, 4},
    {"SHL", 12, 4},
    {"SHR&", 118, 4},
    {"SHR|", 123, 4},
    {"SHR", 13, 4},
    {"SQR", 11, 1},
    {"SINGLE{", 288, 26},
    {"SINH", 52, 1},
    {"SINQ", 279, 1},
    {"SIN", 21, 1},
    {"SGN", 146, 14},
    {"SCALE", 278, 5},
    {"SHORT{", 63, 27},
    {"SHORT", 115, 3},
    {"SYSTEM", 655, 30},
    {"STICK", 4, 58},
    {"STRIG", 5, 58},
    // T
    {"TRUNC", 84, 1},
    {"TANH", 54, 1},
    {"TAN", 23, 1},
    {"TIMER", 15, 16},
    {"TRUE", 65535, 39},
    // U
    {"USHORT{", 290, 27},
    {"USHORT", 116, 3},
    {"UWORD{", 290, 27},
    {"UWORD", 116, 3},
    {"UNLOCK", 62, 10},
    // V
    {"VARIAT", 111, 9},
    {"VARPTR", 0, 36},
    {"V:", 0, 35},
    {"VAL?", 548, 30},
    {"VAL", 549, 31},
    // W
    {"WORD{", 63, 27},
    {"WORD", 115, 3},
    {"WIND_FIND", 908, 4},
    {"WIND_GET", 843, 3},
    // X
    {"XOR", 88, 4},
    // other characters
    {"(", 0, 18},
    {"+", 0, 19},
    {"-", 50, 19},
    {"!", 104, 20},
    {"~", 48, 21},
    {"&", 0, 23},
    {"%", 0, 24},
    {"$", 0, 25},
    {"{", 64, 41},
    {"_AX", 292, 16},
    {"_BX", 293, 16},
    {"_CX", 294, 16},
    {"_DX", 295, 16},
    {"_AL", 296, 16},
    {"_BL", 297, 16},
    {"_CL", 298, 16},
    {"_DL", 299, 16},
    {"_AH", 300, 16},
    {"_BH", 301, 16},
    {"_CH", 302, 16},
    {"_DH", 303, 16},
    {"_EAX", 304, 16},
    {"_EBX", 305, 16},
    {"_ECX", 306, 16},
    {"_EDX", 307, 16},
    {"_SI", 308, 16},
    {"_ESI", 309, 16},
    {"_DI", 310, 16},
    {"_EDI", 311, 16},
    {"_BP", 312, 16},
    {"_EBP", 313, 16},
    {"_SP", 314, 16},
    {"_ESP", 315, 16},
    {"_IP", 316, 16},
    {"_EIP", 317, 16},
    {"_FL", 318, 16},
    {"_EFL", 319, 16},
    {"_CS", 320, 16},
    {"_DS", 321, 16},
    {"_ES", 322, 16},
    {"_FS", 323, 16},
    {"_GS", 324, 16},
    {"_SS", 325, 16},
    {"*", 0, 33},
    {"_X", 821, 16},
    {"_Y", 822, 16},
    {"_C", 823, 16},
    {"_TS", 824, 16},
    {"_MD", 825, 16},
    {"_ADAP", 826, 16},
    {"_PSP", 944, 16},
    {"_FILE", 1035, 3},
    {"@", 968, 52},
    {"_DATA", 1036, 16},
    {"_Huge", 6, 59},
    {"_Share", 8, 61},
};

// Counts the extra list's entry too, so the 27 lists end at kCommandCount - 1, and that same index
// reaches the extra keyword.
constexpr size_t kCommandCount = std::size(kCommandKeywordTable);
// No extra entry follows the function keywords, so this count is also the end of their list 26.
constexpr size_t kFunctionCount = std::size(kFunctionKeywordTable);

// Start of each list (and the end after the last) in a table whose entries
// are grouped by KeywordListOf of their first character.
template <typename T, size_t N>
constexpr std::array<size_t, kKeywordLists + 1> ListStarts(const T (&table)[N], size_t count) {
  // Holds 28 positions for 27 lists: list n covers the entries from starts[n] up to, but not
  // including, starts[n + 1].
  std::array<size_t, kKeywordLists + 1> starts{};
  // One index serves all the lists and only moves forward, so the table is walked once. An entry
  // standing behind a later letter stops the walk for good: with an A keyword right after BOX,
  // list 1 ends there and no later list accepts that entry, so i never reaches count.
  size_t i = 0;
  // The last round is list 26, which takes every entry whose first character is no letter. The
  // keywords starting with $, _ or @ therefore need no order by character among themselves.
  for (unsigned list = 0; list < kKeywordLists; ++list) {
    // The start is stored before the list's entries are consumed, so a list without keywords gets
    // the same start as the next one: no command begins with J, so starts[9] equals starts[10]. In
    // the command table four A and nine B keywords give the starts 0, 4 and 13.
    starts[list] = i;
    while (i < count && KeywordListOf(table[i].word[0]) == list) ++i;
  }
  // Closes list 26, whose length is starts[27] - starts[26]. Lookups can thus use list + 1 without
  // a special case for the last list.
  starts[kKeywordLists] = i;
  return starts;
}

// The command table's extra list (the last entry) is outside the 27 lists.
constexpr auto kCommandStarts = ListStarts(kCommandKeywordTable, kCommandCount - 1);
// Takes the full count, since list 26 runs to the end of this table. Thirteen A and eleven B
// keywords make the first starts 0, 13 and 24.
constexpr auto kFunctionStarts = ListStarts(kFunctionKeywordTable, kFunctionCount);
// The last start equals the count only if each entry was accepted by a list in its turn, so a
// keyword put under the wrong letter stops the build. Order inside a list and duplicates are not
// checked; there the first entry that fits wins.
static_assert(kCommandStarts[kKeywordLists] == kCommandCount - 1, "command keywords out of list order");
// Without this check a misplaced function keyword would give no error at run time: the entry that
// stops the walk and those behind it would belong to no list, and FindFunctionKeyword would never
// return them.
static_assert(kFunctionStarts[kKeywordLists] == kFunctionCount, "function keywords out of list order");
// The minus is a list 26 character too, so the count check above would still pass if another such
// keyword were added behind it. This one fails then: new list 26 keywords go before the last
// entry.
static_assert(std::string_view(kCommandKeywordTable[kCommandCount - 1].word) == "-");

// Classes whose opening parenthesis the class parser reads (or that take none).
constexpr std::array<uint8_t, kArgumentClasses> BuildParenFlags() {
  // Indexed by the argClass of a FunctionKeyword, 0 to 62. A flag is either kParenTaken or the
  // class's own number, and as those numbers stay below 63 they cannot be confused with 0xFF.
  std::array<uint8_t, kArgumentClasses> flags{};
  // The default for a class is that the lookup takes the parenthesis, so a new class gets 0xFF
  // unless it is added to kOwnParen. ABS, of class 1, ends up with kParenTaken.
  for (unsigned c = 0; c < kArgumentClasses; ++c) flags[c] = kParenTaken;
  // A class listed here gets its own number as its flag: RND has class 13 and flag 13, TIMER class
  // 16 and flag 16. Each value is used as an index, so it must stay below kArgumentClasses.
  constexpr uint8_t kOwnParen[] = {13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 33, 35, 39, 41, 50, 52, 61};
  for (uint8_t c : kOwnParen) flags[c] = c;
  // Both get their own number as well, so neither reads as kParenTaken. The 0 is also what
  // ClassParenFlag returns for a class outside the table.
  flags[0] = 0;  // classes 0 and 2 are not in use
  flags[2] = 2;
  return flags;
}
// Built at compile time, so it can be read at any moment of the program's start without depending
// on the order of static initialization.
constexpr auto kClassParenFlags = BuildParenFlags();

}  // namespace

// The span points into the static table, so it stays valid for the whole run and its holder frees
// nothing. For list 26 it has the 36 entries 0 to 35, without the extra keyword.
std::span<const CommandKeyword> CommandKeywordList(unsigned list) {
  // Must come before the starts are read: list 27 would ask for starts[28], one past the array.
  // The empty span makes a loop over an unknown list do nothing.
  if (list >= kKeywordLists) return {};
  // The length is the distance to the next start. List 1 begins at entry 4 and has 13 - 4 = 9
  // entries, BOX to BEEP.
  return {kCommandKeywordTable + kCommandStarts[list], kCommandStarts[list + 1] - kCommandStarts[list]};
}

// There is no failure case: the reference is to the last table entry, which the assertion above
// ties to the minus sign.
const CommandKeyword& ExtraCommandKeyword() { return kCommandKeywordTable[kCommandCount - 1]; }

// An empty span comes back for a number above 26 and also for a letter without functions, such as
// J, K or Q. The result does not tell the two apart.
std::span<const FunctionKeyword> FunctionKeywordList(unsigned list) {
  if (list >= kKeywordLists) return {};
  // List 1 begins at entry 13 and has 24 - 13 = 11 entries, BYTE{ to BASEPAGE.
  return {kFunctionKeywordTable + kFunctionStarts[list], kFunctionStarts[list + 1] - kFunctionStarts[list]};
}

// The range check keeps a class of 63 or more from reading past the flags. Its 0 differs from
// kParenTaken, so such a class never claims that the parenthesis was taken.
uint8_t ClassParenFlag(unsigned argClass) { return argClass < kArgumentClasses ? kClassParenFlags[argClass] : 0; }

namespace {

// Characters of text matched by a command keyword, 0 for no match. Letter
// lists compare until the keyword ends or the source word ends (a blank or
// the end), so abbreviations and run-on text both match.
size_t MatchCommandKeyword(std::string_view text, const char* word, bool mayAbbreviate) {
  // The loop has no condition of its own; one of the three returns below ends it, at the latest at
  // the keyword's terminator.
  for (size_t i = 0;; ++i) {
    // Tested first, so word is never read past its terminator. What follows in the text is not
    // looked at: FORI=1 matches FOR with 3 characters, and DOWN=1 matches DO with 2, so a match
    // does not prove that the source word ended there.
    if (word[i] == '\0') return i;
    // The end of the text is turned into a null character, which keeps the index in range and lets
    // the tests below treat it as the end of the source word.
    char s = i < text.size() ? text[i] : '\0';
    // Stands before the comparison, which would otherwise reject the blank that ends an
    // abbreviation. "GO " fails on GRAPHMODE, GC and GET and then returns 2 for GOSUB. Only a
    // blank or the end closes an abbreviation, so "GO(" gets no match. With i > 0 at least one
    // character has been compared, and 0 keeps its single meaning of no match.
    if (mayAbbreviate && i > 0 && (s == '\0' || IsBlank(s))) return i;
    // The null test matters for the list 26 keywords, which may not be abbreviated: the text "_A"
    // ends before _AX does and gives 0.
    if (s == '\0' || !CompareCharNoCase(word[i], s)) return 0;
  }
}

}  // namespace

// The pointer leads into the static table and must not be freed. Callers can test either result,
// since a null pointer comes with matched 0 and a keyword with matched of at least 1.
const CommandKeyword* FindCommandKeyword(std::string_view text, size_t& matched) {
  // Set before the first return, so empty text and a list without keywords, such as J, also leave
  // 0 rather than the caller's old value.
  matched = 0;
  if (text.empty()) return nullptr;
  // Leading blanks are not skipped here. A blank selects list 26, where no keyword starts with
  // one, so the text must begin at the statement's first character.
  const unsigned list = KeywordListOf(text[0]);
  // Decides two things below: whether abbreviations are allowed, and whether the extra keyword is
  // tried.
  const bool letters = list != kOtherList;
  // A plain search in table order, so that order is part of the language: "P " means PRINT because
  // PRINT is the first P entry. Putting a new keyword ahead of others can change what existing
  // abbreviations mean.
  for (const CommandKeyword& k : CommandKeywordList(list)) {
    // Each try overwrites matched, so it holds the count of the keyword returned, or 0 after the
    // last failure.
    if ((matched = MatchCommandKeyword(text, k.word, letters)) != 0) return &k;
  }
  // Reached only when list 26 had no match. The minus sign is matched whole and sets matched to 1;
  // for text that starts with a letter this step is skipped and matched keeps its 0.
  if (!letters && (matched = MatchCommandKeyword(text, ExtraCommandKeyword().word, false)) != 0)
    return &ExtraCommandKeyword();
  // A normal outcome, not an error: a text such as YES=1 arrives here at once because list 24 is
  // empty.
  return nullptr;
}

// No length is handed back as for commands. A keyword found here was matched in full, so the
// characters taken are the length of its word.
const FunctionKeyword* FindFunctionKeyword(std::string_view text) {
  if (text.empty()) return nullptr;
  // No second search follows, because the function table has no entry outside its 27 lists.
  for (const FunctionKeyword& k : FunctionKeywordList(KeywordListOf(text[0]))) {
    // No function keyword is empty, so n is at least 1 and the read of word[n - 1] below stays in
    // range.
    const size_t n = std::strlen(k.word);
    size_t i = 0;
    while (i < n && i < text.size() && CompareCharNoCase(k.word[i], text[i])) ++i;
    // The keyword was not matched to its end, either by a differing character or because the text
    // ran out. For "LOG(" both LOG10 and LOG2 fail here at the parenthesis, and LOG is then found.
    if (i < n) continue;
    // A keyword ending in a letter followed by a letter is a name: no further keyword is tried.
    const char last = k.word[n - 1];
    // SINE passes SINGLE{, SINH and SINQ, matches SIN, and gives null because E follows. This is
    // why a longer keyword must stand first: behind SIN, SINH could not be reached. Keywords
    // ending in a digit, a sign or a small letter, such as LOG10, BYTE{ or _Huge, skip the test
    // and match whatever follows.
    if (last >= 'A' && last <= 'Z' && n < text.size() && IsKeywordLetter(text[n])) return nullptr;
    // For a keyword followed by a digit or a sign the match stands, so with LOG ahead of LOG10 the
    // text LOG10 would be taken as LOG.
    return &k;
  }
  return nullptr;
}

// Includes the extra keyword, so a walk here sees one entry more than a walk over the 27 lists.
std::span<const CommandKeyword> AllCommandKeywords() { return kCommandKeywordTable; }
// Holds the same entries as the 27 function lists taken one after another.
std::span<const FunctionKeyword> AllFunctionKeywords() { return kFunctionKeywordTable; }

}  // namespace zel::store
