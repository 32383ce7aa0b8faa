// The token and keyword tables checked against each other and against the
// operand forms the statement and engine descriptions give for their tokens.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "interp/store/keywords.h"
#include "interp/store/names.h"
#include "interp/store/tokens.h"

namespace {

using zel::store::kNameOperandTable;
using zel::store::kOperandCountTable;
using zel::store::kTokenSlots;

// Operand words a name-operand value needs at least, and whether the value is
// one of the defined kinds.
int WordsNamed(uint8_t v) {
  // The ranges mirror the decoding in StatementFormsAgreeWithTheTables: 1 to 6 stand for
  // categories 0 to 5, whose name word is followed by at least one more word, so 2 is the minimum.
  if (v >= 1 && v <= 6) return 2;
  // Values 7 to 22 stand for categories 6 to 21. These need the name word alone, though a token
  // may carry more: 384 has category 6 and two words.
  if (v >= 7 && v <= 22) return 1;
  // Two names of one category at words 0 and 2, so the operand must reach four words.
  if (v >= 65 && v <= 70) return 4;
  // Two names of different categories in adjacent words.
  if (v >= 100 && v <= 104) return 2;
  // Anything else is undefined. Zero and the two text markers also land here, so the caller has to
  // sort those out first.
  return -1;
}

// The count is checked as a lower bound only, because a token may have further words after its
// name: 269 needs two for its variable but has three. Exact counts are left to the list of forms
// in the next test.
TEST(TokenTables, NameOperandsFitTheirOperandCounts) {
  for (unsigned t = 0; t < kTokenSlots; ++t) {
    const uint8_t v = kNameOperandTable[t];
    // The count must stay signed, since negative values mark tokens whose length depends on a
    // text.
    const int8_t count = kOperandCountTable[t];
    if (v == 0) continue;
    if (v == zel::store::kNameCountedText) {
      EXPECT_EQ(count, zel::store::kCountedText) << t;
    } else if (v == zel::store::kNameWordsThenText) {
      EXPECT_EQ(count, zel::store::kWordsThenText) << t;
    } else {
      // This has to come before the comparison below: with -1 for an undefined kind, every count
      // from zero up would satisfy that comparison and the bad value would go unnoticed.
      ASSERT_GT(WordsNamed(v), 0) << "token " << t << " has name value " << int(v);
      EXPECT_GE(count, WordsNamed(v)) << t;
    }
  }
  // Counted texts are exactly 327, 404 and 666, and all of them are marked.
  for (unsigned t = 0; t < kTokenSlots; ++t) {
    // Comparing booleans checks both directions: a text token that lost its negative count fails,
    // and so does any other token that gained one.
    bool text = kOperandCountTable[t] < 0;
    EXPECT_EQ(text, t == 327 || t == 404 || t == 666) << t;
    // Text markers start at 0xFE, well above the name kinds, which end at 104. A marker in one
    // table without its counterpart in the other fails here.
    EXPECT_EQ(text, kNameOperandTable[t] >= 0xFE) << t;
    // Six is the most words a fixed-length token may carry inline. Text tokens pass trivially,
    // their counts being negative.
    EXPECT_LE(kOperandCountTable[t], 6) << t;
  }
}

// Operand forms as the statement and engine descriptions state them: token,
// inline words, and the categories of its name operands in word order.
struct Form {
  uint16_t token;
  // Counted without the token itself, as in kOperandCountTable.
  int words;
  // Needs exactly as many entries as there are words, because the whole vector is compared with
  // one built to that length.
  std::vector<int> categories;  // -1 for a word that is not a name
};

// Each form is checked by decoding the token's name-operand value back into one category per word
// and comparing the result with the list. A new or changed token therefore needs its row and both
// tables to agree.
TEST(TokenTables, StatementFormsAgreeWithTheTables) {
  std::vector<Form> forms = {
      // loops: variable, 0, reserved word; # 269, % 245, & 257, | 263 (+1 STEP, +2 DOWNTO, +3 NEXT)
      {269, 3, {0, -1, -1}}, {270, 3, {0, -1, -1}}, {272, 3, {0, -1, -1}},
      {245, 3, {1, -1, -1}}, {248, 3, {1, -1, -1}}, {257, 3, {3, -1, -1}},
      {260, 3, {3, -1, -1}}, {263, 3, {4, -1, -1}}, {266, 3, {4, -1, -1}},
      // block statements with a reserved word, TRY with two
      {235, 1, {-1}}, {236, 1, {-1}}, {461, 1, {-1}}, {237, 1, {-1}}, {149, 1, {-1}}, {229, 1, {-1}},
      {230, 1, {-1}}, {232, 1, {-1}}, {234, 1, {-1}}, {910, 1, {-1}}, {904, 1, {-1}}, {907, 1, {-1}},
      {911, 1, {-1}}, {1045, 2, {-1, -1}}, {228, 0, {}}, {231, 0, {}}, {233, 0, {}}, {238, 0, {}},
      {1046, 0, {}}, {571, 0, {}}, {962, 0, {}}, {912, 0, {}}, {625, 0, {}},
      // headers and calls
      {572, 3, {12, -1, -1}}, {914, 3, {19, -1, -1}}, {915, 3, {20, -1, -1}}, {570, 2, {12, -1}},
      {968, 2, {19, -1}}, {969, 2, {20, -1}}, {972, 3, {19, -1, -1}}, {973, 3, {20, -1, -1}},
      {974, 1, {-1}}, {1011, 1, {-1}}, {1010, 0, {}},
      // parameters by value and by reference, LOCAL, in type order # % ! & | $
      {847, 2, {0, -1}}, {848, 2, {1, -1}}, {849, 2, {2, -1}}, {850, 2, {3, -1}}, {851, 2, {4, -1}},
      {852, 2, {5, -1}}, {853, 2, {0, -1}}, {858, 2, {5, -1}}, {815, 2, {0, -1}}, {792, 2, {1, -1}},
      {818, 2, {2, -1}}, {816, 2, {3, -1}}, {817, 2, {4, -1}}, {819, 2, {5, -1}},
      // ON, labels, jumps
      {1016, 1, {-1}}, {1017, 1, {12}}, {932, 1, {12}}, {984, 1, {21}}, {999, 1, {21}}, {986, 1, {21}},
      // arrays: DIM, ERASE one index, DIM several, whole arrays
      {358, 1, {6}}, {362, 1, {7}}, {366, 1, {8}}, {370, 1, {9}}, {374, 1, {10}}, {430, 1, {11}},
      {359, 1, {6}}, {431, 1, {11}}, {384, 2, {6, -1}}, {434, 2, {11, -1}}, {462, 1, {6}},
      {463, 1, {7}}, {464, 1, {8}}, {465, 1, {9}}, {466, 1, {10}}, {467, 1, {11}},
      // records
      {624, 1, {13}}, {626, 1, {14}}, {630, 1, {14}}, {631, 1, {15}}, {632, 1, {15}}, {633, 1, {16}},
      {637, 2, {13, 17}}, {634, 2, {17, 14}}, {635, 2, {17, 15}}, {636, 2, {17, 16}}, {638, 2, {17, 14}},
      {639, 2, {17, 15}}, {623, 2, {17, 16}}, {640, 1, {14}}, {641, 1, {15}}, {642, 1, {14}},
      {643, 1, {15}}, {644, 1, {16}}, {645, 1, {16}}, {646, 1, {17}}, {647, 0, {}}, {648, 1, {13}},
      {649, 1, {17}}, {650, 1, {13}}, {659, 1, {17}}, {1030, 1, {17}},
      // scalar values, references and stores by type
      {158, 2, {0, -1}}, {89, 2, {1, -1}}, {164, 2, {2, -1}}, {160, 2, {3, -1}}, {162, 2, {4, -1}},
      {425, 2, {5, -1}}, {204, 2, {0, -1}}, {208, 2, {4, -1}}, {159, 2, {0, -1}}, {36, 2, {1, -1}},
      {165, 2, {2, -1}}, {161, 2, {3, -1}}, {163, 2, {4, -1}}, {424, 2, {5, -1}}, {227, 2, {1, -1}},
      {172, 2, {0, -1}}, {178, 2, {3, -1}}, {201, 2, {4, -1}}, {198, 2, {2, -1}}, {166, 2, {1, -1}},
      {167, 2, {0, -1}}, {168, 2, {3, -1}}, {169, 2, {4, -1}}, {170, 2, {2, -1}},
      // elements: values, stores, references; compound element operators take no operand
      {356, 1, {6}}, {372, 1, {10}}, {385, 2, {6, -1}}, {401, 2, {10, -1}}, {357, 1, {6}},
      {429, 1, {11}}, {386, 2, {6, -1}}, {433, 2, {11, -1}}, {376, 1, {6}}, {428, 1, {11}},
      {387, 2, {6, -1}}, {432, 2, {11, -1}}, {490, 0, {}}, {531, 0, {}},
      // SWAP: two scalars (words 0 and 2), references, arrays
      {222, 4, {0, -1, 0, -1}}, {223, 4, {1, -1, 1, -1}}, {226, 4, {2, -1, 2, -1}},
      {224, 4, {3, -1, 3, -1}}, {225, 4, {4, -1, 4, -1}}, {436, 4, {5, -1, 5, -1}}, {209, 0, {}},
      {381, 0, {}}, {437, 0, {}}, {1020, 0, {}},
      // constants and texts
      {3, 4, {-1, -1, -1, -1}}, {4, 2, {-1, -1}}, {16, 1, {-1}}, {19, 4, {-1, -1, -1, -1}},
      {475, 1, {-1}}, {601, 0, {}}, {605, 0, {}}, {879, 0, {}}, {700, 0, {}}, {952, 0, {}},
      {953, 0, {}},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.token);
    EXPECT_EQ(kOperandCountTable[f.token], f.words);
    const uint8_t v = kNameOperandTable[f.token];
    // Every word starts as "not a name", so a token whose table value names nothing keeps all -1
    // and must be listed that way.
    std::vector<int> named(static_cast<size_t>(f.words), -1);
    if (v >= 1 && v <= 22) {
      // Values are category plus one, which leaves 0 free for "no name". Label token 984 has
      // category 21, so its table value is 22.
      named[0] = v - 1;
    } else if (v >= 65 && v <= 70) {
      // SWAP forms repeat one category: 436 swaps two of category 5, so its value is 70, and words
      // 0 and 2 both become 5 while 1 and 3 stay -1.
      named[0] = named[2] = v - 65;
    } else if (v >= 100 && v <= 104) {
      // The order inside a pair is word order and matters: 100 puts category 17 in the first word
      // and 14 in the second, while 103 puts 13 before 17.
      static const int kPairs[5][2] = {{17, 14}, {17, 15}, {17, 16}, {13, 17}, {13, 14}};
      named[0] = kPairs[v - 100][0];
      named[1] = kPairs[v - 100][1];
    }
    // Position and category are compared together, so the right category in the wrong word also
    // fails.
    EXPECT_EQ(named, f.categories);
  }
  // DATA: two link words, then its text.
  EXPECT_EQ(kOperandCountTable[666], zel::store::kWordsThenText);
}

