// Sequential and binary file I/O at run time: ReadChannelChar, ReadInputLine
// and the INPUT # item splitting; INPUT #, LINE INPUT #, INPUT$(n,#), INP(#), BGET,
// EOF, LOF, LOC, TOUCH, STORE, RECALL, BSAVE and BLOAD.
#include "interp/engine/sequential_files.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "interp/engine/arrays.h"
#include "interp/engine/channels.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/float_core.h"
#include "interp/engine/line_editor.h"
#include "interp/engine/number_scan.h"
#include "interp/engine/string_heap.h"
#include "interp/engine/variables.h"
#include "interp/interp.h"
#include "pc/crt/stream.h"

namespace zel::engine {

namespace {

constexpr int kStringTooLong = 13, kWrongFile = 21, kNotOpened = 24, kDataNotNumeric = 47, kEndOfFile = 62,
              kArrayForm = 77, kBlockFileError = 88;
constexpr size_t kFileNameLimit = 200;
constexpr size_t kNumberTextLimit = 256;
constexpr uint16_t kLineInputMax = 255;
constexpr uint32_t kBgetBlock = 0x8000;        // 32 KB
constexpr uint16_t kBgetBlockParagraphs = 0x800;
constexpr uint32_t kBloadRecord = 1024, kBloadRecords = 1024;
constexpr char kCR = '\r', kLF = '\n', kQuote = '"', kCtrlZ = 0x1A;
// What a splitter's character source gives at the end of a keyboard line.
constexpr int kLineEnd = -2;

Interp& Z(Engine& e) { return e.Z(); }

bool IsKeyboard(int16_t value) { return value == device::kCon || value == device::kVid; }
bool IsPrinter(int16_t value) { return value <= device::kLpt1 && value > device::kCom1; }
bool IsSerial(int16_t value) { return value <= device::kCom1 && value > device::kMon; }

uint8_t ReadKey(Interp& z) {
  pc::Regs r;
  r.SetAH(0);
  z.m.Int(0x16, r);
  return r.AL();
}

// The BIOS serial receive, repeated while it times out; Ctrl-Break ends the
// wait with a LF.
int ReadSerial(Interp& z, int16_t value) {
  const auto port = static_cast<uint16_t>(device::kCom1 - value);
  for (;;) {
    if (z.engine.EventFlags() & kBreakRequested) return kLF;
    pc::Regs r;
    r.SetAH(2);
    r.SetDX(port);
    z.m.Int(0x14, r);
    if ((r.AH() & 0x80) == 0) return r.AL();
    z.m.Idle(pc::IdleKind::kIdleCall);
  }
}

// The item splitting rule; next() gives characters, kLineEnd at the end of a
// keyboard line's text. A channel's LF ends every character but the first.
template <typename Next>
std::string SplitItem(Next next, bool& lineEnded) {
  std::string item;
  lineEnded = false;
  int c = next();
  if (c == kLineEnd) {
    lineEnded = true;
    return item;
  }
  const bool quoted = c == kQuote;
  if (!quoted) item += static_cast<char>(c);
  for (;;) {
    c = next();
    if (c == kLineEnd || c == kLF) {
      lineEnded = true;
      break;
    }
    if (c == ',' && (!quoted || (!item.empty() && item.back() == kQuote))) break;
    item += static_cast<char>(c);
  }
  if (!item.empty() && item.back() == kCR) item.pop_back();
  if (quoted && !item.empty() && item.back() == kQuote) item.pop_back();
  return item;
}

std::string NextItem(Interp& z) {
  return IsKeyboard(z.channels.CurrentValue()) ? NextKeyboardItem(z) : NextChannelItem(z);
}

NumberText NumberItem(Interp& z) {
  if (IsKeyboard(z.channels.CurrentValue())) return KeyboardNumberItem(z);
  std::string item = NextChannelItem(z);
  if (item.size() > kNumberTextLimit) item.resize(kNumberTextLimit);
  const NumberText n = ParseNumberText(item);
  if (n.length == 0) RaiseError(z, kDataNotNumeric);
  return n;
}

// A channel named by a function's argument: 21 for n >= 100, 24 when closed.
uint32_t CheckedChannel(Interp& z, int32_t n) {
  const auto u = static_cast<uint32_t>(n);
  if (u >= kChannelCount) RaiseError(z, kWrongFile);
  if (z.channels.Value(u) == 0) RaiseError(z, kNotOpened);
  return u;
}

// The stream of channel n, or null for numbers out of range, closed channels
// and devices.
pc::crt::Stream* StreamOfNumber(Interp& z, int32_t n) {
  const auto u = static_cast<uint32_t>(n);
  if (u >= kChannelCount || z.channels.Value(u) <= 0) return nullptr;
  return z.channels.StreamOf(u);
}

pc::crt::Stream* CurrentStream(Interp& z) {
  const Channels& ch = z.channels;
  if (ch.CurrentNumber() < 0 || ch.CurrentValue() <= 0) return nullptr;
  return ch.StreamOf(static_cast<uint32_t>(ch.CurrentNumber()));
}

[[noreturn]] void RaiseStreamError(Interp& z) {
  const uint16_t code = z.crt->Errno();
  RaiseError(z, -static_cast<int>(code == 0 ? 1 : code));
}

std::string PopFileName(Engine& e) {
  const pc::FarPtr s = e.ops.PopFar();
  std::string text = Z(e).heap.Text(s);
  Z(e).heap.FreeTempString(s);
  if (text.size() > kFileNameLimit) text.resize(kFileNameLimit);
  return text;
}

// --- INPUT # and LINE INPUT # ------------------------------------------------------------

// 550: the string item into the reference below it.
void InputString(Engine& e) {
  const std::string item = NextItem(Z(e));
  Z(e).heap.SetString(e.ops.PopFar(), item);
}

// 551: a floating item; a radix number is converted from its 32-bit value.
void InputDouble(Engine& e) {
  const NumberText n = NumberItem(Z(e));
  e.ops.PushRaw(n.radix ? LongToDouble(n.value) : n.bits);
}

// 552: an integer item; a decimal number goes through the double conversion.
void InputInteger(Engine& e) {
  const NumberText n = NumberItem(Z(e));
  e.ops.PushLong(n.radix ? n.value : DoubleToLong(Z(e), n.bits));
}

// 996 LINE INPUT: the line into the reference below it.
void LineInputItem(Engine& e) {
  const InputLine line = ReadInputLine(Z(e), kLineInputMax);
  Z(e).heap.SetString(e.ops.PopFar(), line.text);
}

// --- INPUT$ and INP(#) ---------------------------------------------------------------------

uint16_t InputCount(Interp& z, int32_t count) {
  const auto n = static_cast<uint16_t>(count & 0x7FFF);
  if (n > kMaxStringLength) RaiseError(z, kStringTooLong);
  return n;
}

std::string ReadDeviceChars(Interp& z, int16_t value, uint16_t n) {
  std::string text;
  text.reserve(n);
  for (uint16_t i = 0; i < n; ++i) text += static_cast<char>(ReadChannelChar(z, value, nullptr));
  return text;
}

// 561 INPUT$(count,#n): from a stream one block read straight into the new
// string; a short read raises 62.
void InputCharsFromChannel(Engine& e) {
  Interp& z = Z(e);
  const uint32_t channel = CheckedChannel(z, e.ops.PopLong());
  const uint16_t n = InputCount(z, e.ops.PopLong());
  const int16_t value = z.channels.Value(channel);
  if (value < 0) {
    e.ops.PushFar(z.heap.TempString(ReadDeviceChars(z, value, n)));
    return;
  }
  const pc::FarPtr t = z.heap.AllocTempString(n);
  if (n > 0 && z.crt->ReadFar(z.heap.Chars(t), n, z.channels.StreamOf(channel)) != n) {
    z.heap.FreeTempString(t);
    RaiseError(z, kEndOfFile);
  }
  e.ops.PushFar(t);
}

// 564 INP(#n), 563 INP&(#n), 562 INP%(#n): bytes least significant first.
template <unsigned kBytes>
void ChannelRead(Engine& e) {
  Interp& z = Z(e);
  const uint32_t channel = CheckedChannel(z, e.ops.PopLong());
  const int16_t value = z.channels.Value(channel);
  pc::crt::Stream* s = z.channels.StreamOf(channel);
  uint32_t v = 0;
  for (unsigned i = 0; i < kBytes; ++i) {
    v |= static_cast<uint32_t>(static_cast<uint8_t>(ReadChannelChar(z, value, s))) << (8 * i);
  }
  if constexpr (kBytes == 2) {
    e.ops.PushLong(static_cast<int16_t>(static_cast<uint16_t>(v)));
  } else {
    e.ops.PushLong(static_cast<int32_t>(v));
  }
}

// --- BGET ------------------------------------------------------------------------------------

// 590 BGET: 32 KB blocks for twice the high word of the count, then the low word.
void BgetStatement(Engine& e) {
  Interp& z = Z(e);
  const auto count = static_cast<uint32_t>(e.ops.PopLong());
  pc::FarPtr to = AddressOf(e.ops.PopLong());
  const int16_t value = z.channels.CurrentValue();
  if (pc::crt::Stream* s = CurrentStream(z)) {
    const uint32_t blocks = 2 * (count >> 16);
    for (uint32_t i = 0; i < blocks; ++i) {
      if (z.crt->ReadFar(to, kBgetBlock, s) != kBgetBlock) RaiseStreamError(z);
      to.seg = static_cast<uint16_t>(to.seg + kBgetBlockParagraphs);
    }
    const uint32_t rest = count & 0xFFFF;
    if (rest > 0 && z.crt->ReadFar(to, rest, s) != rest) RaiseStreamError(z);
  } else {
    pc::Memory& mem = z.m.Mem();
    for (uint32_t i = 0; i < count; ++i) {
      mem.Write8(to, static_cast<uint8_t>(ReadChannelChar(z, value, nullptr)));
      to.off = static_cast<uint16_t>(to.off + 1);
      if (to.off == 0) to.seg = static_cast<uint16_t>(to.seg + 0x1000);
    }
  }
  z.channels.SelectScreen();
}

// --- EOF, LOF, LOC, TOUCH ----------------------------------------------------------------------

// 977 EOF(#n): without reading while the buffer holds more than one byte;
// else one byte is read and pushed back. A Ctrl-Z with at most one byte behind
// it in the buffer counts as the end.
void EofFunction(Engine& e) {
  Interp& z = Z(e);
  const int32_t n = e.ops.PopLong();
  if (static_cast<uint32_t>(n) >= kChannelCount) {
    e.ops.PushLong(-2);
    return;
  }
  pc::crt::Stream* s = StreamOfNumber(z, n);
  if (!s || z.crt->Unread(s) > 1) {
    e.ops.PushBool(false);
    return;
  }
  const int c = z.crt->GetC(s);
  if (c == pc::crt::kEof) {
    e.ops.PushBool(true);
    return;
  }
  const bool end = c == kCtrlZ && z.crt->Unread(s) <= 1;
  z.crt->UngetC(c, s);
  e.ops.PushBool(end);
}

// 976 LOF(#n): the length, the position kept.
void LofFunction(Engine& e) {
  Interp& z = Z(e);
  pc::crt::Stream* s = StreamOfNumber(z, e.ops.PopLong());
  int32_t length = 0;
  if (s) {
    const int32_t at = z.crt->Tell(s);
    z.crt->Seek(s, 0, pc::crt::kSeekEnd);
    length = z.crt->Tell(s);
    z.crt->Seek(s, at, pc::crt::kSeekSet);
  }
  e.ops.PushLong(std::max(length, 0));
}

// 559 LOC(#n): the position from 0.
void LocFunction(Engine& e) {
  Interp& z = Z(e);
  pc::crt::Stream* s = StreamOfNumber(z, e.ops.PopLong());
  e.ops.PushLong(s ? std::max(z.crt->Tell(s), 0) : 0);
}

// 1041 TOUCH #n: the file's stamp becomes the current date and time.
void TouchStatement(Engine& e) {
  Interp& z = Z(e);
  pc::crt::Stream* s = StreamOfNumber(z, e.ops.PopLong());
  if (!s) return;
  z.crt->Flush(s);
  pc::Regs d;
  d.SetAH(0x2A);
  z.m.Int(0x21, d);
  pc::Regs t;
  t.SetAH(0x2C);
  z.m.Int(0x21, t);
  pc::Regs r;
  r.SetAX(0x5701);
  r.SetBX(static_cast<uint16_t>(z.crt->FileNo(s)));
  r.SetCX(static_cast<uint16_t>(t.CH() * 2048u + t.CL() * 32u + t.DH() / 2u));
  r.SetDX(static_cast<uint16_t>((d.CX() - 1980u) * 512u + d.DH() * 32u + d.DL()));
  z.m.Int(0x21, r);
}

// --- STORE and RECALL ----------------------------------------------------------------------------

// The element count of a one-dimensional string array in one block; 77 for
// any other form.
uint32_t StringArrayCount(Interp& z, pc::FarPtr descriptor, uint16_t& data) {
  pc::Memory& mem = z.m.Mem();
  if (mem.Read8(descriptor + array_field::kDimensions) != 1 || mem.Read8(descriptor + array_field::kChunks) != 0) {
    RaiseError(z, kArrayForm);
  }
  data = mem.Read16(descriptor + array_field::kData);
  return mem.Read32(descriptor + array_field::kSizes);
}

pc::FarPtr StringElement(uint16_t data, uint32_t i) {
  return pc::FarPtr(data, static_cast<uint16_t>(i * kArrayElementBytes[kStringType]));
}

// The operands of STORE and RECALL: the count (on top) and the array; the
// number of elements to move is the count, at most the array's.
uint32_t PopStringArray(Engine& e, uint16_t& data) {
  const auto count = static_cast<uint32_t>(e.ops.PopLong());
  const ArrayReference a = ArrayReferenceOfEntry(e.ops.PopRaw());
  return std::min(count, StringArrayCount(Z(e), a.descriptor, data));
}

// 929 STORE #n,a$()[,count]: each element with CR LF.
void StoreStatement(Engine& e) {
  Interp& z = Z(e);
  uint16_t data = 0;
  const uint32_t n = PopStringArray(e, data);
  for (uint32_t i = 0; i < n; ++i) z.channels.WriteChars(z.heap.Text(StringElement(data, i)) + "\r\n");
  z.channels.SelectScreen();
}

// EofAllowed for the span of one statement, cleared again on every way out.
struct EofAllowedScope {
  explicit EofAllowedScope(Interp& z) : z_(z) { z_.channels.eofAllowed = true; }
  ~EofAllowedScope() { z_.channels.eofAllowed = false; }
  EofAllowedScope(const EofAllowedScope&) = delete;
  EofAllowedScope& operator=(const EofAllowedScope&) = delete;
  Interp& z_;
};

// 930 RECALL #n,a$(),count: lines into the elements from the first, up to the
// end of the file; the number read is left for the store that follows.
void RecallStatement(Engine& e) {
  Interp& z = Z(e);
  uint16_t data = 0;
  const uint32_t n = PopStringArray(e, data);
  uint32_t done = 0;
  {
    EofAllowedScope scope(z);
    while (done < n) {
      const InputLine line = ReadInputLine(z, kLineInputMax);
      if (line.atEnd) break;
      z.heap.SetString(StringElement(data, done), line.text);
      ++done;
    }
  }
  z.channels.SelectScreen();
  e.ops.PushLong(static_cast<int32_t>(done));
}

// --- BSAVE and BLOAD ---------------------------------------------------------------------------

// 592 BSAVE name$,addr,length: the low 16 bits of length in one block.
void BsaveStatement(Engine& e) {
  Interp& z = Z(e);
  const auto length = static_cast<uint16_t>(e.ops.PopLong());
  const pc::FarPtr from = AddressOf(e.ops.PopLong());
  const std::string name = PopFileName(e);
  pc::crt::Stream* s = z.crt->Open(name, "wb");
  if (!s) RaiseError(z, kBlockFileError);
  const bool written = length == 0 || z.crt->WriteFar(from, length, s) == length;
  if (z.crt->Close(s) != 0 || !written) RaiseError(z, kBlockFileError);
}

// 593 BLOAD name$,addr: up to 1024 records of 1024 bytes; only a failed open
// is reported.
void BloadStatement(Engine& e) {
  Interp& z = Z(e);
  const pc::FarPtr to = AddressOf(e.ops.PopLong());
  const std::string name = PopFileName(e);
  pc::crt::Stream* s = z.crt->Open(name, "rb");
  if (!s) RaiseError(z, kBlockFileError);
  z.crt->ReadFar(to, kBloadRecord * kBloadRecords, s);
  z.crt->Close(s);
}

}  // namespace

// --- the readers -----------------------------------------------------------------------------

int ReadChannelChar(Interp& z, int16_t value, pc::crt::Stream* s) {
  if (value > 0) {
    const int c = z.crt->GetC(s);
    if (c != pc::crt::kEof) return c;
    if (z.channels.eofAllowed) return kChannelEnd;
    RaiseError(z, kEndOfFile);
  }
  if (IsPrinter(value)) return kLF;
  if (IsSerial(value)) return ReadSerial(z, value);
  return ReadKey(z);  // CON:, VID:, MON:
}

int ReadCurrentChar(Interp& z) { return ReadChannelChar(z, z.channels.CurrentValue(), CurrentStream(z)); }

InputLine ReadInputLine(Interp& z, uint16_t max) {
  InputLine line;
  if (IsKeyboard(z.channels.CurrentValue())) {
    if (max > 0) line.text = z.lineEditor.EditLine(max);
    return line;
  }
  for (;;) {
    const int c = ReadCurrentChar(z);
    if (c == kChannelEnd) {
      line.atEnd = line.text.empty();
      break;
    }
    if (c == kLF) {
      if (!line.text.empty() && line.text.back() == kCR) line.text.pop_back();
      break;
    }
    line.text += static_cast<char>(c);
    if (line.text.size() >= kInputLineLength) break;
  }
  return line;
}

std::string NextChannelItem(Interp& z) {
  bool ended = false;
  return SplitItem([&] { return ReadCurrentChar(z); }, ended);
}

std::string NextLineItem(std::string_view text, size_t& at, bool& ended) {
  return SplitItem([&]() -> int { return at < text.size() ? static_cast<uint8_t>(text[at++]) : kLineEnd; }, ended);
}

void RegisterSequentialFileHandlers(Engine& e) {
  e.RegisterToken(550, &InputString);
  e.RegisterToken(551, &InputDouble);
  e.RegisterToken(552, &InputInteger);
  e.RegisterToken(996, &LineInputItem);
  e.RegisterToken(561, &InputCharsFromChannel);
  e.RegisterToken(564, &ChannelRead<1>);
  e.RegisterToken(563, &ChannelRead<2>);
  e.RegisterToken(562, &ChannelRead<4>);
  e.RegisterToken(590, &BgetStatement);
  e.RegisterToken(977, &EofFunction);
  e.RegisterToken(976, &LofFunction);
  e.RegisterToken(559, &LocFunction);
  e.RegisterToken(1041, &TouchStatement);
  e.RegisterToken(929, &StoreStatement);
  e.RegisterToken(930, &RecallStatement);
  e.RegisterToken(592, &BsaveStatement);
  e.RegisterToken(593, &BloadStatement);
}

}  // namespace zel::engine
