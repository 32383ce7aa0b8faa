// The string functions and string statements of the engine: substrings,
// searches, case, padding, radix and decimal text, packing (MKI$/CVI and kin),
// VAL, the direct print forms, MID$ as a statement and the text at an address.
#include "interp/engine/string_functions.h"

#include <algorithm>
#include <array>
#include <string>

#include "interp/engine/arrays.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/float_core.h"
#include "interp/engine/number_format.h"
#include "interp/engine/number_scan.h"
#include "interp/engine/variables.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

StringHeap& Heap(Engine& e) { return e.Z().heap; }
pc::Memory& Mem(Engine& e) { return e.Z().m.Mem(); }

// Counts and positions: the low 16 bits as an unsigned value.
uint16_t Low16(int32_t n) { return static_cast<uint16_t>(static_cast<uint32_t>(n)); }

// The operand's text; the operand is released.
std::string PopText(Engine& e) {
  const pc::FarPtr s = e.ops.PopFar();
  std::string text = Heap(e).Text(s);
  Heap(e).FreeTempString(s);
  return text;
}

void PushText(Engine& e, const std::string& text) { e.ops.PushFar(Heap(e).TempString(text)); }

// n characters of the operand from offset from as a new temporary, then the
// operand released. The operand is read through its descriptor only after the
// allocation: that may have compacted the heap.
void PushSubstring(Engine& e, pc::FarPtr a, uint16_t from, uint16_t n) {
  StringHeap& heap = Heap(e);
  const pc::FarPtr t = heap.AllocTempString(n);
  if (n != 0) Mem(e).Move(heap.Chars(t), heap.Chars(a) + from, n);
  heap.FreeTempString(a);
  e.ops.PushFar(t);
}

// The operand changed character by character: in place when it is a
// temporary (nobody else sees it), else in a new temporary.
template <typename F>
void PushMapped(Engine& e, F map) {
  StringHeap& heap = Heap(e);
  const pc::FarPtr a = e.ops.PopFar();
  std::string text = heap.Text(a);
  map(text);
  if (heap.IsTemporary(a)) {
    if (!text.empty()) Mem(e).WriteBlock(heap.Chars(a), text.data(), text.size());
    e.ops.PushFar(a);
    return;
  }
  PushText(e, text);
}

// --- substrings --------------------------------------------------------------------

// 446 LEFT$(a$), 448 RIGHT$(a$): one character; 447 LEFT$(a$,n), 449 RIGHT$(a$,n).
template <bool kRight>
void Side(Engine& e, uint16_t n) {
  const pc::FarPtr a = e.ops.PopFar();
  const uint16_t len = Heap(e).Length(a);
  if (len <= n) {
    e.ops.PushFar(a);
    return;
  }
  PushSubstring(e, a, kRight ? static_cast<uint16_t>(len - n) : 0, n);
}
template <bool kRight>
void SideOne(Engine& e) {
  Side<kRight>(e, 1);
}
template <bool kRight>
void SideCount(Engine& e) {
  const uint16_t n = Low16(e.ops.PopLong());
  Side<kRight>(e, n);
}

// MID$(a$,p,n) with p counted from 1: the whole operand stays as it is.
void Mid(Engine& e, pc::FarPtr a, uint16_t p, uint16_t n) {
  const uint16_t len = Heap(e).Length(a);
  if (p <= 1) p = 1;
  if (p > len) {
    Heap(e).FreeTempString(a);
    e.ops.PushFar(Heap(e).AllocTempString(0));
    return;
  }
  const uint16_t rest = static_cast<uint16_t>(len - p + 1);
  if (n >= rest) {
    if (p == 1) {
      e.ops.PushFar(a);
      return;
    }
    n = rest;
  }
  PushSubstring(e, a, static_cast<uint16_t>(p - 1), n);
}

// 485 MID$(a$,p[,n]): a missing n comes as -1.
void MidFunction(Engine& e) {
  const uint16_t n = Low16(e.ops.PopLong());
  const uint16_t p = Low16(e.ops.PopLong());
  Mid(e, e.ops.PopFar(), p, n);
}

// 1003 TRIM$(a$): without leading and trailing blanks (20h only).
void Trim(Engine& e) {
  const pc::FarPtr a = e.ops.PopFar();
  const std::string s = Heap(e).Text(a);
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) {
    Mid(e, a, static_cast<uint16_t>(s.size() + 1), 0);
    return;
  }
  const size_t last = s.find_last_not_of(' ');
  Mid(e, a, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(last - first + 1));
}

}  // namespace

