// ScanName (a name of a requested category at the source position, with the
// suffix rules of the default types) and the DEF... letter lists.
#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/names.h"

namespace zel::store {

namespace {

// Characters that a name without suffix must not be followed by.
constexpr bool IsSuffixLike(char c) {
  switch (c) {
    case '#': case '%': case '!': case '&': case '|': case '$': case '?': case ':': case '.': case '[':
      return true;
    default:
      return false;
  }
}

// The suffix that the categories 13 and 15-18 require.
constexpr char RequiredSuffix(int category) {
  switch (category) {
    case 13: return ':';
    case 15: return '#';
    case 16: return '$';
    case 17: return '.';
    case 18: return '[';
    default: return '\0';
  }
}

}  // namespace

uint8_t Checker::DefaultTypeOf(char letter) const {
  char u = UpperLetter(letter);
  return (u >= 'A' && u <= 'Z') ? defaultTypes_[static_cast<size_t>(u - 'A')] : 0;
}

uint16_t Checker::ScanName(int request) {
  SkipBlanksAndComments();
  const size_t begin = sp_;
  if (!IsLetter(At(begin))) return 0;
  size_t end = begin + 1;
  while (IsNameChar(At(end))) ++end;
  const char after = At(end);
  size_t next = end;  // after the name and its suffix
  bool paren = false; // a ( must follow and is taken

  if (request >= 0 && request < 12) {
    const int type = request < 6 ? request : request - 6;
    if (after == kTypeSuffix[static_cast<size_t>(type)]) {
      next = end + 1;
    } else if (DefaultTypeOf(At(begin)) != type || IsSuffixLike(after)) {
      return 0;
    }
    paren = request >= 6;
  } else if (request == 12 || request == 14 || request == kScanPlainName) {
    if (IsSuffixLike(after)) return 0;
  } else if (request == kScanStringFunction || request == kScanStringFunctionArgs) {
    if (after != '$') return 0;
    next = end + 1;
    paren = request == kScanStringFunctionArgs;
  } else if (request == kScanFunctionArgs) {
    if (after == '$') return 0;
    paren = true;
  } else {
    char suffix = RequiredSuffix(request);
    if (suffix == '\0' || after != suffix) return 0;
    next = end + 1;
  }

  while (IsBlank(At(next))) ++next;
  if (paren) {
    if (At(next) != '(') return 0;
    ++next;
  } else if (At(next) == '(') {
    return 0;
  }
  const auto offset = static_cast<uint16_t>(text_.size());
  CopySource(begin, next);
  sp_ = next;
  placeholders_.push_back({offset, static_cast<uint8_t>(end - begin)});
  return static_cast<uint16_t>(placeholders_.size());
}

// "letters": a letter sets its type; "a-c" sets a range, "-c" from A, "x-" up to Z.
bool Checker::ParseDefTypeLetters(uint16_t type) {
  ExpectCharOrSupply('"');
  auto set = [&](char from, char to) {
    for (char l = from; l <= to; ++l) defaultTypes_[static_cast<size_t>(l - 'A')] = static_cast<uint8_t>(type);
  };
  for (;;) {
    if (AtEnd()) {
      text_ += '"';
      break;
    }
    const char c = Cur();
    text_ += c == '\t' ? ' ' : c;
    ++sp_;
    if (c == '"') break;
    if (IsLetter(c)) {
      set(UpperLetter(c), UpperLetter(c));
    } else if (c == '-') {
      char before = sp_ >= 2 ? source_[sp_ - 2] : '\0';
      char from = IsLetter(before) ? UpperLetter(before) : 'A';
      char to = IsLetter(Cur()) ? UpperLetter(Cur()) : 'Z';
      if (from <= to) set(from, to);
    }
  }
  return true;
}

}  // namespace zel::store
