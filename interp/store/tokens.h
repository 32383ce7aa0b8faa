// The token vocabulary: the OperandCountTable, the NameOperandTable, the
// TokenHandlerTable with its reverse, and the operand walk every code walker uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zel::store {

inline constexpr unsigned kTokenSlots = 1064;
// Tokens 0-1051 are in use; slots 1052-1063 all run the ERROR statement.
inline constexpr unsigned kTokensInUse = 1052;
inline constexpr uint16_t kErrorStatementToken = 1012;

// OperandCountTable values other than 0-6 (FFh and FEh as signed bytes).
inline constexpr int8_t kCountedText = -1;    // a count word c, then c bytes padded to words
inline constexpr int8_t kWordsThenText = -2;  // two words, then a counted text

// NameOperandTable values that mark counted texts (no names).
inline constexpr uint8_t kNameCountedText = 0xFF;
inline constexpr uint8_t kNameWordsThenText = 0xFE;

struct TokenRange {
  uint16_t first;
  uint16_t last;
  int value;
};

// Values in use, in the order the table lists them; every other token has 0.
inline constexpr TokenRange kOperandCountRanges[] = {
    {3, 3, 4},       {4, 4, 2},       {16, 16, 1},     {17, 20, 4},     {36, 46, 2},     {69, 74, 4},
    {75, 76, 2},     {77, 78, 1},     {89, 89, 2},     {96, 99, 2},     {149, 149, 1},   {158, 202, 2},
    {204, 208, 2},   {213, 217, 4},   {218, 218, 6},   {219, 219, 4},   {220, 221, 3},   {222, 226, 4},
    {227, 227, 2},   {229, 230, 1},   {232, 232, 1},   {234, 237, 1},   {239, 244, 2},   {245, 250, 3},
    {257, 274, 3},   {327, 327, -1},  {356, 380, 1},   {384, 403, 2},   {404, 404, -1},  {424, 425, 2},
    {428, 431, 1},   {432, 434, 2},   {436, 436, 4},   {461, 467, 1},   {475, 475, 1},   {566, 569, 1},
    {570, 570, 2},   {572, 572, 3},   {607, 607, 1},   {623, 623, 2},   {624, 624, 1},   {626, 633, 1},
    {634, 639, 2},   {640, 646, 1},   {648, 650, 1},   {659, 659, 1},   {666, 666, -2},  {687, 699, 2},
    {701, 750, 2},   {751, 751, 6},   {752, 752, 4},   {753, 778, 3},   {779, 780, 2},   {781, 791, 4},
    {792, 792, 2},   {815, 819, 2},   {847, 858, 2},   {904, 904, 1},   {907, 907, 1},   {910, 911, 1},
    {914, 915, 3},   {932, 932, 1},   {968, 969, 2},   {972, 973, 3},   {974, 974, 1},   {984, 984, 1},
    {986, 986, 1},   {999, 999, 1},   {1006, 1006, 1}, {1011, 1011, 1}, {1016, 1017, 1}, {1030, 1030, 1},
    {1045, 1045, 2},
};

// Name operands: 1-22 word 0 of category v-1 (1-6 with an extra word 1);
// 65-70 words 0 and 2 of category v-65; 100-104 two names in words 0 and 1.
inline constexpr TokenRange kNameOperandRanges[] = {
    {36, 46, 2},     {89, 89, 2},     {158, 159, 1},   {160, 161, 4},   {162, 163, 5},   {164, 165, 3},
    {166, 166, 2},   {167, 167, 1},   {168, 168, 4},   {169, 169, 5},   {170, 171, 3},   {172, 177, 1},
    {178, 188, 4},   {189, 197, 5},   {198, 200, 3},   {201, 202, 5},   {204, 204, 1},   {205, 205, 2},
    {206, 206, 3},   {207, 207, 4},   {208, 208, 5},   {213, 213, 65},  {214, 214, 66},  {215, 215, 67},
    {216, 216, 68},  {217, 217, 69},  {218, 218, 1},   {219, 219, 2},   {220, 220, 4},   {221, 221, 5},
    {222, 222, 65},  {223, 223, 66},  {224, 224, 68},  {225, 225, 69},  {226, 226, 67},  {227, 227, 2},
    {245, 250, 2},   {257, 262, 4},   {263, 268, 5},   {269, 274, 1},   {327, 327, 0xFF}, {356, 359, 7},
    {360, 363, 8},   {364, 367, 9},   {368, 371, 10},  {372, 375, 11},  {376, 376, 7},   {377, 377, 8},
    {378, 378, 9},   {379, 379, 10},  {380, 380, 11},  {384, 387, 7},   {388, 391, 8},   {392, 395, 9},
    {396, 399, 10},  {400, 403, 11},  {404, 404, 0xFF}, {424, 425, 6},  {428, 434, 12},  {436, 436, 70},
    {462, 462, 7},   {463, 463, 8},   {464, 464, 9},   {465, 465, 10},  {466, 466, 11},  {467, 467, 12},
    {570, 570, 13},  {572, 572, 13},  {623, 623, 102}, {624, 624, 14},  {626, 630, 15},  {631, 632, 16},
    {633, 633, 17},  {634, 634, 100}, {635, 635, 101}, {636, 636, 102}, {637, 637, 103}, {638, 638, 100},
    {639, 639, 101}, {640, 640, 15},  {641, 641, 16},  {642, 642, 15},  {643, 643, 16},  {644, 645, 17},
    {646, 646, 18},  {648, 648, 14},  {649, 649, 18},  {650, 650, 14},  {659, 659, 18},  {666, 666, 0xFE},
    {792, 792, 2},   {815, 815, 1},   {816, 816, 4},   {817, 817, 5},   {818, 818, 3},   {819, 819, 6},
    {847, 847, 1},   {848, 848, 2},   {849, 849, 3},   {850, 850, 4},   {851, 851, 5},   {852, 852, 6},
    {853, 853, 1},   {854, 854, 2},   {855, 855, 3},   {856, 856, 4},   {857, 857, 5},   {858, 858, 6},
    {914, 914, 20},  {915, 915, 21},  {932, 932, 13},  {968, 968, 20},  {969, 969, 21},  {972, 972, 20},
    {973, 973, 21},  {984, 984, 22},  {986, 986, 22},  {999, 999, 22},  {1006, 1006, 22}, {1017, 1017, 13},
    {1030, 1030, 18},
};

