// Layout of ZELBASIC's own data segment in virtual memory: the static objects a
// program of the dialect can reach by address (the shared empty string) and the
// scratch area that DOS calls read their arguments from.
#pragma once

#include <cstdint>

namespace zel::engine {

// The program image that start-up keeps of the block DOS gave the process:
// the PSP, the code and the data segment. The rest goes back to DOS.
inline constexpr uint16_t kPspParagraphs = 0x10;
inline constexpr uint16_t kCodeParagraphs = 0x2000;  // 128 KB of code
inline constexpr uint16_t kDataParagraphs = 0x1000;  // 64 KB data segment
inline constexpr uint16_t kImageParagraphs = kPspParagraphs + kCodeParagraphs + kDataParagraphs;
// The data segment relative to the PSP.
inline constexpr uint16_t kDataSegmentFromPsp = kPspParagraphs + kCodeParagraphs;

// Offsets in the data segment.
namespace ds {
// The first 16 bytes stay zero (the null area of a C program's data).
inline constexpr uint16_t kEmptyStringEntry = 0x0010;  // back-pointer 0:0, length 0, a zero byte
inline constexpr uint16_t kEmptyStringDescriptor = 0x0018;  // far pointer to the entry
inline constexpr uint16_t kMessageBuffer = 0x0020;     // '$'-terminated text for function 09h (128)
inline constexpr uint16_t kMessageBufferSize = 0x80;
inline constexpr uint16_t kTemporaryDescriptorTable = 0x00A0;  // 100 string descriptors (400)
inline constexpr uint16_t kTemporaryDescriptorCount = 100;
inline constexpr uint16_t kDataChainHead = 0x0230;     // far pointer to the first DATA link field
inline constexpr uint16_t kDataPointer = 0x0234;       // READ's DATA block (or the chain head)
inline constexpr uint16_t kDataPosition = 0x0238;      // and the byte in it; 0 = the next block
inline constexpr uint16_t kFirstFree = 0x0240;         // later static objects start here
}  // namespace ds

}  // namespace zel::engine
