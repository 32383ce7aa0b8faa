// Reading a program's variables after a run, by name: the one lookup the
// in-process run tests share.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "interp/interp.h"
#include "interp/store/names.h"

namespace zeltest {

// The number of a variable in its name table (names are kept without their
// type suffix and matched without regard to case); a test failure if absent.
inline uint16_t VariableIndex(const zel::Interp& z, unsigned category, std::string name) {
  if (!name.empty() && !std::isalnum(static_cast<unsigned char>(name.back()))) name.pop_back();
  for (uint16_t i = 0; i < z.names.Count(category); ++i) {
    std::string n = z.names.NameText(category, i);
    bool same = n.size() == name.size();
    for (size_t k = 0; same && k < n.size(); ++k)
      same = std::toupper(static_cast<unsigned char>(n[k])) == std::toupper(static_cast<unsigned char>(name[k]));
    if (same) return i;
  }
  ADD_FAILURE() << "no variable " << name;
  return 0;
}

// Typed reads of scalar variables from their areas.
struct VariableReader {
  const zel::Interp& z;

  pc::FarPtr Var(unsigned category, const std::string& name) const {
    return z.store.Area(category) +
           static_cast<uint32_t>(VariableIndex(z, category, name) * zel::store::kAreaElementSize[category]);
  }
  double Double(const std::string& n) const { return z.m.Mem().ReadDouble(Var(0, n)); }
  int32_t Long(const std::string& n) const { return static_cast<int32_t>(z.m.Mem().Read32(Var(1, n))); }
  uint8_t Bool(const std::string& n) const { return z.m.Mem().Read8(Var(2, n)); }
  int16_t Word(const std::string& n) const { return static_cast<int16_t>(z.m.Mem().Read16(Var(3, n))); }
  uint8_t Byte(const std::string& n) const { return z.m.Mem().Read8(Var(4, n)); }
  std::string Str(const std::string& n) const { return z.heap.Text(Var(5, n)); }
};

}  // namespace zeltest
