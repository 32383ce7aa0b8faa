// The DATA, READ and RESTORE statements: DATA keeps its text unparsed as a
// counted text behind two link words; READ takes strings, scalars and array
// elements; RESTORE goes to the first DATA line or to the one after a label.
#include <string>

#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

constexpr uint16_t kData = 666;
constexpr uint16_t kReadString = 667;
constexpr uint16_t kReadInteger = 668;
constexpr uint16_t kReadDouble = 669;
constexpr uint16_t kRestore = 985;
constexpr uint16_t kRestoreLabel = 986;

// By type # % ! & |: the plain store of a scalar and the several-index store
// of an element.
constexpr uint16_t kScalarStore[] = {159, 36, 165, 161, 163};
constexpr uint16_t kElementStoreN[] = {386, 390, 394, 398, 402};

}  // namespace

bool Checker::ParseDataStatement(const CommandKeyword& keyword, bool& accepted) {
  switch (keyword.parser) {
    case Stmt::kData: accepted = ParseData(); return true;
    case Stmt::kRead: accepted = ParseRead(); return true;
    case Stmt::kRestore: accepted = ParseRestore(); return true;
    default: return false;
  }
}

// The rest of the line after one blank, unchanged in the code and the text.
// DATA takes any text, so an abbreviation ("d = 1") or the word run into a
// name ("database = 1") is left to the line's other forms.
bool Checker::ParseData() {
  if (sp_ - statementStart_ < 4 || IsLetter(Cur()) || Cur() == '_') return false;
  if (IsBlank(Cur())) {
    text_ += ' ';
    ++sp_;
  }
  const std::string rest = source_.substr(sp_ < source_.size() ? sp_ : source_.size());
  text_ += rest;
  sp_ = source_.size();
  EmitWords({kData, 0, 0, static_cast<uint16_t>(rest.size())});
  for (size_t i = 0; i < rest.size(); i += 2) {
    auto lo = static_cast<uint8_t>(rest[i]);
    auto hi = i + 1 < rest.size() ? static_cast<uint8_t>(rest[i + 1]) : uint8_t{0};
    EmitWord(static_cast<uint16_t>(lo | (hi << 8)));
  }
  return true;
}

// One READ or INPUT target: the value token reads the next item, the store
// after it takes the value (a string target has its reference pushed first).
// A # or ! target takes the double value (! made a truth value), the
// integer types the integer value.
void Checker::ParseReceivingItem(const ReceivingTokens& value) {
  if (ParseStringVariable() == 0) {
    EmitWord(value.stringValue);
    return;
  }
  auto emitValue = [&](int t) {
    if (t == 0 || t == 2) {
      EmitWord(value.numberValue);
      if (t == 2) EmitWord(tok::kTruth);
    } else {
      EmitWord(value.integerValue);
    }
  };
  for (int t = 0; t < 5; ++t) {
    if (uint16_t name = ScanName(t)) {
      emitValue(t);
      EmitWords({kScalarStore[t], name, 0});
      return;
    }
  }
  for (int t = 0; t < 5; ++t) {
    if (uint16_t name = ScanName(6 + t)) {
      const auto n = static_cast<uint16_t>(ParseIndexList());
      emitValue(t);
      EmitWords({kElementStoreN[t], name, n});
      return;
    }
  }
  RaiseSyntaxError();
}

bool Checker::ParseRead() {
  do {
    ParseReceivingItem({kReadString, kReadDouble, kReadInteger});
  } while (ExpectComma());
  return AtLineEnd();
}

bool Checker::ParseRestore() {
  if (AtLineEnd()) {
    EmitWord(kRestore);
    return true;
  }
  uint16_t label = ScanName(kScanPlainName);
  if (!label) return false;
  EmitWords({kRestoreLabel, label});
  return AtLineEnd();
}

}  // namespace zel::store
