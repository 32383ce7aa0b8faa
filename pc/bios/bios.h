// The ROM BIOS: the data area at 40:0, the ROM contents (date, fonts, the
// configuration table) and the services int 5, 8, 9, 10h-17h, 1Ah, 1Bh, 1Ch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>

#include "pc/types.h"

namespace pc {

class Machine;
struct Regs;

class Bios {
 public:
  explicit Bios(Machine& m);
  ~Bios();
  // Fills the data area and ROM, points the BIOS vectors at the services and
  // sets the adapter's first mode.
  void Install();
  // Room left in the keyboard buffer at 40:1Eh (15 keys when empty).
  size_t KeyBufferFree() const;
  // How often BEL has sounded the speaker (for front ends that ring a bell).
  uint64_t BeepCount() const { return beeps_; }
  // The real-time clock: local date and time as seconds since 1970-01-01 00:00.
  int64_t ClockSeconds() const;

 private:
  // --- data area ---------------------------------------------------------------
  uint8_t B(uint16_t off) const;
  uint16_t W(uint16_t off) const;
  uint32_t D(uint16_t off) const;
  void SetB(uint16_t off, uint8_t v);
  void SetW(uint16_t off, uint16_t v);
  void SetD(uint16_t off, uint32_t v);
  void InitDataArea();
  void WriteRom();

  // --- services --------------------------------------------------------------------
  void Int05(Regs& r);
  void Int08(Regs& r);
  void Int09(Regs& r);
  void Int10(Regs& r);
  void Int11(Regs& r);
  void Int12(Regs& r);
  void Int14(Regs& r);
  void Int15(Regs& r);
  void Int16(Regs& r);
  void Int17(Regs& r);
  void Int1A(Regs& r);

  // --- keyboard (keyboard.cpp) ---------------------------------------------------
  bool KeyPut(uint16_t word);
  bool KeyAvailable() const;
  uint16_t KeyPeek() const;
  void KeyDrop();

  // --- clock (clock.cpp) ---------------------------------------------------------
  void InitClock();

  // --- video (video_bios.cpp) ----------------------------------------------------
  bool EgaVga() const;
  bool Vga() const;
  // The EGA/VGA's video memory as its BIOS reports it: 0 = 64 KB .. 3 = 256 KB.
  uint8_t EgaMemoryCode() const;
  bool TextMode() const;
  uint16_t TextSegment() const;
  uint8_t LastRow() const;
  void CrtcOut(uint8_t index, uint8_t value);
  uint8_t CrtcIn(uint8_t index);
  void AttrOut(uint8_t index, uint8_t value);
  uint8_t AttrIn(uint8_t index);
  void SetVideoMode(uint8_t al);
  void SetCursorShape(uint16_t cx);
  void SetCursorPos(uint8_t page, uint8_t row, uint8_t col);
  void SyncCursor();
  void SetActivePage(uint8_t page);
  FarPtr Cell(uint8_t page, uint8_t row, uint8_t col) const;
  void Scroll(bool up, uint8_t lines, uint8_t attr, uint8_t r1, uint8_t c1, uint8_t r2,
              uint8_t c2, uint8_t page);
  // One character written as teletype output on the page: BEL, BS, CR and LF
  // act, others are written (with the attribute when one is given) and the
  // cursor moves on, wrapping and scrolling at the end of the screen.
  void Teletype(uint8_t page, uint8_t ch, const uint8_t* attr);
  void Beep();
  void PaletteService(Regs& r);
  void SetCgaPalette(uint8_t bh, uint8_t bl);
  void FontService(Regs& r);
  void LoadRomFont(uint8_t block, uint8_t height, bool recalc);
  void RecalcTextRows(uint8_t height);
  void WriteString(Regs& r);

  // --- video in graphics modes (video_graphics.cpp) -----------------------------------
  // How the current graphics mode lays out its pixels; kind kNone in text modes.
  struct GraphicsLayout {
    enum class Kind : uint8_t { kNone, kCga4, kCga2, kPlanar, kLinear } kind = Kind::kNone;
    uint16_t segment = 0;
    uint16_t bytesPerLine = 0;
    uint16_t width = 0;
    uint16_t height = 0;
  };
  GraphicsLayout Graphics() const;
  uint16_t GraphicsPageOffset(uint8_t page) const;
  void GcOut(uint8_t index, uint8_t value);
  void SeqOut(uint8_t index, uint8_t value);
  // AH=0Ch/0Dh: a pixel of page 0 or the given page (EGA/VGA planar modes).
  void WritePixel(uint8_t page, uint16_t x, uint16_t y, uint8_t colour);
  uint8_t ReadPixel(uint8_t page, uint16_t x, uint16_t y);
  // The glyph bytes of a character of the graphics font (height rows).
  uint8_t GraphicsFontHeight() const;
  void GraphicsGlyph(uint8_t ch, uint8_t* rows, uint8_t height);
  // One character cell: the glyph in the colour on colour 0 (bit 7 of the
  // colour XORs it onto the screen instead, except in the 256-colour mode).
  void DrawGraphicsChar(uint8_t page, uint8_t row, uint8_t col, uint8_t ch, uint8_t colour);
  // AH=08h in graphics: the character whose glyph the cell shows, 0 if none.
  uint8_t ReadGraphicsChar(uint8_t page, uint8_t row, uint8_t col);
  void ScrollGraphics(bool up, uint8_t lines, uint8_t colour, uint8_t r1, uint8_t c1, uint8_t r2,
                      uint8_t c2, uint8_t page);
  // One pixel row of whole character columns [c1, c2] of a graphics mode.
  FarPtr GraphicsRowAddress(const GraphicsLayout& g, uint8_t page, unsigned y, uint8_t col) const;
  unsigned BytesPerCell(const GraphicsLayout& g) const;

  // --- printer and serial ports (ports.cpp) -----------------------------------------
  std::ofstream* PortFile(bool printer, unsigned port);

  Machine& m_;
  uint64_t beeps_ = 0;
  uint8_t beepTicks_ = 0;
  int64_t bootClock_ = 0;    // ClockSeconds() at power-on
  int64_t clockOffset_ = 0;  // moved by setting the real-time clock
  std::array<std::unique_ptr<std::ofstream>, 4> lptFiles_;
  std::array<std::unique_ptr<std::ofstream>, 4> comFiles_;
};

}  // namespace pc
