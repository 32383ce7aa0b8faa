// CompressLineText and the decoding half of ExpandLineText.
#include "interp/store/line_codec.h"

#include <cctype>

#include "interp/store/names.h"

namespace zel::store {

namespace {
// Sits between the plain characters, which end at 0xDE, and the name codes from 0xE0.
constexpr uint8_t kEscape = 0xDF;
constexpr uint8_t kNameBase = 0xE0;
// The run length is itself the stored byte, so it must stay below 0x20, where plain characters
// begin.
constexpr unsigned kMaxBlankRun = 30;
}  // namespace

std::vector<uint8_t> CompressLineText(const std::string& normalized, const std::vector<NamePosition>& names) {
  std::vector<uint8_t> out;
  size_t p = 0;
  const size_t n = normalized.size();
  while (p < n && normalized[p] != '\0') {
    // Unsigned, because a signed char above 0x7F would be negative and miss the upper test.
    auto c = static_cast<uint8_t>(normalized[p]);
    if (c < 0x20 || c > 0xDE) {
      out.push_back(kEscape);
      out.push_back(c);
      ++p;
      continue;
    }
    const NamePosition* name = nullptr;
    for (const NamePosition& np : names) {
      if (np.position == p) {
        name = &np;
        break;
      }
    }
    if (name) {
      out.push_back(static_cast<uint8_t>(kNameBase + (name->category & 0xFF)));
      // Low byte first, as ExpandStoredText reads it: 0x0123 is stored as 23 01.
      out.push_back(static_cast<uint8_t>(name->reference));
      out.push_back(static_cast<uint8_t>(name->reference >> 8));
      p += name->length;
      int type = CategoryScalarType(name->category & 0xFF);
      // The suffix is dropped because the category implies the type. Expanding puts it back only
      // where it differs from the name's default type.
      if (type >= 0 && p < n && normalized[p] == kTypeSuffix[size_t(type)]) ++p;
      continue;
    }
    if (c == ' ') {
      unsigned run = 0;
      // A longer run is split: 35 blanks become the bytes 30 and 5.
      while (p < n && normalized[p] == ' ' && run < kMaxBlankRun) {
        ++run;
        ++p;
      }
      out.push_back(static_cast<uint8_t>(run));
      continue;
    }
    out.push_back(c);
    ++p;
  }
  return out;
}

std::string ExpandStoredText(const std::vector<uint8_t>& stored, int level, const NameTables& names) {
  std::string out;
  auto put = [&](char c) {
    // Text beyond the edit buffer's size is dropped without an error.
    if (out.size() < kEditBufferChars) out.push_back(c);
  };
  for (int i = 0; i < 2 * level; ++i) put(' ');
  for (size_t k = 0; k < stored.size() && out.size() < kEditBufferChars; ++k) {
    uint8_t b = stored[k];
    // The encoder never writes a bare 0, since a null character ends its input.
    if (b == 0) break;
    if (b < 0x20) {
      for (unsigned i = 0; i < b; ++i) put(' ');
    } else if (b <= 0xDE) {
      put(static_cast<char>(b));
    } else if (b == kEscape) {
      if (++k < stored.size()) put(static_cast<char>(stored[k]));
    } else {
      unsigned category = b - kNameBase;
      // A name code cut off before its two reference bytes ends the expansion.
      if (k + 2 >= stored.size()) break;
      uint16_t ref = static_cast<uint16_t>(stored[k + 1] | (stored[k + 2] << 8));
      k += 2;
      // An unknown category yields no text, but its three bytes are already consumed, so decoding
      // stays in step.
      if (category >= kNameCategories) continue;
      // References are unsigned: an index never turns negative.
      auto index = static_cast<uint16_t>(ref >> kCategoryShift[category]);
      std::string name = names.NameText(category, index);
      for (char c : name) put(c);
      int type = CategoryScalarType(category);
      if (type >= 0 && !name.empty() && names.DefaultType(name[0]) != type) put(kTypeSuffix[size_t(type)]);
    }
  }
  return out;
}

}  // namespace zel::store