// A counted text is one word for its byte count plus the bytes rounded up to whole words: 3 bytes
// take 1 + 2 = 3 words, 240 take 1 + 120 = 121.
TEST(TokenTables, CountedTextsTakeWholeWords) {
  struct Case {
    uint16_t bytes;
    size_t words;
  };
  for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 2}, Case{3, 3}, Case{240, 121}}) {
    EXPECT_EQ(zel::store::CountedTextWords(c.bytes), c.words) << c.bytes;
    std::vector<uint16_t> code = {404, c.bytes};
    // With 200 words in the buffer even the 240-byte case fits, so the limit in the next line
    // never decides and the length comes from the byte count.
    code.resize(200, 0);
    EXPECT_EQ(zel::store::OperandWords(code.data(), code.size()), std::min<size_t>(c.words, code.size() - 1));
  }
  // DATA: two link words before the counted text.
  std::vector<uint16_t> data = {666, 0, 0, 5, 1, 2, 3};
  // Two link words, the count word and three words for 5 bytes make 6; the token is not counted.
  EXPECT_EQ(zel::store::OperandWords(data.data(), data.size()), 6u);
  // The walk never runs past the words it is given.
  std::vector<uint16_t> cut = {404, 100, 1};
  // 100 bytes would ask for 51 words, but only two follow the token, so the result is cut to 2.
  EXPECT_EQ(zel::store::OperandWords(cut.data(), cut.size()), 2u);
}

