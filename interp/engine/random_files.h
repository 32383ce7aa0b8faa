// Random-access files: the 16 FieldSlots of the random channels with their
// field lists, FIELD (AS and AT), GET #/PUT #, RECORD #, and LSET/RSET.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::engine {

class Engine;

inline constexpr unsigned kFieldSlotCount = 16;
inline constexpr uint16_t kFieldListBytes = 128;  // one DOS block of 8 paragraphs
inline constexpr uint16_t kFieldEntryBytes = 6;   // u16 length (bit 15: address), far pointer
inline constexpr uint16_t kAddressFieldBit = 0x8000;
// Records up to these lengths move by one DOS call (GET and PUT).
inline constexpr uint16_t kRecordBufferBytes = 1024;
inline constexpr uint16_t kSinglePutBytes = 800;
inline constexpr int kRandomIoError = 90;

struct FieldSlot {
  uint16_t recordLength = 0;
  uint16_t fieldSum = 0;     // lengths of the fields defined so far
  uint16_t listUsed = 0;     // bytes of the field list in use
  uint16_t listSegment = 0;  // the field list block (0 = slot free)
};

class FieldSlots {
 public:
  explicit FieldSlots(Interp& z) : z_(z) {}

  // AllocFieldSlot: the lowest free slot for the channel; 90 when all are
  // taken, -8 without memory for the list block.
  bool HasFreeSlot() const { return bitmap_ != 0xFFFF; }
  void Alloc(uint32_t channel, uint16_t recordLength);
  // The CloseChannel step: the channel's slot (if any) is given back.
  void Release(uint32_t channel);
  // The CloseAllChannels step: every slot is given back.
  void ReleaseAll();

  uint8_t SlotOfChannel(uint32_t channel) const {
    return channel < slotOfChannel_.size() ? slotOfChannel_[channel] : 0;
  }
  uint16_t Bitmap() const { return bitmap_; }
  const FieldSlot& Slot(unsigned number) const { return slots_[number - 1]; }  // 1..16

  // SelectRandomChannel(n): 90 unless n names a channel with a slot.
  void Select(int32_t channel);
  // FIELD w AS descriptor / FIELD w AT(address) on the current slot.
  void FieldString(int32_t width, pc::FarPtr descriptor);
  void FieldAddress(int32_t width, pc::FarPtr address);
  // RECORD #n,r on the current channel.
  void Seek(int32_t record);
  // GET # / PUT # of one record through the current slot's fields.
  void Get();
  void Put();

 private:
  FieldSlot& Current();
  void Append(int32_t width, bool address, pc::FarPtr target);
  pc::FarPtr EntryAt(const FieldSlot& s, uint16_t offset) const { return pc::FarPtr(s.listSegment, offset); }
  uint16_t Handle() const;

  Interp& z_;
  std::array<FieldSlot, kFieldSlotCount> slots_{};
  std::array<uint8_t, 100> slotOfChannel_{};  // 0 or the slot number 1..16
  uint16_t bitmap_ = 0;                       // bit k: slot k+1 in use
  uint32_t currentChannel_ = 0;
  uint8_t currentSlot_ = 0;
};

// FIELD (916, 917, 918), the random channel select 1002, the record number
// 919, GET 1000, PUT 1001, LSET 483 and RSET 484.
void RegisterRandomFileHandlers(Engine& e);

}  // namespace zel::engine
