// The passes after a successful parse: the name pass (placeholders to encoded
// references, new names confirmed and entered, the NamePositionList) and the
// handler pass (token numbers to handler words).
#include <limits>

#include "interp/engine/errors.h"
#include "interp/interp.h"
#include "interp/screen/dialogs.h"
#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/names.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

// Category names and the suffixes the confirmation shows after a new name (a
// bare bar would split the alert's lines, so the byte types show "\|").
constexpr const char* kCategoryNames[kNameCategories] = {
    "Variable", "Variable", "Variable", "Variable",  "Variable",  "Variable", "Array",    "Array",
    "Array",    "Array",    "Array",    "Array",     "Procedure", "TYPE",     "Element",  "Element",
    "Element",  "TYPE-Var", "TYPE-Arr", "Function",  "Function",  "Label"};
constexpr const char* kDialogSuffixes[kNameCategories] = {
    "#", "%", "!", "&", "\\|", "$", "#()", "%()", "!()", "&()", "\\|()", "$()",
    "",  ":", "",  "#", "$",   ".", "[",   "",    "$",   ":"};

constexpr int kAlertIcon = 1;
constexpr int kErrorButton = 2;

// References are 16-bit byte offsets: a category holds at most 64 KB of slots.
constexpr uint32_t CategoryLimit(unsigned category) {
  uint32_t slots = uint32_t{0x10000} >> kCategoryShift[category];
  return slots < 0xFFFF ? slots : 0xFFFF;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!CompareCharNoCase(a[i], b[i])) return false;
  }
  return true;
}

// One category's names as the line sees them: the table's names (read once),
// then the names this line adds.
struct CategoryNames {
  bool loaded = false;
  uint16_t existing = 0;
  std::vector<std::string> spelling;
  std::vector<uint32_t> offset;  // byte offset of each existing name's length byte
  std::vector<bool> respelled;
};

}  // namespace

void Checker::ResolveNames() {
  std::array<CategoryNames, kNameCategories> names;
  struct Reference {
    size_t pos;
    unsigned category;
    uint16_t number;
    uint16_t textOffset;
    uint8_t length;
  };
  std::vector<Reference> references;
  pc::Memory& mem = z_.m.Mem();

  auto load = [&](unsigned category) -> CategoryNames& {
    CategoryNames& c = names[category];
    if (c.loaded) return c;
    c.loaded = true;
    const NameTable& t = z_.names.Table(category);
    uint32_t off = 0;
    for (uint16_t i = 0; i < t.count && off < t.size; ++i) {
      uint8_t len = mem.Read8(t.block + off);
      std::string s(len, '\0');
      mem.ReadBlock(t.block + (off + 1), s.data(), len);
      c.spelling.push_back(std::move(s));
      c.offset.push_back(off);
      off += 1u + len;
    }
    c.existing = static_cast<uint16_t>(c.spelling.size());
    c.respelled.assign(c.existing, false);
    return c;
  };

  // Phase 1: find or add every name in this line's view of the tables; the
  // confirmation may still refuse the line, so nothing is written yet.
  auto resolve = [&](size_t pos, unsigned category) {
    const uint16_t word = code_[pos];
    if (word == 0 || word > placeholders_.size()) RaiseSyntaxError();
    const Placeholder& ph = placeholders_[word - 1];
    const auto textOffset = static_cast<uint16_t>(ph.offset + nameTextShift_);
    std::string name = text_.substr(textOffset, ph.length);
    CategoryNames& c = load(category);
    size_t number = 0;
    while (number < c.spelling.size() && !SameName(c.spelling[number], name)) ++number;
    if (number < c.spelling.size()) {
      // A table holds the spelling of the name's latest check.
      c.spelling[number] = name;
      if (number < c.existing) c.respelled[number] = true;
    } else {
      if (z_.settings.confirmNewNames) {
        std::string text = std::string("New ") + kCategoryNames[category] + "|" + name + kDialogSuffixes[category];
        int button = options_.confirmNewName ? options_.confirmNewName(text)
                                             : screen::ShowAlert(z_, kAlertIcon, text, 1, "Ok|Error");
        if (button == kErrorButton) RaiseSyntaxError();
      }
      if (number >= CategoryLimit(category)) engine::RaiseError(z_, -8);
      std::string stored = name;
      if (z_.settings.lowerCaseNames) {
        for (char& ch : stored) {
          if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
        }
      }
      c.spelling.push_back(std::move(stored));
    }
    references.push_back({pos, category, static_cast<uint16_t>(number), textOffset, ph.length});
  };

  for (size_t i = 0; i <= cp_;) {
    const uint16_t token = code_[i];
    const uint8_t v = token < kTokenSlots ? kNameOperandTable[token] : 0;
    if (v >= 1 && v <= 22) {
      resolve(i + 1, v - 1u);
      if (v <= 6) code_[i + 2] = 0;
    } else if (v >= 65 && v <= 70) {
      resolve(i + 3, v - 65u);
      resolve(i + 1, v - 65u);
      code_[i + 2] = 0;
      code_[i + 4] = 0;
    } else if (v >= 100 && v <= 104) {
      static constexpr unsigned kPairs[5][2] = {{17, 14}, {17, 15}, {17, 16}, {13, 17}, {13, 14}};
      resolve(i + 1, kPairs[v - 100][0]);
      resolve(i + 2, kPairs[v - 100][1]);
    }
    if (token == tok::kEnd) break;
    i += 1 + OperandWords(&code_[i], cp_ + 1 - i);
  }

  // Phase 2: enter the new names, then the latest spellings of the old ones.
  for (unsigned category = 0; category < kNameCategories; ++category) {
    CategoryNames& c = names[category];
    for (size_t n = c.existing; n < c.spelling.size(); ++n) z_.names.AppendName(category, c.spelling[n]);
  }
  for (unsigned category = 0; category < kNameCategories; ++category) {
    CategoryNames& c = names[category];
    const NameTable& t = z_.names.Table(category);
    for (size_t n = 0; n < c.existing; ++n) {
      if (c.respelled[n]) mem.WriteBlock(t.block + (c.offset[n] + 1), c.spelling[n].data(), c.spelling[n].size());
    }
  }
  using PositionType = decltype(NamePosition::position);
  for (const Reference& r : references) {
    const auto encoded = static_cast<uint16_t>(uint32_t{r.number} << kCategoryShift[r.category]);
    code_[r.pos] = encoded;
    // Names further on than the list's positions reach stay plain text.
    if (r.textOffset <= std::numeric_limits<PositionType>::max()) {
      namePositions_.push_back(
          {static_cast<PositionType>(r.textOffset), r.length, static_cast<uint16_t>(r.category), encoded});
    }
  }
}

size_t Checker::ResolveTokenHandlers() {
  for (size_t i = 0; i <= cp_;) {
    const uint16_t token = code_[i];
    const size_t operands = OperandWords(&code_[i], cp_ + 1 - i);
    // Tokens beyond the table run ERROR, like the table's spare slots.
    code_[i] = kTokenHandlerTable[token < kTokenSlots ? token : kErrorStatementToken];
    if (token == tok::kEnd) return i + 1;
    i += 1 + operands;
  }
  return cp_ + 1;
}

}  // namespace zel::store