// Tokens in use and handlers must map one to one in both directions, while all slots above them
// share the handler of the error statement.
TEST(TokenTables, HandlersRoundTripAndSpareSlotsRunError) {
  std::set<uint16_t> handlers;
  for (unsigned t = 0; t < kTokenSlots; ++t) {
    const uint16_t h = zel::store::kTokenHandlerTable[t];
    // Fatal on failure, because h indexes the reverse table in the next line.
    ASSERT_LT(h, zel::store::kTokensInUse);
    const uint16_t back = zel::store::kHandlerTokenTable[h];
    if (t < zel::store::kTokensInUse) {
      EXPECT_EQ(back, t);
      handlers.insert(h);
    } else {
      // Going back from a spare slot gives the error statement's token, not the slot's own number,
      // so the round trip holds only for tokens in use.
      EXPECT_EQ(back, zel::store::kErrorStatementToken) << t;
      EXPECT_EQ(h, zel::store::kTokenHandlerTable[zel::store::kErrorStatementToken]) << t;
    }
  }
  // No two tokens in use may share a handler; a shared one would leave the set smaller.
  EXPECT_EQ(handlers.size(), zel::store::kTokensInUse);
}

// Labels a failing list in the messages: 0 gives "A", 25 gives "Z".
std::string Letters(unsigned list) {
  return list == zel::store::kOtherList ? std::string("other") : std::string(1, char('A' + list));
}

