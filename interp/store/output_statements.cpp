// The checking side of the output and file statements: PRINT, ? and LPRINT,
// WRITE, OPEN in both forms, CLOSE, and QUIT/SYSTEM/MONITOR.
#include <algorithm>
#include <cstring>

#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {
constexpr uint16_t kPrintString = 405, kPrintNumber = 252, kPrintZone = 254, kPrintBlank = 251,
                   kPrintEnd = 255, kPrintOpenEnd = 256, kTab = 960, kSpc = 961, kWriteByte = 407;
constexpr uint16_t kSelectChannel = 556, kSelectScreen = 557, kSelectPrinter = 1018;
constexpr uint16_t kOpen = 555, kCloseChannel = 553, kCloseAll = 554, kFirstCharCode = 441;
// ParsePrint gets this value for the printer form; other values take the channel or screen route.
constexpr uint16_t kLprintValue = 1;

// Long-form mode words in order of their values 1..6.
constexpr const char* kOpenModes[] = {"RANDOM", "BINARY", "INPUT", "OUTPUT", "APPEND", "UPDATE"};
}  // namespace

// "#" channel (an integer expression, then 556) or the screen (557). True when
// the channel was named.
bool Checker::ParseChannelPart() {
  if (!ExpectChar('#')) {
    EmitWord(kSelectScreen);
    return false;
  }
  ParseIntegerExpression();
  EmitWord(kSelectChannel);
  // The separator after the channel is consumed here, so in PRINT #1,5 the comma does not reach
  // the item loop and emit a zone token.
  if (!AtLineEnd() && !ExpectChar(',') && !ExpectChar(';')) RaiseSyntaxError();
  return true;
}

bool Checker::ParsePrint(uint16_t value) {
  // In these statements the apostrophe is an item separator, so the flag is set before any of the
  // line is scanned.
  apostropheIsText_ = true;
  // Must be worked out before ParseChannelPart consumes the "#". It gates the AT form and the open
  // end token.
  const bool screen = value != kLprintValue && PeekAfterBlanks() != '#';
  if (value == kLprintValue) {
    EmitWord(kSelectPrinter);
  } else {
    ParseChannelPart();
  }
  bool afterSeparator = false;
  bool anyItem = false;
  for (;;) {
    if (AtLineEnd()) {
      // A bare PRINT or one ending in an item gets 255. After a trailing separator the screen gets
      // 256, while a channel or the printer gets no end token.
      if (!afterSeparator) {
        EmitWord(kPrintEnd);
      } else if (screen) {
        EmitWord(kPrintOpenEnd);
      }
      return true;
    }
    if (ExpectChar(',')) {
      EmitWord(kPrintZone);
      afterSeparator = true;
      continue;
    }
    if (ExpectChar(';')) {
      afterSeparator = true;
      continue;
    }
    if (ExpectChar('\'')) {
      EmitWord(kPrintBlank);
      afterSeparator = true;
      continue;
    }
    // A ";" emits no code, so supplying it changes only the normalized text: "a b" becomes "a;b"
    // with the same tokens.
    if (anyItem && !afterSeparator) {
      // Two items side by side: a ";" between them in the normalized text.
      if (!text_.empty() && text_.back() == ' ') {
        text_.back() = ';';
      } else {
        text_ += ';';
      }
    }
    afterSeparator = false;
    anyItem = true;
    if (screen && ParsePrintAt()) continue;
    // USING takes over the rest of the statement, so the loop returns without emitting an end
    // token of its own.
    if (ParsePrintUsing()) return true;
    bool tabOrSpc = false;
    for (uint16_t token : {kTab, kSpc}) {
      Positions p = Save();
      if (ExpectWord(token == kTab ? "TAB" : "SPC") && ExpectOpenParen()) {
        ParseIntegerExpression();
        RequireCloseParen();
        EmitWord(token);
        tabOrSpc = true;
        break;
      }
      // TAB or SPC without a "(" is put back, so that the word can still be read as part of an
      // expression.
      Restore(p);
    }
    if (tabOrSpc) continue;
    // A result of 0 means a string was read; any other result hands the same item to the numeric
    // parser.
    if (ParseStringExpression() == 0) {
      EmitWord(kPrintString);
    } else {
      ParseNumericExpression();
      EmitWord(kPrintNumber);
    }
  }
}

