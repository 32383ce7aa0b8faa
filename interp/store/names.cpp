// NameTable storage in far blocks and the default types of the letters.
#include "interp/store/names.h"

#include <cctype>

#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"

namespace zel::store {

// Keeps each category's names packed in a far block, a length byte before the characters of each,
// and a default type per letter. There is no index, so reading and appending both walk the length
// bytes from the start. A name's number is its position in that run; AppendName adds at the end,
// so earlier numbers stay valid.
std::string NameTables::NameText(unsigned category, uint16_t index) const {
  if (category >= kNameCategories) return {};
  const NameTable& t = tables_[category];
  if (index >= t.count || t.block.IsNull()) return {};
  const pc::Memory& mem = z_.m.Mem();
  uint32_t off = 0;
  for (uint16_t i = 0; i < index; ++i) {
    off += 1u + mem.Read8(t.block + off);
    if (off >= t.size) return {};
  }
  uint8_t len = mem.Read8(t.block + off);
  if (off + 1u + len > t.size) return {};
  std::string s(len, '\0');
  mem.ReadBlock(t.block + (off + 1), s.data(), len);
  return s;
}

uint16_t NameTables::AppendName(unsigned category, const std::string& name) {
  NameTable& t = tables_[category];
  const pc::Memory& mem = z_.m.Mem();
  uint32_t used = 0;
  for (uint16_t i = 0; i < t.count; ++i) used += 1u + mem.Read8(t.block + used);
  // Grows until more than 4 bytes stay free after the new characters: with 10 bytes used, a name
  // of 2 needs more than 16, so 32.
  uint32_t size = t.size;
  while (used + name.size() + 4 >= size) size += 16;
  // Checked before the block is touched, so a full table stays as it was.
  if (size > 0xFFF0u) engine::RaiseError(z_, -8);
  if (size != t.size) {
    // The table takes over pointer and size only once the resize has returned.
    pc::FarPtr block = t.block;
    z_.life.ResizeFarBlock(block, static_cast<uint16_t>(size));
    t.block = block;
    t.size = static_cast<uint16_t>(size);
  }
  z_.m.Mem().Write8(t.block + used, static_cast<uint8_t>(name.size()));
  z_.m.Mem().WriteBlock(t.block + (used + 1), name.data(), name.size());
  return t.count++;
}

void NameTables::LoadTable(unsigned category, uint16_t count, const std::vector<uint8_t>& bytes) {
  NameTable& t = tables_[category];
  pc::FarPtr block = t.block;
  z_.life.ResizeFarBlock(block, static_cast<uint16_t>(bytes.size()));
  t.block = block;
  t.size = static_cast<uint16_t>(bytes.size());
  t.count = count;
  if (!bytes.empty()) z_.m.Mem().WriteBlock(t.block, bytes.data(), bytes.size());
}

void NameTables::Clear() {
  for (NameTable& t : tables_) {
    engine::FarFree(z_.m, t.block);
    t = NameTable{};
  }
}

uint8_t NameTables::DefaultType(char letter) const {
  int c = std::toupper(static_cast<unsigned char>(letter));
  // Anything but a letter A-Z has type 0.
  if (c < 'A' || c > 'Z') return 0;
  return defaultTypes_[static_cast<size_t>(c - 'A')];
}

void NameTables::SetDefaultType(char letter, uint8_t type) {
  int c = std::toupper(static_cast<unsigned char>(letter));
  if (c >= 'A' && c <= 'Z') defaultTypes_[static_cast<size_t>(c - 'A')] = type;
}

}  // namespace zel::store
