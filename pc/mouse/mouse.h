// The mouse driver behind int 33h, fed by the front end's mouse events.
//
// Coordinates are the driver's virtual screen, as a real driver gives them:
// text modes count 8 virtual pixels per cell (16 per column on screens of fewer
// than 80 columns), graphics modes count pixels, and the 320-pixel modes 4, 5,
// 0Dh and 13h use a 640-wide virtual screen (x = pixel * 2). The driver never
// writes video memory: front ends ask Cursor() and draw the pointer themselves
// as an overlay when they present the screen.
//
// Function 2Eh, which the system calls after a mode change to learn whether the
// driver can follow the new mode without a full reset, is answered (AX := 0):
// the driver re-reads the video mode, puts the ranges to the whole new screen and
// clips the position into it, keeping the hide counter, the event handler, the
// cursor shapes and the counters. The driver also notices a mode change by
// itself (a real driver watches int 10h) and does the same at its next call.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace pc {

// What the driver's own cursor looks like now and where it is.
struct MouseCursor {
  enum class Pixel : uint8_t { kKeep, kBlack, kWhite, kInvert };

  bool shown = false;  // the hide counter is 0
  bool text = true;    // a text mode: the cursor is a cell, else a 16x16 shape

  // Text modes: the cell under the pointer and how it is drawn.
  int col = 0;
  int row = 0;
  bool hardwareText = false;  // function 0Ah BX=1: the adapter's cursor lines
  uint16_t textScreenMask = 0xFFFF;
  uint16_t textCursorMask = 0x7700;
  uint8_t scanStart = 6;
  uint8_t scanEnd = 7;

  // Graphics modes: the hot spot's position in frame pixels and the shape
  // (16 rows of 16 bits, bit 15 the leftmost pixel).
  int px = 0;
  int py = 0;
  int16_t hotX = 0;
  int16_t hotY = 0;
  std::array<uint16_t, 16> screenMask{};
  std::array<uint16_t, 16> cursorMask{};

  // A text cell (character low, attribute high) with the software cursor on it.
  uint16_t ApplyText(uint16_t cell) const {
    return static_cast<uint16_t>((cell & textScreenMask) ^ textCursorMask);
  }
  // What the graphics cursor does to the frame pixel (x, y): the screen mask
  // ANDs, the cursor mask XORs, so 0/0 is black, 0/1 white, 1/1 inverts.
  Pixel PixelAt(int x, int y) const;
};

class Mouse {
 public:
  explicit Mouse(Machine& m);
  ~Mouse();
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;

  // Points vector 33h at the driver and listens to the machine's mouse events.
  void Install();
  // The int 33h service (function in AX).
  void Service(Regs& r);
  // A change of the mouse as the front end sees it; runs the event handler.
  void OnEvent(const MouseEvent& e);

  // The driver's cursor for the front ends' overlay.
  MouseCursor Cursor();
  // Grows whenever the drawn cursor may have changed (shown, moved, reshaped).
  uint64_t ChangeCount() const { return changes_; }

 private:
  // The driver's view of the current video mode.
  struct Geometry {
    uint8_t mode = 0xFF;
    uint8_t cols = 0;
    uint8_t rows = 0;
    bool text = true;
    int frameW = 80;  // cells (text) or pixels (graphics) of the displayed frame
    int frameH = 25;
    int unitW = 8;  // virtual pixels per frame unit
    int unitH = 8;
  };

  Geometry ReadGeometry() const;
  // Re-reads the mode; on a change, ranges go to the whole screen.
  void FollowMode(bool force);
  void Reset();
  void ClipPosition();
  int ReportX() const;
  int ReportY() const;
  void SetMickeys(int rawX, int rawY);
  void RunHandler(uint16_t events);

  Machine& m_;
  FarPtr entry_;
  Geometry geo_;

  // Position in virtual pixels and the ranges it is clipped to.
  int x_ = 0, y_ = 0;
  int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
  uint8_t buttons_ = 0;
  int16_t hideCount_ = -1;  // 0 = shown

  // The last event's frame position (a click without motion keeps a position
  // set by function 04h) and its raw virtual position, for the mickeys.
  bool haveLast_ = false;
  double lastFx_ = 0, lastFy_ = 0;
  int rawX_ = 0, rawY_ = 0;
  int mickeyRemX_ = 0, mickeyRemY_ = 0;
  uint16_t mickeyX_ = 0, mickeyY_ = 0;        // running totals (handler SI/DI)
  uint16_t motionX_ = 0, motionY_ = 0;        // since the last function 0Bh
  uint16_t mickeysPer8X_ = 8, mickeysPer8Y_ = 16;

  std::array<uint16_t, 3> pressCount_{}, releaseCount_{};
  std::array<int, 3> pressX_{}, pressY_{}, releaseX_{}, releaseY_{};

  // Cursor shapes.
  int16_t hotX_ = 0, hotY_ = 0;
  std::array<uint16_t, 16> screenMask_{}, cursorMask_{};
  bool hardwareText_ = false;
  uint16_t textScreenMask_ = 0xFFFF, textCursorMask_ = 0x7700;

  // The event handler (function 0Ch/14h).
  uint16_t eventMask_ = 0;
  FarPtr handler_;
  bool inHandler_ = false;
  uint16_t deferred_ = 0;  // events that arrived while the handler ran

  uint16_t sensX_ = 50, sensY_ = 50, sensDouble_ = 50, doubleSpeed_ = 64;
  uint16_t page_ = 0;
  uint64_t changes_ = 0;
};

}  // namespace pc
