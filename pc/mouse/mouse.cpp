// The int 33h mouse driver: virtual coordinates per video mode, buttons and
// counters, cursor shapes for the front ends' overlay, and the event handler.
#include "pc/mouse/mouse.h"

#include <algorithm>

#include "pc/config.h"

namespace pc {

namespace {

// BIOS data area fields the driver reads to learn the video mode.
constexpr uint32_t kBdaMode = 0x449;
constexpr uint32_t kBdaColumns = 0x44A;
constexpr uint32_t kBdaRowsMinus1 = 0x484;

// Version 8.20 of a PS/2-style driver (function 24h).
constexpr uint16_t kVersionBcd = 0x0820;
constexpr uint8_t kMouseTypePs2 = 4;

// The default graphics cursor: an arrow with its tip at the hot spot (0, 0),
// white inside a one-pixel black outline. Bit 15 is the leftmost pixel.
constexpr std::array<uint16_t, 16> kArrowCursor = {
    0x8000, 0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00,
    0xF800, 0x8C00, 0x0C00, 0x0600, 0x0600, 0x0000, 0x0000, 0x0000,
};

// The screen mask of the arrow: clear (black) over the cursor grown by one
// pixel in every direction, set (transparent) elsewhere.
constexpr std::array<uint16_t, 16> ArrowScreenMask() {
  std::array<uint16_t, 16> mask{};
  for (int row = 0; row < 16; ++row) {
    uint32_t grown = 0;
    for (int r = row - 1; r <= row + 1; ++r) {
      if (r < 0 || r > 15) continue;
      uint32_t c = kArrowCursor[static_cast<size_t>(r)];
      grown |= c | (c << 1) | (c >> 1);
    }
    mask[static_cast<size_t>(row)] = static_cast<uint16_t>(~grown);
  }
  return mask;
}
constexpr std::array<uint16_t, 16> kArrowScreen = ArrowScreenMask();

// Division and remainder rounding toward minus infinity (ranges may be negative).
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int16_t Signed(uint16_t v) { return static_cast<int16_t>(v); }

double ClampFraction(double f) {
  if (!(f >= 0.0)) return 0.0;  // also NaN
  return f > 1.0 ? 1.0 : f;
}

// A fraction of the frame (0..1) as a virtual coordinate on the mode's grid.
int FrameToVirtual(double f, int units, int unitSize) {
  return std::min(static_cast<int>(f * units), units - 1) * unitSize;
}

// Clears a flag when the scope ends, also when an exception leaves it.
struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
};

}  // namespace

MouseCursor::Pixel MouseCursor::PixelAt(int x, int y) const {
  int dx = x - (px - hotX);
  int dy = y - (py - hotY);
  if (text || dx < 0 || dx > 15 || dy < 0 || dy > 15) return Pixel::kKeep;
  const auto row = static_cast<size_t>(dy);
  bool s = (screenMask[row] >> (15 - dx)) & 1;
  bool c = (cursorMask[row] >> (15 - dx)) & 1;
  if (s) return c ? Pixel::kInvert : Pixel::kKeep;
  return c ? Pixel::kWhite : Pixel::kBlack;
}

Mouse::Mouse(Machine& m) : m_(m) {}

Mouse::~Mouse() {
  m_.SetMouseSink(nullptr);
  if (!entry_.IsNull()) m_.RemoveHandler(entry_);
}

void Mouse::Install() {
  entry_ = m_.AddHandler("int 33h mouse", [this](Regs& r) { Service(r); });
  m_.SetVector(0x33, entry_);
  m_.SetMouseSink([this](const MouseEvent& e) { OnEvent(e); });
  Reset();
}

