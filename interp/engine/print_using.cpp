// PRINT USING: the format string and its scan position on the operand stack,
// string fields (! & \..\), numeric fields (# $ * + - separators ^) and the
// literal text between them, written to the current channel.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "interp/engine/channels.h"
#include "interp/engine/engine.h"
#include "interp/engine/number_format.h"
#include "interp/engine/text_output.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

// The statement's state while its items run: the format's operand (below)
// and the scan position (on top).
struct Using {
  std::string format;
  size_t pos = 0;
};

Using TakeState(Engine& e) {
  Using u;
  u.pos = static_cast<uint32_t>(e.ops.PopLong());
  u.format = e.Z().heap.Text(pc::FarPtr::FromDword(static_cast<uint32_t>(e.ops.PeekRaw())));
  return u;
}

void Write(Engine& e, const std::string& s) { e.Z().channels.WriteChars(s); }

// A "_" writes the next character literally (a "_" at the very end itself).
void Escape(const std::string& f, size_t& pos, std::string& out) {
  if (pos + 1 < f.size()) {
    out += f[pos + 1];
    pos += 2;
  } else {
    out += '_';
    ++pos;
  }
}

std::string StringField(const std::string& f, size_t& pos, const std::string& item) {
  std::string out;
  while (pos < f.size()) {
    const char c = f[pos];
    if (c == '_') {
      Escape(f, pos, out);
    } else if (c == '!') {
      out += item.empty() ? '\0' : item[0];
      ++pos;
      return out;
    } else if (c == '&') {
      out += item;
      ++pos;
      return out;
    } else if (c == '\\') {
      const size_t close = f.find('\\', pos + 1);
      const size_t w = close == std::string::npos ? f.size() - pos + 1 : close - pos + 1;
      pos = close == std::string::npos ? f.size() : close + 1;
      out += item.substr(0, w);
      if (item.size() < w) out.append(w - item.size(), ' ');
      return out;
    } else {
      out += c;
      ++pos;
    }
  }
  return out + "?" + item;
}