bool Checker::ParseWrite() {
  apostropheIsText_ = true;
  ParseChannelPart();
  for (;;) {
    // Whether the item is a string is known only after its code is emitted, so the opening quote
    // is emitted last and rotated to this position. With begin 10 and five words of expression,
    // words 15 to 17 move to 10 to 12 and the expression to 13 to 17.
    const size_t begin = cp_;
    if (ParseStringExpression() == 0) {
      // The string inside quotation marks: the byte 34 written before and after.
      EmitWords({tok::kWord, '"', kWriteByte});
      std::rotate(code_.begin() + static_cast<std::ptrdiff_t>(begin), code_.begin() + static_cast<std::ptrdiff_t>(cp_ - 3),
                  code_.begin() + static_cast<std::ptrdiff_t>(cp_));
      EmitWord(kPrintString);
      EmitWords({tok::kWord, '"', kWriteByte});
    } else {
      ParseNumericExpression();
      EmitWord(kPrintNumber);
    }
    if (ExpectChar(',')) {
      EmitWords({tok::kWord, ',', kWriteByte});
      continue;
    }
    // A ";" is accepted only as the last character, and it suppresses the end token.
    if (ExpectChar(';')) {
      if (!AtLineEnd()) RaiseSyntaxError();
      return true;
    }
    if (!AtLineEnd()) RaiseSyntaxError();
    EmitWord(kPrintEnd);
    return true;
  }
}

// A file name: a string expression, or else the text up to the next blank
// (or quotation mark) quoted in the source and read as a literal.
void Checker::ParseFileNameArgument() {
  if (ParseStringExpression() == 0) return;
  SkipBlanksAndComments();
  size_t end = sp_;
  while (end < source_.size() && !IsBlank(source_[end]) && source_[end] != '"' && source_[end] != ',') ++end;
  if (end == sp_) RaiseSyntaxError();
  // The closing quote goes in first; inserting at sp_ first would shift the end index by one.
  InsertIntoSource(end, '"');
  InsertIntoSource(sp_, '"');
  if (ParseStringExpression() != 0) RaiseSyntaxError();
}

bool Checker::ParseOpen() {
  if (UpperLetter(Cur()) == 'W') {
    unbuiltParser_ = true;  // OPENW comes with the window statements
    return false;
  }
  std::string rest = source_.substr(sp_);
  for (char& c : rest) c = UpperLetter(c);
  if (rest.find(" AS ") != std::string::npos) return ParseOpenLong();

  // Short form: mode, #channel, name [, length].
  SkipBlanksAndComments();
  const char next = At(sp_ + 1);
  // A lone letter before a blank or comma is an unquoted mode. Its character code is emitted
  // directly, in the case typed, where a string expression needs token 441 to yield the code.
  if (IsLetter(Cur()) && (IsBlank(next) || next == ',')) {
    const char letter = Cur();
    text_ += '"';
    text_ += letter;
    text_ += '"';
    ++sp_;
    EmitWords({tok::kWord, static_cast<uint16_t>(static_cast<uint8_t>(letter))});
  } else {
    RequireStringExpression();
    EmitWord(kFirstCharCode);
  }
  RequireComma();
  ExpectCharOrSupply('#');
  ParseIntegerExpression();
  RequireComma();
  ParseFileNameArgument();
  if (ExpectComma()) {
    ParseIntegerExpression();
  } else {
    EmitLong(128);
  }
  if (!AtLineEnd()) RaiseSyntaxError();
  EmitWord(kOpen);
  return true;
}