Mouse::Geometry Mouse::ReadGeometry() const {
  const Memory& mem = m_.Mem();
  Geometry g;
  g.mode = static_cast<uint8_t>(mem.Read8(kBdaMode) & 0x7F);
  g.cols = mem.Read8(kBdaColumns);
  if (g.cols == 0) g.cols = 80;
  AdapterKind adapter = m_.Config().adapter;
  bool egaVga = adapter == AdapterKind::kVga || adapter == AdapterKind::kEga;
  uint8_t lastRow = mem.Read8(kBdaRowsMinus1);
  g.rows = egaVga && lastRow != 0 ? static_cast<uint8_t>(lastRow + 1) : uint8_t{25};

  auto graphics = [&g](int w, int h, int unitW) {
    g.text = false;
    g.frameW = w;
    g.frameH = h;
    g.unitW = unitW;
    g.unitH = 1;
  };
  switch (g.mode) {
    case 0x04: case 0x05: case 0x0D: case 0x13:
      graphics(320, 200, 2);  // 640-wide virtual screen
      break;
    case 0x06:
      // A Hercules card in graphics keeps mode 6 in the data area.
      if (adapter == AdapterKind::kHercules) graphics(720, 348, 1);
      else graphics(640, 200, 1);
      break;
    case 0x0E: graphics(640, 200, 1); break;
    case 0x0F: case 0x10: graphics(640, 350, 1); break;
    case 0x11: case 0x12: graphics(640, 480, 1); break;
    default:
      g.text = true;
      g.frameW = g.cols;
      g.frameH = g.rows;
      g.unitW = g.cols < 80 ? 16 : 8;
      g.unitH = 8;
      break;
  }
  return g;
}

void Mouse::FollowMode(bool force) {
  Geometry g = ReadGeometry();
  if (!force && g.mode == geo_.mode && g.cols == geo_.cols && g.rows == geo_.rows) return;
  geo_ = g;
  minX_ = 0;
  maxX_ = g.frameW * g.unitW - 1;
  minY_ = 0;
  maxY_ = g.frameH * g.unitH - 1;
  ClipPosition();
  // The last frame position in the new mode's units, for the next mickeys.
  rawX_ = FrameToVirtual(lastFx_, g.frameW, g.unitW);
  rawY_ = FrameToVirtual(lastFy_, g.frameH, g.unitH);
  ++changes_;
}

void Mouse::Reset() {
  FollowMode(true);
  x_ = (maxX_ + 1) / 2;
  y_ = (maxY_ + 1) / 2;
  ClipPosition();
  hideCount_ = -1;
  hotX_ = hotY_ = 0;
  screenMask_ = kArrowScreen;
  cursorMask_ = kArrowCursor;
  hardwareText_ = false;
  textScreenMask_ = 0xFFFF;
  textCursorMask_ = 0x7700;
  eventMask_ = 0;
  handler_ = FarPtr();
  deferred_ = 0;
  mickeysPer8X_ = 8;
  mickeysPer8Y_ = 16;
  mickeyRemX_ = mickeyRemY_ = 0;
  motionX_ = motionY_ = 0;
  doubleSpeed_ = 64;
  pressCount_ = {};
  releaseCount_ = {};
  pressX_ = pressY_ = releaseX_ = releaseY_ = {};
  page_ = 0;
  ++changes_;
}

void Mouse::ClipPosition() {
  x_ = std::clamp(x_, minX_, maxX_);
  y_ = std::clamp(y_, minY_, maxY_);
}

// Positions are reported on the mode's grid: whole cells in text modes, even
// x in the 640-wide virtual screens of the 320-pixel modes.
int Mouse::ReportX() const { return FloorDiv(x_, geo_.unitW) * geo_.unitW; }
int Mouse::ReportY() const { return FloorDiv(y_, geo_.unitH) * geo_.unitH; }

void Mouse::SetMickeys(int dx, int dy) {
  // Eighths of a mickey carry over, so slow motion is not lost.
  int64_t ex = int64_t(dx) * mickeysPer8X_ + mickeyRemX_;
  int64_t ey = int64_t(dy) * mickeysPer8Y_ + mickeyRemY_;
  auto mx = static_cast<int32_t>(ex / 8);
  auto my = static_cast<int32_t>(ey / 8);
  mickeyRemX_ = static_cast<int>(ex % 8);
  mickeyRemY_ = static_cast<int>(ey % 8);
  mickeyX_ = static_cast<uint16_t>(mickeyX_ + static_cast<uint32_t>(mx));
  mickeyY_ = static_cast<uint16_t>(mickeyY_ + static_cast<uint32_t>(my));
  motionX_ = static_cast<uint16_t>(motionX_ + static_cast<uint32_t>(mx));
  motionY_ = static_cast<uint16_t>(motionY_ + static_cast<uint32_t>(my));
}