std::string NumberField(const std::string& f, size_t& pos, uint64_t bits, char point, char thousands,
                        unsigned defnum) {
  std::string out;
  // 1. The literal text up to the field.
  while (pos < f.size()) {
    const char c = f[pos];
    if (c == '#' || c == '$' || c == '*' || c == '+' || c == '-') break;
    if (c == '_') {
      Escape(f, pos, out);
    } else {
      out += c;
      ++pos;
    }
  }
  if (pos >= f.size()) return out + "?" + FormatDouble(bits, defnum);

  // 2. The field and its counts.
  const size_t start = pos;
  unsigned digits = 0, decimals = 0, carets = 0;
  bool dollar = false, star = false, seenPoint = false;
  while (pos < f.size()) {
    const char c = f[pos];
    if (carets > 0 && c != '^') break;
    if (c == '#' || c == '$' || c == '*') {
      ++digits;
      if (seenPoint) ++decimals;
      dollar |= c == '$';
      star |= c == '*';
      ++pos;
    } else if (c == '+' || c == '-' || c == thousands) {
      ++pos;
    } else if (c == point) {
      if (seenPoint) break;
      seenPoint = true;
      ++pos;
    } else if (c == '_') {
      pos += pos + 1 < f.size() ? 2 : 1;
    } else if (c == '^') {
      ++carets;
      ++pos;
    } else {
      break;
    }
  }
  const size_t end = pos;
  const char fill = star ? '*' : ' ';
  double x = std::bit_cast<double>(bits);
  const bool negative = x < 0;

  // 4. Exponent scaling in steps of 10^k.
  int exponent = 0;
  const int k = digits > decimals ? static_cast<int>(digits - decimals) : 1;
  if (carets > 0 && x != 0) {
    const double step = std::pow(10.0, k);
    const double low = std::pow(10.0, -(k - 1));
    double a = std::fabs(x);
    while (a >= step) {
      a /= step;
      exponent += k;
    }
    while (a < low) {
      a *= step;
      exponent -= k;
    }
    x = negative ? -a : a;
  }

  // 5. The digit text.
  const int32_t width = static_cast<int32_t>(digits + (decimals > 0 ? 1 : 0));
  std::string text = FormatDoubleFixed(std::bit_cast<uint64_t>(x), width, static_cast<int32_t>(decimals));
  if (carets > 0) {
    // A rounding carry past the first position: the first digit becomes 1.
    const std::string whole = FormatDoubleFixed(std::bit_cast<uint64_t>(std::fabs(x)), width + 40,
                                                static_cast<int32_t>(decimals));
    const size_t first = whole.find_first_not_of(' ');
    const size_t pointAt = decimals > 0 ? whole.find('.') : whole.size();
    if (first != std::string::npos && pointAt - first > static_cast<size_t>(k)) {
      const size_t d = text.find_first_not_of(" -");
      if (d != std::string::npos) text[d] = '1';
      ++exponent;
    }
  }
  if (seenPoint && decimals == 0) text += ' ';

  // 6. The exponent text, as many characters as the field has "^".
  if (carets > 0) {
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    std::string e = "E";
    e += exponent < 0 ? '-' : '+';
    std::string n = std::to_string(magnitude);
    if (carets <= 3) {
      e += n.back();
    } else {
      const size_t want = carets == 4 ? 2 : 3;
      if (n.size() < want) n.insert(0, want - n.size(), '0');
      if (carets > 5) e.append(carets - 5, '0');
      e += n.substr(n.size() - want);
    }
    text += e.substr(0, carets);
  }

  // 7. The floating dollar in the blank before the first character.
  if (dollar) {
    const size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos && first > 0) text[first - 1] = '$';
  }

  // 8. The field's characters in order.
  size_t di = 0;
  auto next = [&]() {
    const char c = di < text.size() ? text[di] : ' ';
    ++di;
    return c == ' ' ? fill : c;
  };
  for (size_t i = start; i < end; ++i) {
    const char c = f[i];
    if (c == point) {
      out += point;
      ++di;
    } else if (c == thousands) {
      out += di > 0 && di <= text.size() && text[di - 1] != ' ' ? thousands : fill;
    } else if (c == '+') {
      out += negative ? '-' : '+';
    } else if (c == '-') {
      out += negative ? '-' : fill;
    } else if (c == '_') {
      if (i + 1 < end) out += f[++i];
    } else {
      out += next();
    }
  }
  return out;
}

// 956: the format string stays on the stack; its scan position starts at 0.
void UsingBegin(Engine& e) { e.ops.PushLong(0); }

// 959 a string item, 958 a numeric item.
void UsingString(Engine& e) {
  const pc::FarPtr s = e.ops.PopFar();
  const std::string item = e.Z().heap.Text(s);
  e.Z().heap.FreeTempString(s);
  Using u = TakeState(e);
  const std::string out = StringField(u.format, u.pos, item);
  e.ops.PushLong(static_cast<int32_t>(u.pos));
  Write(e, out);
}

void UsingNumber(Engine& e) {
  const uint64_t bits = e.ops.PopRaw();
  Using u = TakeState(e);
  TextOutput& t = e.Z().textOut;
  const std::string out = NumberField(u.format, u.pos, bits, t.decimalPoint, t.thousands, t.defnum);
  e.ops.PushLong(static_cast<int32_t>(u.pos));
  Write(e, out);
}

// 957: the rest of the format as literal text; the format is released.
void UsingEnd(Engine& e) {
  Using u = TakeState(e);
  const pc::FarPtr s = e.ops.PopFar();
  e.Z().heap.FreeTempString(s);
  if (u.pos < u.format.size()) Write(e, u.format.substr(u.pos));
}

}  // namespace

void RegisterPrintUsingHandlers(Engine& e) {
  e.RegisterToken(956, &UsingBegin);
  e.RegisterToken(957, &UsingEnd);
  e.RegisterToken(958, &UsingNumber);
  e.RegisterToken(959, &UsingString);
}

}  // namespace zel::engine
