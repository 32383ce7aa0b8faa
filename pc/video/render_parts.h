// The renderer's pieces shared between its files: the per-adapter renderers
// and the mouse overlay helpers.
#pragma once

#include <cstdint>

#include "pc/video/render.h"

namespace pc {

class VgaAdapter;
class CgaAdapter;
class MonoAdapter;

void RenderVga(const VgaAdapter& v, Frame& f, const RenderOptions& o);
void RenderCga(const CgaAdapter& c, Frame& f, const RenderOptions& o);
void RenderMono(const MonoAdapter& m, Frame& f, const RenderOptions& o);

// Sizes a frame (the pixels cleared to index 0).
void ResizeFrame(Frame& f, int width, int height);

// The 16 colours of an RGBI display (colour 6 is brown), as 0xRRGGBB.
uint32_t RgbiColour(uint8_t i);

// The graphics mouse cursor over one row of pixel values (before the
// palette): the screen mask keeps or clears a pixel, the cursor mask then
// inverts the bits in `ones` (all bits of a pixel in the mode).
void MouseOverRow(const RenderOptions& o, int y, uint8_t* values, int width, uint8_t ones);

// The text mouse cursor on a cell (character low, attribute high): the
// software cursor's masks applied, or hardwareLines set to the scan lines
// (start high byte, end low byte) of the hardware-style cursor; false when
// the cell is not under the cursor.
bool MouseOverCell(const RenderOptions& o, int col, int row, uint16_t& cell, uint16_t& hardwareLines,
                   bool& hardware);

}  // namespace pc