void Mouse::OnEvent(const MouseEvent& e) {
  FollowMode(false);
  uint16_t events = 0;
  double fx = ClampFraction(e.fx);
  double fy = ClampFraction(e.fy);
  if (!haveLast_ || fx != lastFx_ || fy != lastFy_) {
    int rx = FrameToVirtual(fx, geo_.frameW, geo_.unitW);
    int ry = FrameToVirtual(fy, geo_.frameH, geo_.unitH);
    uint16_t oldMickeyX = mickeyX_, oldMickeyY = mickeyY_;
    if (haveLast_) SetMickeys(rx - rawX_, ry - rawY_);
    rawX_ = rx;
    rawY_ = ry;
    lastFx_ = fx;
    lastFy_ = fy;
    haveLast_ = true;
    int oldX = ReportX(), oldY = ReportY();
    x_ = rx;
    y_ = ry;
    ClipPosition();
    if (ReportX() != oldX || ReportY() != oldY || mickeyX_ != oldMickeyX || mickeyY_ != oldMickeyY) {
      events |= 0x01;
      ++changes_;
    }
  }
  auto now = static_cast<uint8_t>(e.buttons & 7);
  uint8_t changed = now ^ buttons_;
  buttons_ = now;
  for (size_t b = 0; b < 3; ++b) {
    auto bit = static_cast<uint8_t>(1u << b);
    if (!(changed & bit)) continue;
    if (now & bit) {
      ++pressCount_[b];
      pressX_[b] = ReportX();
      pressY_[b] = ReportY();
      events = static_cast<uint16_t>(events | (2u << (2 * b)));  // 02h, 08h, 20h
    } else {
      ++releaseCount_[b];
      releaseX_[b] = ReportX();
      releaseY_[b] = ReportY();
      events = static_cast<uint16_t>(events | (4u << (2 * b)));  // 04h, 10h, 40h
    }
  }
  RunHandler(events);
}

void Mouse::RunHandler(uint16_t events) {
  auto due = static_cast<uint16_t>(events & eventMask_);
  if (!due) return;
  if (inHandler_) {
    // A real driver does not re-enter the handler; what happened meanwhile is
    // reported when it returns.
    deferred_ = static_cast<uint16_t>(deferred_ | due);
    return;
  }
  FlagGuard guard(inHandler_);
  while (due) {
    Regs r;
    r.SetAX(due);
    r.SetBX(buttons_);
    r.SetCX(static_cast<uint16_t>(ReportX()));
    r.SetDX(static_cast<uint16_t>(ReportY()));
    r.SetSI(mickeyX_);
    r.SetDI(mickeyY_);
    m_.CallFar(handler_, r);
    due = static_cast<uint16_t>(deferred_ & eventMask_);
    deferred_ = 0;
  }
}

MouseCursor Mouse::Cursor() {
  FollowMode(false);
  MouseCursor c;
  c.shown = hideCount_ == 0;
  c.text = geo_.text;
  int ux = FloorDiv(ReportX(), geo_.unitW);
  int uy = FloorDiv(ReportY(), geo_.unitH);
  if (geo_.text) {
    c.col = ux;
    c.row = uy;
  } else {
    c.px = ux;
    c.py = uy;
  }
  c.hardwareText = hardwareText_;
  c.textScreenMask = textScreenMask_;
  c.textCursorMask = textCursorMask_;
  if (hardwareText_) {
    c.scanStart = static_cast<uint8_t>(textScreenMask_);
    c.scanEnd = static_cast<uint8_t>(textCursorMask_);
  }
  c.hotX = hotX_;
  c.hotY = hotY_;
  c.screenMask = screenMask_;
  c.cursorMask = cursorMask_;
  return c;
}