TEST(KeywordTables, ListsHoldTheirKeywordsInNumber) {
  // Keywords per list A..Z and other characters (the extra list counted apart).
  const unsigned commands[27] = {4, 9, 18, 28, 22, 8, 5, 3, 6, 0, 3, 15, 16, 3, 6, 17, 2, 17, 25, 16, 4, 2, 6, 1, 0, 0, 36};
  const unsigned functions[27] = {13, 11, 18, 7, 7, 15, 1, 2, 11, 0, 0, 12, 12, 1, 2, 9, 0, 13, 21, 5, 5, 5, 4, 1, 0, 0, 56};
  // Commands start at 1 for the extra keyword "-", which belongs to none of the lists: they add up
  // to 272, and with it to 273.
  size_t totalCommands = 1, totalFunctions = 0;
  for (unsigned list = 0; list < zel::store::kKeywordLists; ++list) {
    EXPECT_EQ(zel::store::CommandKeywordList(list).size(), commands[list]) << Letters(list);
    EXPECT_EQ(zel::store::FunctionKeywordList(list).size(), functions[list]) << Letters(list);
    totalCommands += zel::store::CommandKeywordList(list).size();
    totalFunctions += zel::store::FunctionKeywordList(list).size();
    // Each command must sit in the list that its own first character selects.
    for (const auto& k : zel::store::CommandKeywordList(list)) EXPECT_EQ(zel::store::KeywordListOf(k.word[0]), list);
  }
  EXPECT_EQ(totalCommands, 273u);
  EXPECT_EQ(totalFunctions, 231u);
  EXPECT_EQ(zel::store::AllCommandKeywords().size(), 273u);
  EXPECT_EQ(std::string(zel::store::ExtraCommandKeyword().word), "-");
}