namespace detail {
template <typename T, size_t N>
constexpr std::array<T, kTokenSlots> ExpandRanges(const TokenRange (&ranges)[N]) {
  std::array<T, kTokenSlots> table{};
  for (const TokenRange& r : ranges) {
    for (unsigned t = r.first; t <= r.last; ++t) table[t] = static_cast<T>(r.value);
  }
  return table;
}

constexpr std::array<uint16_t, kTokenSlots> BuildTokenHandlers() {
  std::array<uint16_t, kTokenSlots> table{};
  for (unsigned t = 0; t < kTokenSlots; ++t)
    table[t] = static_cast<uint16_t>(t < kTokensInUse ? t : kErrorStatementToken);
  return table;
}

constexpr std::array<uint16_t, kTokensInUse> BuildHandlerTokens(const std::array<uint16_t, kTokenSlots>& handlers) {
  std::array<uint16_t, kTokensInUse> table{};
  for (unsigned t = 0; t < kTokensInUse; ++t) table[handlers[t]] = static_cast<uint16_t>(t);
  return table;
}
}  // namespace detail

inline constexpr std::array<int8_t, kTokenSlots> kOperandCountTable = detail::ExpandRanges<int8_t>(kOperandCountRanges);
inline constexpr std::array<uint8_t, kTokenSlots> kNameOperandTable = detail::ExpandRanges<uint8_t>(kNameOperandRanges);

// Handler words are dense handler numbers, one per token in use; slots
// 1052-1063 share the handler of ERROR. The reverse table gives each handler
// the token it is stored back as.
inline constexpr std::array<uint16_t, kTokenSlots> kTokenHandlerTable = detail::BuildTokenHandlers();
inline constexpr std::array<uint16_t, kTokensInUse> kHandlerTokenTable =
    detail::BuildHandlerTokens(kTokenHandlerTable);

// Words of inline operands that follow the token at code[0], by the
// OperandCountTable; a counted text is (c + 3) / 2 words with its count word.
// available is the number of words from the token on; the result never runs
// past them.
size_t OperandWords(const uint16_t* code, size_t available);

// Words a counted text of c bytes takes, its count word included.
constexpr size_t CountedTextWords(uint16_t c) { return (size_t(c) + 3) / 2; }

// Tokens the line checker emits by name.
namespace tok {
inline constexpr uint16_t kEnd = 0;
inline constexpr uint16_t kToLong = 1;
inline constexpr uint16_t kToNumber = 2;
inline constexpr uint16_t kDouble = 3;
inline constexpr uint16_t kLong = 4;
inline constexpr uint16_t kMultiply = 5;
inline constexpr uint16_t kDivide = 6;
inline constexpr uint16_t kAdd = 7;
inline constexpr uint16_t kSubtract = 8;
inline constexpr uint16_t kAnd = 9;
inline constexpr uint16_t kOr = 10;
inline constexpr uint16_t kShiftLeft = 12;
inline constexpr uint16_t kShiftRight = 13;
inline constexpr uint16_t kWord = 16;
inline constexpr uint16_t kPower = 47;
inline constexpr uint16_t kComplement = 48;
inline constexpr uint16_t kTruth = 49;
inline constexpr uint16_t kNegate = 50;
inline constexpr uint16_t kXor = 88;
inline constexpr uint16_t kLogicalNot = 104;
inline constexpr uint16_t kHalvesSwapped = 112;
inline constexpr uint16_t kSegmentOffset = 155;
inline constexpr uint16_t kTextAddress = 157;
inline constexpr uint16_t kStringLiteral = 404;
inline constexpr uint16_t kConcatenate = 435;
inline constexpr uint16_t kTopBitsDouble = 475;
inline constexpr uint16_t kProcedureCall = 570;
inline constexpr uint16_t kZero = 601;
inline constexpr uint16_t kMinusOne = 605;
inline constexpr uint16_t kDrop = 656;
inline constexpr uint16_t kSystemFunction = 700;
inline constexpr uint16_t kSetAside = 952;
inline constexpr uint16_t kBringBack = 953;
inline constexpr uint16_t kFunctionCall = 968;
inline constexpr uint16_t kStringFunctionCall = 969;
inline constexpr uint16_t kLabel = 984;
inline constexpr uint16_t kEndIf = 238;
inline constexpr uint16_t kWholeArray = 462;       // + type 0-5
inline constexpr uint16_t kArrayArgument = 1010;
}  // namespace tok

}  // namespace zel::store