bool Checker::ParseOpenLong() {
  const size_t modeAt = cp_;
  EmitLong(0);  // the mode word, filled in below
  const size_t nameBegin = cp_;
  ParseFileNameArgument();
  // Without FOR the mode is 2, BINARY. The low three bits hold the mode, 8 and 16 the access, 32
  // to 96 the sharing. BINARY ACCESS READ SHARED gives 2 + 8 + 32 = 42, stored as 42 << 8 = 10752.
  uint32_t m = 2;
  if (ExpectWord("FOR")) {
    m = 0;
    SkipBlanksAndComments();
    for (uint32_t i = 0; i < 6 && m == 0; ++i) {
      const char* w = kOpenModes[i];
      size_t n = 0;
      while (IsLetter(At(sp_ + n)) && w[n] != '\0' && UpperLetter(At(sp_ + n)) == w[n]) ++n;
      // Abbreviations match, and the first fitting word wins: INP gives INPUT, while OUTX fails
      // because a letter follows the matched part. The full word goes into the text.
      if (n > 0 && !IsLetterOrDigit(At(sp_ + n))) {
        sp_ += n;
        text_ += w;
        m = i + 1;
      }
    }
    if (m == 0) RaiseSyntaxError();
  }
  const bool accessAllowed = m != 3 && m != 4 && m != 6;
  if (accessAllowed && ExpectWord("ACCESS")) {
    if (ExpectWord("READ")) {
      m += ExpectWord("WRITE") ? 24 : 8;
    } else if (ExpectWord("WRITE")) {
      m += 16;
    } else {
      RaiseSyntaxError();
    }
  }
  if (ExpectWord("SHARED")) {
    m += 32;
  } else if (ExpectWord("LOCK")) {
    if (ExpectWord("READ")) {
      // LOCK READ WRITE adds nothing, so it gives the same mode word as no sharing clause.
      if (!ExpectWord("WRITE")) m += 64;
    } else if (ExpectWord("WRITE")) {
      m += 96;
    } else {
      RaiseSyntaxError();
    }
  }
  MatchWordOrSupply("AS");
  ExpectCharOrSupply('#');
  // The long form names the file before the channel, but kOpen takes mode, channel, name and
  // length in the short form's order, so this boundary is needed for the rotation.
  const size_t channelBegin = cp_;
  ParseIntegerExpression();
  // The channel's code goes before the file name's.
  std::rotate(code_.begin() + static_cast<std::ptrdiff_t>(nameBegin),
              code_.begin() + static_cast<std::ptrdiff_t>(channelBegin),
              code_.begin() + static_cast<std::ptrdiff_t>(cp_));
  if (ExpectWord("LEN")) {
    ExpectChar('=');
    ParseIntegerExpression();
  } else {
    // The mask drops access and sharing bits: RANDOM with READ WRITE is 25, and 25 & 7 is 1, so
    // the length is 128.
    EmitLong((m & 7) == 1 ? 128 : 1024);
  }
  if (!AtLineEnd()) RaiseSyntaxError();
  const uint32_t word = m << 8;
  // The rotation started after the mode constant, so modeAt still points to it; the low word is
  // stored first.
  code_[modeAt + 1] = static_cast<uint16_t>(word);
  code_[modeAt + 2] = static_cast<uint16_t>(word >> 16);
  EmitWord(kOpen);
  return true;
}

bool Checker::ParseClose() {
  if (UpperLetter(Cur()) == 'W') {
    unbuiltParser_ = true;  // CLOSEW comes with the window statements
    return false;
  }
  if (AtLineEnd()) {
    EmitWord(kCloseAll);
    return true;
  }
  ExpectCharOrSupply('#');
  ParseIntegerExpression();
  if (!AtLineEnd()) RaiseSyntaxError();
  EmitWord(kCloseChannel);
  return true;
}

bool Checker::ParseQuit(uint16_t value) {
  if (AtLineEnd()) {
    EmitWord(tok::kZero);
  } else {
    ParseIntegerExpression();
    if (!AtLineEnd()) RaiseSyntaxError();
  }
  // The value passed in is itself the token, emitted after the exit code it takes; without an
  // expression that code is zero.
  EmitWord(value);
  return true;
}

}  // namespace zel::store