void Mouse::Service(Regs& r) {
  FollowMode(false);
  Memory& mem = m_.Mem();
  auto button = [&r]() -> size_t { return r.BX() < 3 ? r.BX() : 3; };
  switch (r.AX()) {
    case 0x00:  // reset and status
    case 0x21:  // software reset
      Reset();
      r.SetAX(0xFFFF);
      r.SetBX(2);
      break;
    case 0x01:  // show the cursor: the hide counter moves toward 0
      if (hideCount_ < 0) ++hideCount_;
      ++changes_;
      break;
    case 0x02:  // hide the cursor
      if (hideCount_ > INT16_MIN) --hideCount_;
      ++changes_;
      break;
    case 0x03:  // position and buttons
      r.SetBX(buttons_);
      r.SetCX(static_cast<uint16_t>(ReportX()));
      r.SetDX(static_cast<uint16_t>(ReportY()));
      break;
    case 0x04:  // set the position
      x_ = Signed(r.CX());
      y_ = Signed(r.DX());
      ClipPosition();
      ++changes_;
      break;
    case 0x05:    // press data of button BX
    case 0x06: {  // release data
      size_t b = button();
      bool press = r.AX() == 0x05;
      r.SetAX(buttons_);
      if (b > 2) {
        r.SetBX(0);
        break;
      }
      auto& count = press ? pressCount_ : releaseCount_;
      r.SetBX(count[b]);
      r.SetCX(static_cast<uint16_t>(press ? pressX_[b] : releaseX_[b]));
      r.SetDX(static_cast<uint16_t>(press ? pressY_[b] : releaseY_[b]));
      count[b] = 0;
      break;
    }
    case 0x07:    // horizontal range
    case 0x08: {  // vertical range
      int lo = Signed(r.CX()), hi = Signed(r.DX());
      if (lo > hi) std::swap(lo, hi);
      if (r.AX() == 0x07) {
        minX_ = lo;
        maxX_ = hi;
      } else {
        minY_ = lo;
        maxY_ = hi;
      }
      ClipPosition();
      ++changes_;
      break;
    }
    case 0x09:  // graphics cursor: hot spot BX, CX; ES:DX screen mask then cursor mask
      hotX_ = Signed(r.BX());
      hotY_ = Signed(r.CX());
      for (uint16_t i = 0; i < 16; ++i) {
        screenMask_[i] = mem.Read16(FarPtr(r.es, static_cast<uint16_t>(r.DX() + 2 * i)));
        cursorMask_[i] = mem.Read16(FarPtr(r.es, static_cast<uint16_t>(r.DX() + 32 + 2 * i)));
      }
      ++changes_;
      break;
    case 0x0A:  // text cursor: BX=0 software masks CX/DX, else hardware lines CX..DX
      hardwareText_ = r.BX() != 0;
      textScreenMask_ = r.CX();
      textCursorMask_ = r.DX();
      ++changes_;
      break;
    case 0x0B:  // motion counters since the last call
      r.SetCX(motionX_);
      r.SetDX(motionY_);
      motionX_ = motionY_ = 0;
      break;
    case 0x0C:  // event handler: mask CX, far address ES:DX
      eventMask_ = r.CX();
      handler_ = FarPtr(r.es, r.DX());
      break;
    case 0x0F:  // mickeys per 8 pixels
      mickeysPer8X_ = r.CX();
      mickeysPer8Y_ = r.DX();
      break;
    case 0x13:  // double-speed threshold (mickeys per second; 0 = default)
      doubleSpeed_ = r.DX() ? r.DX() : uint16_t{64};
      break;
    case 0x14: {  // exchange event handlers
      uint16_t oldMask = eventMask_;
      FarPtr oldHandler = handler_;
      eventMask_ = r.CX();
      handler_ = FarPtr(r.es, r.DX());
      r.SetCX(oldMask);
      r.es = oldHandler.seg;
      r.SetDX(oldHandler.off);
      break;
    }
    case 0x1A:  // sensitivity
      sensX_ = r.BX();
      sensY_ = r.CX();
      sensDouble_ = r.DX();
      break;
    case 0x1B:
      r.SetBX(sensX_);
      r.SetCX(sensY_);
      r.SetDX(sensDouble_);
      break;
    case 0x1D:  // display page
      page_ = r.BX();
      break;
    case 0x1E:
      r.SetBX(page_);
      break;
    case 0x24:  // version, type and interrupt
      r.SetBX(kVersionBcd);
      r.SetCH(kMouseTypePs2);
      r.SetCL(0);
      break;
    case 0x26:  // largest virtual coordinates
      r.SetBX(0);
      r.SetCX(static_cast<uint16_t>(geo_.frameW * geo_.unitW - 1));
      r.SetDX(static_cast<uint16_t>(geo_.frameH * geo_.unitH - 1));
      break;
    case 0x2A:  // hide counter, hot spot and type
      r.SetAX(static_cast<uint16_t>(hideCount_));
      r.SetBX(static_cast<uint16_t>(hotX_));
      r.SetCX(static_cast<uint16_t>(hotY_));
      r.SetDX(kMouseTypePs2);
      break;
    case 0x2E:  // follow the current video mode without a reset (see mouse.h)
      FollowMode(true);
      r.SetAX(0);
      break;
    default:
      // Unknown functions return with every register as it was.
      break;
  }
}

}  // namespace pc
