// PNG pictures of a frame: an 8-bit palette image, compressed with our own small
// deflate (fixed Huffman codes, LZ77 matches), with the CRC-32 and Adler-32
// checks the format asks for. No library needed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/video/render.h"

namespace pc::host {

// The bytes of a PNG file showing the frame (width x height, palette colours).
std::string EncodePng(const Frame& frame);

// Writes the PNG to a host file; false when it cannot be written.
bool WritePng(const std::string& path, const Frame& frame);

// The checks of the format, for the encoder and its tests.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);
uint32_t Adler32(std::string_view bytes);

// The zlib stream (header, deflate data, Adler-32) of the bytes.
std::string ZlibCompress(std::string_view bytes);

}  // namespace pc::host