TEST(KeywordTables, BlockBitsMarkOpenersClosersAndMiddles) {
  std::set<std::string> opens, closes, middles;
  for (const auto& k : zel::store::AllCommandKeywords()) {
    // kMiddle doubles as the mask because it covers the bits of kOpens and kCloses, so a keyword
    // enters at most one set and one without block bits enters none.
    uint16_t bits = k.tokenWord & zel::store::kMiddle;
    if (bits == zel::store::kOpens) opens.insert(k.word);
    if (bits == zel::store::kCloses) closes.insert(k.word);
    if (bits == zel::store::kMiddle) middles.insert(k.word);
  }
  EXPECT_EQ(opens, (std::set<std::string>{"DO", "FOR", "FUNCTION", "IF", "PROCEDURE", "REPEAT", "SELECT",
                                          "SWITCH", "TRY", "WHILE", ">"}));
  // CATCH counts as a closer, not as a middle like ELSE.
  EXPECT_EQ(closes, (std::set<std::string>{"CATCH", "END", "LOOP", "NEXT", "RETURN", "UNTIL", "WEND"}));
  EXPECT_EQ(middles, (std::set<std::string>{"CASE", "DEFAULT", "ELSE", "OTHERWISE"}));
}

TEST(KeywordTables, SynonymsShareValueAndForm) {
  std::map<std::string, const zel::store::CommandKeyword*> commands;
  // The map keeps pointers, so the keywords must live in storage that outlasts this loop. If a
  // word occurred twice, emplace would keep the first.
  for (const auto& k : zel::store::AllCommandKeywords()) commands.emplace(k.word, &k);
  std::map<std::string, const zel::store::FunctionKeyword*> functions;
  for (const auto& k : zel::store::AllFunctionKeywords()) functions.emplace(k.word, &k);

  const std::vector<std::vector<std::string>> functionGroups = {
      {"ATN", "ATAN"}, {"INT", "FLOOR"}, {"FIX", "TRUNC"}, {"PERMUT", "VARIAT"}, {"POINT", "PTST"}};
  for (const auto& group : functionGroups) {
    for (const auto& w : group) {
      // Must precede the lookups: operator[] would insert a null pointer for a missing word, and
      // the next line would dereference it.
      ASSERT_TRUE(functions.count(w)) << w;
      EXPECT_EQ(functions[w]->value, functions[group[0]]->value) << w;
      EXPECT_EQ(functions[w]->argClass, functions[group[0]]->argClass) << w;
    }
  }
  const std::vector<std::vector<std::string>> commandGroups = {
      {"PEEKEVENT", "PEEK_EVENT"}, {"NAME", "RENAME"}, {"QUIT", "SYSTEM"}, {"DEFFLT", "DEFSNG", "DEFDBL"}};
  for (const auto& group : commandGroups) {
    for (const auto& w : group) {
      ASSERT_TRUE(commands.count(w)) << w;
      // The token word includes the block bits, so synonyms agree on those as well.
      EXPECT_EQ(commands[w]->tokenWord, commands[group[0]]->tokenWord) << w;
      EXPECT_EQ(commands[w]->parser, commands[group[0]]->parser) << w;
    }
  }
}

// Classes listed here return their own number as the flag, and the others return kParenTaken. Only
// classes that some function keyword uses are exercised.
TEST(KeywordTables, ParenthesisFlags) {
  const std::set<unsigned> own = {13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 33, 35, 39, 41, 50, 52, 61};
  for (const auto& k : zel::store::AllFunctionKeywords()) {
    uint8_t flag = zel::store::ClassParenFlag(k.argClass);
    if (own.count(k.argClass)) {
      EXPECT_EQ(flag, k.argClass) << k.word;
    } else {
      EXPECT_EQ(flag, zel::store::kParenTaken) << k.word;
    }
  }
}

