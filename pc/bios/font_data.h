// The ROM fonts: 256 glyphs each in code page 437 order, one byte per pixel row
// (bit 7 is the leftmost pixel), glyph c at offset c * height.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

extern const std::array<uint8_t, 256 * 8> kFont8x8;
extern const std::array<uint8_t, 256 * 14> kFont8x14;
extern const std::array<uint8_t, 256 * 16> kFont8x16;

}  // namespace pc
