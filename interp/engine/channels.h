// The channel layer: the 100-entry ChannelTable of file streams and devices,
// OPEN in both forms, CLOSE, FLUSH, LOCK, the current output channel with the
// output columns, and ChannelWriteChars, the one writer of PRINT, LPRINT and
// PRINT #.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interp/engine/random_files.h"

namespace pc::crt {
struct Stream;
}

namespace zel {
class Interp;
}

namespace zel::engine {

inline constexpr uint32_t kChannelCount = 100;

// Negative ChannelTable values.
namespace device {
inline constexpr int16_t kCon = -1;
inline constexpr int16_t kVid = -2;
inline constexpr int16_t kLpt1 = -3;  // to -6 for LPT4:
inline constexpr int16_t kCom1 = -7;  // to -10 for COM4:
inline constexpr int16_t kMon = -11;
}  // namespace device

// The DeviceCode a file name names ("con:", "LPT3:xyz"), or 0 for a file.
int16_t DeviceCodeOfName(std::string_view name);

// Current-channel numbers besides 0..99.
inline constexpr int16_t kScreenNumber = -1;
inline constexpr int16_t kPrinterNumber = -2;

class Channels {
 public:
  explicit Channels(Interp& z);

  // OPEN: modeWord is the checker's OpenMode (short form: the letter in the low
  // byte; long form: the clauses in the high byte).
  void Open(uint32_t modeWord, int32_t channel, std::string_view name, int32_t recordLength);
  void CloseChannel(uint32_t n);
  void CloseAll();

  void SelectOutputChannel(int32_t n);
  void SelectScreen();
  void SelectPrinter();

  // ChannelWriteChars: count characters to the current channel.
  void WriteChars(std::string_view text);
  void WriteChar(char c) { WriteChars(std::string_view(&c, 1)); }

  // _FILE(n): the DOS handle, the device code, or 0.
  int32_t FileOf(int32_t n) const;
  // FLUSH #n.
  void Flush(int32_t n);
  // LOCK/UNLOCK #n: the statement forms raise, the function forms return the
  // DOS error (0 = done).
  int32_t Lock(int32_t n, uint32_t offset, uint32_t length, bool unlock, bool statement);
  // The sharing service (int 2Fh 1000h), asked once.
  bool ShareInstalled();

  // The live output column of the current channel, and the saved ones.
  uint8_t& Column() { return column_; }
  int16_t CurrentValue() const { return currentValue_; }
  int16_t CurrentNumber() const { return currentNumber_; }
  uint8_t ScreenColumn() const;   // POS
  uint8_t PrinterColumn() const;  // LPOS
  int16_t Value(uint32_t n) const { return n < kChannelCount ? table_[n] : 0; }
  uint16_t RecordLength(uint32_t n) const { return n < kChannelCount ? recordLength_[n] : 0; }
  pc::crt::Stream* StreamOf(uint32_t n) const { return n < kChannelCount ? streams_[n] : nullptr; }
  // The FieldSlots of the random channels.
  FieldSlots& Fields() { return fields_; }

  // EofAllowed: reading past the end of a stream gives -1 instead of error 62
  // (set by RECALL for its reads).
  bool eofAllowed = false;
  // PendingInputLine: the rest of a keyboard line not yet taken by INPUT items
  // (none: the next item reads a new line).
  std::optional<std::string> pendingInputLine;

 private:
  static constexpr size_t kScreenSlot = kChannelCount;
  static constexpr size_t kPrinterSlot = kChannelCount + 1;

  void SaveColumn();
  void MakeCurrent(int16_t number, int16_t value, size_t slot);
  pc::crt::Stream* OpenShort(char letter, std::string_view name);
  pc::crt::Stream* OpenLong(uint8_t clauses, std::string_view name, int32_t recordLength);
  int32_t DosOpen(std::string_view name, uint8_t mode);  // handle, or -DOS error
  int32_t DosCreate(std::string_view name);
  void DosClose(uint16_t handle);
  [[noreturn]] void RaiseStreamError();
  void WriteToPrinter(int16_t value, std::string_view text);
  void WriteToSerial(int16_t value, std::string_view text);
  void AdvanceColumn(char c);

  Interp& z_;
  std::array<int16_t, kChannelCount> table_{};  // 0 closed, 1 stream, <0 device
  std::array<pc::crt::Stream*, kChannelCount> streams_{};
  std::array<uint16_t, kChannelCount> recordLength_{};
  std::array<uint8_t, kChannelCount + 2> columns_{};
  pc::crt::Stream* currentStream_ = nullptr;
  int16_t currentValue_ = device::kCon;
  int16_t currentNumber_ = kScreenNumber;
  size_t currentSlot_ = kScreenSlot;
  uint8_t column_ = 0;
  uint8_t shareState_ = 0;  // 0 not yet tested, 1 installed, 2 absent
  uint32_t serialVector_ = 0;
  FieldSlots fields_;
};

}  // namespace zel::engine