// ZTRIM$(a$): before the first character 0; a$ itself when it holds none.
void ZtrimFunction(Engine& e) {
  const pc::FarPtr a = e.ops.PopFar();
  const std::string s = Heap(e).Text(a);
  const size_t zero = s.find('\0');
  if (zero == std::string::npos) {
    e.ops.PushFar(a);
    return;
  }
  PushSubstring(e, a, 0, static_cast<uint16_t>(zero));
}

namespace {

// --- searches ----------------------------------------------------------------------

// 581: INSTR(p,a$,b$) brings its start behind the two strings.
void StartBehind(Engine& e) {
  const uint64_t b = e.ops.PopRaw();
  const uint64_t a = e.ops.PopRaw();
  const uint64_t p = e.ops.PopRaw();
  e.ops.PushRaw(a);
  e.ops.PushRaw(b);
  e.ops.PushRaw(p);
}

// 478 INSTR(a$,b$,p): the first b$ at or after p (0 counts as 1, a negative p
// finds nothing).
void Instr(Engine& e) {
  const int32_t p = e.ops.PopLong();
  const std::string b = PopText(e);
  const std::string a = PopText(e);
  int32_t r = 0;
  if (p >= 0 && !b.empty()) {
    const size_t from = p == 0 ? 0 : static_cast<size_t>(p) - 1;
    if (from < a.size()) {
      const size_t at = a.find(b, from);
      if (at != std::string::npos) r = static_cast<int32_t>(at + 1);
    }
  }
  e.ops.PushLong(r);
}

// 583 RINSTR(a$,b$,p): the last b$ starting at or before p (-1, the default,
// and anything beyond the end count as the end).
void Rinstr(Engine& e) {
  const uint16_t p = Low16(e.ops.PopLong());
  const std::string b = PopText(e);
  const std::string a = PopText(e);
  int32_t r = 0;
  if (!b.empty() && b.size() <= a.size() && p >= 1) {
    const size_t last = std::min<size_t>(p, a.size() - b.size() + 1) - 1;
    const size_t at = a.rfind(b, last);
    if (at != std::string::npos) r = static_cast<int32_t>(at + 1);
  }
  e.ops.PushLong(r);
}

// --- characters, lengths, repetition -------------------------------------------------

// 406 CHR$(n).
void Chr(Engine& e) {
  if (const uint64_t* s = e.ops.TopEntries(2)) {
    const auto code = static_cast<uint8_t>(s[1] & 0xFF);
    if (AppendToStoredString(e, 0, &code, 1, 2)) return;  // v$ = v$ + CHR$(n)
  }
  const auto c = static_cast<uint8_t>(e.ops.PopLong() & 0xFF);
  pc::FarPtr t;
  if (!Heap(e).TempCopyHost(&c, 1, t)) t = Heap(e).TempString(std::string_view(reinterpret_cast<const char*>(&c), 1));
  e.ops.PushFar(t);
}

// 441 ASC(a$): the first code, 0 for "".
void Asc(Engine& e) {
  const std::string s = PopText(e);
  e.ops.PushLong(s.empty() ? 0 : static_cast<uint8_t>(s[0]));
}

// 438 LEN(a$).
void Len(Engine& e) {
  const pc::FarPtr a = e.ops.PopFar();
  const uint16_t n = Heap(e).Length(a);
  Heap(e).FreeTempString(a);
  e.ops.PushLong(n);
}

// n copies of the character c; n beyond 32760 or negative raises 13.
void PushRepeatedChar(Engine& e, int32_t n, uint8_t c) {
  if (n < 0 || n > kMaxStringLength) RaiseError(e.Z(), 13);
  const pc::FarPtr t = Heap(e).AllocTempString(static_cast<uint32_t>(n));
  if (n != 0) Mem(e).Fill(Heap(e).Chars(t), c, static_cast<size_t>(n));
  e.ops.PushFar(t);
}

// 473 STRING$(n,c), 472 SPACE$(n).
void StringOfCode(Engine& e) {
  const auto c = static_cast<uint8_t>(e.ops.PopLong());
  PushRepeatedChar(e, e.ops.PopLong(), c);
}
void Space(Engine& e) { PushRepeatedChar(e, e.ops.PopLong(), ' '); }

// 606 STRING$(n,b$): b$ n times; a non-zero high word of n or a product of
// 32768 or more raises 13.
void StringOfText(Engine& e) {
  const std::string b = PopText(e);
  const auto n = static_cast<uint32_t>(e.ops.PopLong());
  if ((n >> 16) != 0 || uint64_t{n} * b.size() >= 0x8000u) RaiseError(e.Z(), 13);
  std::string s;
  s.reserve(n * b.size());
  for (uint32_t i = 0; i < n; ++i) s += b;
  PushText(e, s);
}

// --- case, order, translation --------------------------------------------------------

// The code-page pairs UPPER$ and LOWER$ convert beyond ASCII: lower, upper.
constexpr std::array<std::array<uint8_t, 2>, 8> kCasePairs = {{
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
    {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
}};

template <bool kUpper, bool kCodePage>
void ChangeCase(Engine& e) {
  PushMapped(e, [](std::string& s) {
    for (char& ch : s) {
      auto c = static_cast<uint8_t>(ch);
      if (kUpper && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
      if (!kUpper && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 0x20);
      if (kCodePage) {
        for (const auto& pair : kCasePairs) {
          if (c == pair[kUpper ? 0 : 1]) {
            c = pair[kUpper ? 1 : 0];
            break;
          }
        }
      }
      ch = static_cast<char>(c);
    }
  });
}

// 594 MIRROR$(a$).
void Mirror(Engine& e) {
  PushMapped(e, [](std::string& s) { std::reverse(s.begin(), s.end()); });
}

// 595 XLATE$(a$,t()): each code c becomes the low byte of element c of t().
void Xlate(Engine& e) {
  Interp& z = e.Z();
  const ArrayReference t = ArrayReferenceOfEntry(e.ops.PopRaw());
  pc::Memory& mem = Mem(e);
  const uint8_t dims = mem.Read8(t.descriptor + array_field::kDimensions);
  const uint32_t count = dims == 0 ? 0 : ArrayElementCount(z, t.descriptor);
  if (dims != 1 || count < 256) {
    Heap(e).FreeTempString(e.ops.PopFar());
    RaiseError(z, dims != 1 ? 8 : 20);
  }
  std::array<uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto index = static_cast<int32_t>(c + z.vars.optionBase);
    table[c] = mem.Read8(ArrayElement(z, t.descriptor, t.type, index).at);
  }
  PushMapped(e, [&table](std::string& s) {
    for (char& ch : s) ch = static_cast<char>(table[static_cast<uint8_t>(ch)]);
  });
}

// 1043 MAX, 1044 MIN of two strings: on equality MAX keeps the left operand,
// MIN the right.
int Compare(Engine& e, pc::FarPtr a, pc::FarPtr b) {
  const std::string x = Heap(e).Text(a);
  const std::string y = Heap(e).Text(b);
  const int c = x.compare(y);  // char_traits<char> compares as unsigned char
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}
template <bool kMax>
void Extreme(Engine& e) {
  const pc::FarPtr b = e.ops.PopFar();
  const pc::FarPtr a = e.ops.PopFar();
  const int c = Compare(e, a, b);
  const bool keepLeft = kMax ? c >= 0 : c < 0;
  Heap(e).FreeTempString(keepLeft ? b : a);
  e.ops.PushFar(keepLeft ? a : b);
}

// --- radix and decimal text ------------------------------------------------------------

// The digits of v as an unsigned value, bits per digit 4, 3 or 1, from the end
// backward as in the RadixBuffer; "0" for 0.
std::string RadixDigits(uint32_t v, unsigned bits) {
  std::array<char, 40> buffer{};
  size_t at = buffer.size();
  do {
    buffer[--at] = "0123456789ABCDEF"[v & ((1u << bits) - 1)];
    v >>= bits;
  } while (v != 0);
  return std::string(buffer.data() + at, buffer.size() - at);
}
std::string DecimalDigits(uint32_t v) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v != 0);
  return s;
}

