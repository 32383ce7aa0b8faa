// Alert stand-in, ForceExtension and FindBlockLine.
#include "interp/screen/dialogs.h"

#include <cctype>

#include "interp/interp.h"

namespace zel::screen {

int ShowAlert(Interp&, int, const std::string&, int defaultButton, const std::string&) { return defaultButton; }

std::string ForceExtension(const std::string& path, const std::string& ext) {
  std::string out = path;
  size_t dot = std::string::npos;
  for (size_t i = out.size(); i-- > 0;) {
    char c = out[i];
    if (c == '\\' || c == ':') break;
    if (c == '.') {
      dot = i;
      break;
    }
  }
  if (dot == std::string::npos) return out + ext;
  auto up = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  std::string have;
  for (size_t i = dot + 1; i < out.size(); ++i) have += up(out[i]);
  if (have.size() >= 2 && ext.size() >= 3 && have[0] == up(ext[1]) && have[1] == up(ext[2])) return out;
  if (ext.size() < 3) return out;
  if (have == "ZEL" || have == "LST") {
    out[dot + 1] = ext[1];
    out[dot + 2] = ext[2];
    out[dot + 3] = have == "ZEL" ? 'T' : 'L';
  }
  return out;
}

int32_t FindBlockLine(Interp& z, pc::FarPtr address, uint16_t* codeOffset) {
  const store::ProgramStore& ps = z.store;
  int32_t count = 0;
  for (unsigned b = 0; b <= ps.LastBlockIndex(); ++b) {
    const store::BlockEntry& e = ps.Entry(b);
    if (e.block.IsNull() || e.block.seg != address.seg) {
      count += e.lines;
      continue;
    }
    for (unsigned j = 0; j < unsigned(e.lines) + 2u; ++j) {
      ++count;
      uint16_t off = ps.EntryCodeOffset(b, j);
      if (off >= address.off) {
        if (codeOffset) *codeOffset = off;
        return count - 2;
      }
    }
    return -1;
  }
  return -1;
}

}  // namespace zel::screen