// An abbreviation goes to the first fitting keyword in list order, which is not alphabetical: "s"
// gives SUB although SELECT exists, and "sw" is needed for SWAP. A full keyword may run straight
// into what follows, as in "INCi%" or "DOUBLE{", which reads as DO. "[" is accepted for "{", and
// "jump" finds nothing because the J list is empty.
TEST(KeywordLookup, AbbreviationsRunOnWordsAndListOrder) {
  struct Case {
    const char* text;
    const char* keyword;  // null: no keyword
    // Characters taken from the text, not the keyword's length: "P x" gives 1 for PRINT, and "BYTE
    // {100}" gives 4 because the brace after the space is left out.
    size_t matched;
  };
  const Case cases[] = {
      {"P x", "PRINT", 1},       {"PRI x", "PRINT", 3},     {"PRINTx", "PRINT", 5},
      {"e", "ELSE", 1},          {"en", "END", 2},          {"pr", "PRINT", 2},
      {"DEFI \"a\"", "DEFINT", 4}, {"defs", "DEFSNG", 4},  {"INCi%", "INC", 3},
      {"_A = 1", nullptr, 0},    {"_AXY", "_AX", 3},        {"_ax=1", "_AX", 3},
      {"- INT x", "-", 1},       {"$comment", "$", 1},      {"[100} = 1", "{", 1},
      {"BYTE[100}=1", "BYTE{", 5}, {"BYTE {100}", "BYTE{", 4}, {"^x", "~", 1},
      {"jump", nullptr, 0},      {"z = 1", nullptr, 0},     {"1 + 2", nullptr, 0},
      {"count = 1", nullptr, 0}, {"a", "ADD", 1},           {"do", "DO", 2},
      {"DOUBLE{a}=1", "DO", 2},  {"Sw a, b", "SWAP", 2},    {"s a", "SUB", 1},
  };
  for (const Case& c : cases) {
    // No case expects 99, so a lookup that finds a keyword without setting the length fails.
    size_t matched = 99;
    const auto* k = zel::store::FindCommandKeyword(c.text, matched);
    if (!c.keyword) {
      EXPECT_EQ(k, nullptr) << c.text;
      // The length is not compared when no keyword is found; the 0 in those rows is only a filler.
      continue;
    }
    ASSERT_NE(k, nullptr) << c.text;
    EXPECT_EQ(std::string(k->word), c.keyword) << c.text;
    EXPECT_EQ(matched, c.matched) << c.text;
  }
}

// Unlike commands, functions cannot be abbreviated, and a following letter spoils the match:
// "SI(x)" and "PIE" find nothing. A digit does not, so "PI2" still gives PI. Where one keyword
// begins another, the longer one wins if the text has it, as with LOG10 over LOG and "INP%" over
// INP.
TEST(KeywordLookup, FunctionKeywordsNeedTheWholeWord) {
  struct Case {
    const char* text;
    const char* keyword;
  };
  const Case cases[] = {
      {"SIN(x)", "SIN"},  {"sin(x)", "SIN"},     {"SINX", nullptr},   {"SINQ(x)", "SINQ"},
      {"LOG10(x)", "LOG10"}, {"LOG(x)", "LOG"},  {"INP%(#1)", "INP%"}, {"INP(#1)", "INP"},
      {"SI(x)", nullptr},  {"PI", "PI"},         {"PI2", "PI"},       {"PIE", nullptr},
      {"INT[a}", "INT{"},  {"_AXE", nullptr},    {"_AX", "_AX"},      {"_CS", "_CS"},
      {"_c", "_C"},        {"C:a%(", "C:"},      {"TRUE", "TRUE"},    {"ATN(1)", "ATN"},
  };
  for (const Case& c : cases) {
    const auto* k = zel::store::FindFunctionKeyword(c.text);
    if (!c.keyword) {
      EXPECT_EQ(k, nullptr) << c.text;
    } else {
      ASSERT_NE(k, nullptr) << c.text;
      EXPECT_EQ(std::string(k->word), c.keyword) << c.text;
    }
  }
}

}  // namespace