// Exactly w characters (w capped at 39, negative = 0): zero-padded on the
// left, or the last w digits.
std::string Field(std::string digits, int32_t w) {
  const auto width = static_cast<size_t>(std::clamp<int32_t>(w, 0, 39));
  if (digits.size() > width) return digits.substr(digits.size() - width);
  digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string DecText(int32_t n) {
  const auto u = static_cast<uint32_t>(n);
  if (n >= 0) return DecimalDigits(u);
  std::string text = DecimalDigits(0u - u);
  text.insert(text.begin(), '-');
  return text;
}
std::string DecField(int32_t n, int32_t w) {
  const auto u = static_cast<uint32_t>(n);
  std::string s = Field(DecimalDigits(n < 0 ? 0u - u : u), w);
  if (n < 0 && !s.empty()) s[0] = '-';
  return s;
}

// The texts of the radix functions: without and with a width (on top).
template <unsigned kBits>
std::string RadixOf(Engine& e) {
  return RadixDigits(static_cast<uint32_t>(e.ops.PopLong()), kBits);
}
template <unsigned kBits>
std::string RadixFieldOf(Engine& e) {
  const int32_t w = e.ops.PopLong();
  return Field(RadixDigits(static_cast<uint32_t>(e.ops.PopLong()), kBits), w);
}
std::string DecOf(Engine& e) { return DecText(e.ops.PopLong()); }
std::string DecFieldOf(Engine& e) {
  const int32_t w = e.ops.PopLong();
  return DecField(e.ops.PopLong(), w);
}

// STR$(x), STR$(x,w), STR$(x,w,d).
std::string StrOf(Engine& e) { return FormatDouble(e.ops.PopRaw(), e.Z().textOut.defnum); }
std::string StrWidthOf(Engine& e) {
  const unsigned w = std::min<unsigned>(Low16(e.ops.PopLong()), 200);
  std::string s = StrOf(e);
  if (s.size() > w) return s.substr(s.size() - w);
  s.insert(0, w - s.size(), ' ');
  return s;
}
std::string StrFixedOf(Engine& e) {
  const int32_t d = e.ops.PopLong();
  const int32_t w = e.ops.PopLong();
  return FormatDoubleFixed(e.ops.PopRaw(), w, d);
}

// --- packing -------------------------------------------------------------------------

std::string LittleEndian(uint64_t v, unsigned bytes) {
  std::string s(bytes, '\0');
  for (unsigned i = 0; i < bytes; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// The first bytes of the operand, least significant first; nullopt-like:
// ok is false when the operand is shorter.
struct Unpacked {
  bool ok = false;
  uint64_t v = 0;
};
Unpacked PopPacked(Engine& e, unsigned bytes) {
  const std::string s = PopText(e);
  Unpacked r;
  if (s.size() < bytes) return r;
  r.ok = true;
  for (unsigned i = 0; i < bytes; ++i) r.v |= uint64_t{static_cast<uint8_t>(s[i])} << (8 * i);
  return r;
}

// The Microsoft Binary Format: 55 fraction bits, the sign in bit 55, the
// exponent (biased 81h) in the top byte; exponent 0 means zero.
constexpr uint64_t kMbfFraction = (uint64_t{1} << 55) - 1;
constexpr int32_t kMbfBias = 0x37E;  // double exponent - MBF exponent

uint64_t DoubleToMbf(uint64_t x) {
  const uint64_t sign = x >> 63;
  const int32_t exponent = static_cast<int32_t>((x >> 52) & 0x7FF) - kMbfBias;
  if (exponent < 1) return 0;
  if (exponent > 255) return (uint64_t{0xFF} << 56) | (sign << 55) | kMbfFraction;
  return (static_cast<uint64_t>(exponent) << 56) | (sign << 55) | ((x & 0xFFFFFFFFFFFFFu) << 3);
}
uint64_t MbfToDouble(uint64_t m) {
  const uint64_t exponent = m >> 56;
  if (exponent == 0) return 0;
  const uint64_t sign = (m >> 55) & 1;
  return (sign << 63) | ((exponent + kMbfBias) << 52) | ((m & kMbfFraction) >> 3);
}

std::string MkiOf(Engine& e) { return LittleEndian(static_cast<uint32_t>(e.ops.PopLong()), 2); }
std::string MklOf(Engine& e) { return LittleEndian(static_cast<uint32_t>(e.ops.PopLong()), 4); }
void Mks(Engine& e) { PushText(e, LittleEndian(DoubleToSingle(e.Z(), e.ops.PopRaw()), 4)); }
void Mkd(Engine& e) { PushText(e, LittleEndian(e.ops.PopRaw(), 8)); }
void MksMbf(Engine& e) { PushText(e, LittleEndian(DoubleToMbf(e.ops.PopRaw()) >> 32, 4)); }
void MkdMbf(Engine& e) { PushText(e, LittleEndian(DoubleToMbf(e.ops.PopRaw()), 8)); }

// 442 CVI (unsigned), 443 CVL, 444 CVS, 445 CVD, 1050 CVSMBF, 1051 CVDMBF.
void Cvi(Engine& e) { e.ops.PushLong(static_cast<int32_t>(PopPacked(e, 2).v)); }
void Cvl(Engine& e) { e.ops.PushLong(static_cast<int32_t>(static_cast<uint32_t>(PopPacked(e, 4).v))); }
void Cvs(Engine& e) {
  const Unpacked u = PopPacked(e, 4);
  e.ops.PushRaw(u.ok ? SingleToDouble(static_cast<uint32_t>(u.v)) : 0);
}
void Cvd(Engine& e) { e.ops.PushRaw(PopPacked(e, 8).v); }
void CvsMbf(Engine& e) { e.ops.PushRaw(MbfToDouble(PopPacked(e, 4).v << 32)); }
void CvdMbf(Engine& e) { e.ops.PushRaw(MbfToDouble(PopPacked(e, 8).v)); }

// --- text to number ------------------------------------------------------------------

// 549 VAL(a$): 0 when there is no number; 548 VAL?(a$): the characters used.
void Val(Engine& e) {
  const NumberText n = ParseNumberText(PopText(e));
  if (n.length == 0) {
    e.ops.PushRaw(0);
  } else {
    e.ops.PushRaw(n.radix ? LongToDouble(n.value) : n.bits);
  }
}
void ValLength(Engine& e) { e.ops.PushLong(static_cast<int32_t>(ParseNumberText(PopText(e)).length)); }

// --- memory --------------------------------------------------------------------------

// 488 PEEK$(addr,n): n bytes from addr (offsets wrap in the segment).
void PeekString(Engine& e) {
  const uint16_t n = Low16(e.ops.PopLong());
  const pc::FarPtr from = AddressOf(e.ops.PopLong());
  const pc::FarPtr t = Heap(e).AllocTempString(n);
  if (n != 0) {
    std::string bytes(n, '\0');
    Mem(e).ReadBlock(from, bytes.data(), n);
    Mem(e).WriteBlock(Heap(e).Chars(t), bytes.data(), n);
  }
  e.ops.PushFar(t);
}

// 486 CHAR{addr}: the zero-terminated text at addr; no zero within the
// longest string raises 13.
void CharAt(Engine& e) {
  pc::FarPtr p = AddressOf(e.ops.PopLong());
  std::string s;
  pc::Memory& mem = Mem(e);
  for (;;) {
    const uint8_t c = mem.Read8(p);
    if (c == 0) break;
    if (s.size() >= kMaxStringLength) RaiseError(e.Z(), 13);
    s += static_cast<char>(c);
    p.off = static_cast<uint16_t>(p.off + 1);
  }
  PushText(e, s);
}

// 487 CHAR{addr} = a$: the characters and a zero byte.
void CharAtStore(Engine& e) {
  const std::string s = PopText(e);
  const pc::FarPtr to = AddressOf(e.ops.PopLong());
  Mem(e).WriteBlock(to, s.data(), s.size());
  Mem(e).Write8(pc::FarPtr(to.seg, static_cast<uint16_t>(to.off + s.size())), 0);
}

// 157: a string's descriptor becomes the address of its first character.
void TextAddress(Engine& e) {
  const pc::FarPtr d = pc::FarPtr::FromDword(static_cast<uint32_t>(e.ops.PopRaw()));
  e.ops.PushLong(static_cast<int32_t>(Heap(e).Chars(d).ToDword()));
}

// --- statements ----------------------------------------------------------------------

// 156 MID$(a$,p[,n]) = b$: overwrites a$ in place from p with at most n
// characters of b$, never past its end; a$ keeps its length.
void MidStatement(Engine& e) {
  const std::string b = PopText(e);
  const uint16_t n = Low16(e.ops.PopLong());
  uint16_t p = Low16(e.ops.PopLong());
  const pc::FarPtr a = e.ops.PopFar();
  const uint16_t len = Heap(e).Length(a);
  if (p <= 1) p = 1;
  if (len == 0 || p > len) return;
  const size_t count = std::min<size_t>({n, b.size(), size_t{len} - p + 1u});
  if (count != 0) Mem(e).WriteBlock(Heap(e).Chars(a) + (p - 1u), b.data(), count);
}

// --- functions and their direct print forms ---------------------------------------------

using TextOf = std::string (*)(Engine&);
template <TextOf F>
void PushResult(Engine& e) {
  PushText(e, F(e));
}
template <TextOf F>
void PrintResult(Engine& e) {
  e.Z().channels.WriteChars(F(e));
}

}  // namespace

void RegisterStringFunctionHandlers(Engine& e) {
  e.RegisterToken(446, &SideOne<false>);
  e.RegisterToken(447, &SideCount<false>);
  e.RegisterToken(448, &SideOne<true>);
  e.RegisterToken(449, &SideCount<true>);
  e.RegisterToken(485, &MidFunction);
  e.RegisterToken(1003, &Trim);
  e.RegisterToken(581, &StartBehind);
  e.RegisterToken(478, &Instr);
  e.RegisterToken(583, &Rinstr);
  e.RegisterToken(406, &Chr);
  e.RegisterToken(441, &Asc);
  e.RegisterToken(438, &Len);
  e.RegisterToken(473, &StringOfCode);
  e.RegisterToken(472, &Space);
  e.RegisterToken(606, &StringOfText);
  e.RegisterToken(479, &ChangeCase<true, false>);
  e.RegisterToken(480, &ChangeCase<false, false>);
  e.RegisterToken(481, &ChangeCase<true, true>);
  e.RegisterToken(482, &ChangeCase<false, true>);
  e.RegisterToken(594, &Mirror);
  e.RegisterToken(595, &Xlate);
  e.RegisterToken(1043, &Extreme<true>);
  e.RegisterToken(1044, &Extreme<false>);

  // The radix, decimal and STR$ texts; each function's direct print form
  // follows it.
  e.RegisterToken(412, &PushResult<&RadixOf<4>>);
  e.RegisterToken(413, &PrintResult<&RadixOf<4>>);
  e.RegisterToken(414, &PushResult<&RadixFieldOf<4>>);
  e.RegisterToken(415, &PrintResult<&RadixFieldOf<4>>);
  e.RegisterToken(416, &PushResult<&RadixOf<3>>);
  e.RegisterToken(417, &PrintResult<&RadixOf<3>>);
  e.RegisterToken(418, &PushResult<&RadixFieldOf<3>>);
  e.RegisterToken(419, &PrintResult<&RadixFieldOf<3>>);
  e.RegisterToken(420, &PushResult<&RadixOf<1>>);
  e.RegisterToken(421, &PrintResult<&RadixOf<1>>);
  e.RegisterToken(422, &PushResult<&RadixFieldOf<1>>);
  e.RegisterToken(423, &PrintResult<&RadixFieldOf<1>>);
  e.RegisterToken(456, &PushResult<&DecOf>);
  e.RegisterToken(458, &PushResult<&DecFieldOf>);
  e.RegisterToken(459, &PrintResult<&DecFieldOf>);
  e.RegisterToken(469, &PushResult<&StrOf>);
  e.RegisterToken(470, &PushResult<&StrWidthOf>);
  e.RegisterToken(471, &PushResult<&StrFixedOf>);
  e.RegisterToken(477, &PrintResult<&StrFixedOf>);

  e.RegisterToken(408, &PushResult<&MkiOf>);
  e.RegisterToken(409, &PrintResult<&MkiOf>);
  e.RegisterToken(410, &PushResult<&MklOf>);
  e.RegisterToken(411, &PrintResult<&MklOf>);
  e.RegisterToken(439, &Mks);
  e.RegisterToken(440, &Mkd);
  e.RegisterToken(1048, &MksMbf);
  e.RegisterToken(1049, &MkdMbf);
  e.RegisterToken(442, &Cvi);
  e.RegisterToken(443, &Cvl);
  e.RegisterToken(444, &Cvs);
  e.RegisterToken(445, &Cvd);
  e.RegisterToken(1050, &CvsMbf);
  e.RegisterToken(1051, &CvdMbf);

  e.RegisterToken(549, &Val);
  e.RegisterToken(548, &ValLength);

  e.RegisterToken(488, &PeekString);
  e.RegisterToken(486, &CharAt);
  e.RegisterToken(487, &CharAtStore);
  e.RegisterToken(157, &TextAddress);
  e.RegisterToken(156, &MidStatement);
}

std::string PopOperandText(Engine& e, size_t limit) {
  std::string text = PopText(e);
  if (text.size() > limit) text.resize(limit);
  return text;
}

}  // namespace zel::engine
