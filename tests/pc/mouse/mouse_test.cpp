// The int 33h driver: reset and the hide counter, coordinates per video mode,
// ranges, shapes, press counts, mode following and the event handler.
#include "pc/mouse/mouse.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/int86.h"

namespace pc {
namespace {

MachineConfig Config(AdapterKind adapter = AdapterKind::kVga, bool mouse = true) {
  MachineConfig c;
  c.virtualTime = true;
  c.adapter = adapter;
  c.mouse = mouse;
  return c;
}

// The video mode as the BIOS keeps it in its data area.
void SetMode(Machine& m, uint8_t mode, uint8_t cols = 80, uint8_t lastRow = 24) {
  m.Mem().Write8(0x449u, mode);
  m.Mem().Write16(0x44Au, cols);
  m.Mem().Write8(0x484u, lastRow);
}

Regs Call(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
  Regs r;
  r.SetAX(ax);
  r.SetBX(bx);
  r.SetCX(cx);
  r.SetDX(dx);
  r.es = es;
  Int86(m, 0x33, r);
  return r;
}

class MouseTest : public ::testing::Test {
 protected:
  MouseTest() : m(Config()) { SetMode(m, 0x03); }
  Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
    return pc::Call(m, ax, bx, cx, dx, es);
  }
  void Post(double fx, double fy, uint8_t buttons = 0) { m.PostMouse(MouseEvent{fx, fy, buttons}); }
  Machine m;
};

TEST_F(MouseTest, ResetAnswersHiddenAndCentred) {
  Post(0.1, 0.1);
  Call(0x01);
  Regs r = Call(0x00);
  EXPECT_EQ(r.AX(), 0xFFFF);
  EXPECT_EQ(r.BX(), 2);
  r = Call(0x03);
  EXPECT_EQ(r.CX(), 320);
  EXPECT_EQ(r.DX(), 96);  // 100 lies in row 12
  EXPECT_FALSE(m.mouse()->Cursor().shown);
  // The software reset answers the same.
  r = Call(0x21);
  EXPECT_EQ(r.AX(), 0xFFFF);
  EXPECT_EQ(r.BX(), 2);
}

TEST_F(MouseTest, HideCounter) {
  Call(0x00);
  auto shown = [&] { return m.mouse()->Cursor().shown; };
  EXPECT_FALSE(shown());
  Call(0x01);
  EXPECT_TRUE(shown());
  Call(0x01);  // the counter stops at 0
  Call(0x02);
  EXPECT_FALSE(shown());
  Call(0x02);
  Call(0x01);
  EXPECT_FALSE(shown());  // two hides need two shows
  Call(0x01);
  EXPECT_TRUE(shown());
  EXPECT_EQ(Call(0x2A).AX(), 0);  // the counter itself
  Call(0x02);
  Call(0x02);
  EXPECT_EQ(Call(0x2A).AX(), 0xFFFE);
}

TEST(MouseCoordinates, PerModeFromFramePosition) {
  struct Case {
    const char* what;
    AdapterKind adapter;
    uint8_t mode, cols, lastRow;
    double fx, fy;
    uint16_t x, y;      // function 03h
    int ux, uy;         // the cursor's cell or pixel
    uint16_t maxX, maxY;  // function 26h
  };
  const Case cases[] = {
      {"80x25 text", AdapterKind::kVga, 0x03, 80, 24, 0.5, 0.5, 320, 96, 40, 12, 639, 199},
      {"80x25 corner", AdapterKind::kVga, 0x03, 80, 24, 1.0, 1.0, 632, 192, 79, 24, 639, 199},
      {"40x25 text", AdapterKind::kVga, 0x01, 40, 24, 0.5, 0.26, 320, 48, 20, 6, 639, 199},
      {"80x50 text", AdapterKind::kVga, 0x03, 80, 49, 0.1, 0.99, 64, 392, 8, 49, 639, 399},
      {"CGA text has 25 rows", AdapterKind::kCga, 0x03, 80, 49, 0.0, 0.99, 0, 192, 0, 24, 639, 199},
      {"MDA text", AdapterKind::kMda, 0x07, 80, 0, 0.5, 0.5, 320, 96, 40, 12, 639, 199},
      {"640x480", AdapterKind::kVga, 0x12, 80, 29, 0.5, 0.5, 320, 240, 320, 240, 639, 479},
      {"640x350", AdapterKind::kEga, 0x10, 80, 24, 0.25, 0.5, 160, 175, 160, 175, 639, 349},
      {"640x200", AdapterKind::kVga, 0x0E, 80, 24, 0.999, 0.0, 639, 0, 639, 0, 639, 199},
      {"mode 13h doubles x", AdapterKind::kVga, 0x13, 40, 24, 0.5, 0.5, 320, 100, 160, 100, 639, 199},
      {"mode 13h right edge", AdapterKind::kVga, 0x13, 40, 24, 1.0, 0.0, 638, 0, 319, 0, 639, 199},
      {"mode 4 doubles x", AdapterKind::kCga, 0x04, 40, 24, 0.75, 0.1, 480, 20, 240, 20, 639, 199},
      {"mode 0Dh doubles x", AdapterKind::kEga, 0x0D, 40, 24, 0.5, 0.5, 320, 100, 160, 100, 639, 199},
      {"CGA mode 6", AdapterKind::kCga, 0x06, 80, 24, 0.5, 0.5, 320, 100, 320, 100, 639, 199},
      {"Hercules graphics", AdapterKind::kHercules, 0x06, 80, 24, 0.5, 0.5, 360, 174, 360, 174, 719, 347},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m(Config(c.adapter));
    SetMode(m, c.mode, c.cols, c.lastRow);
    Call(m, 0x00);
    m.PostMouse(MouseEvent{c.fx, c.fy, 0});
    Regs r = Call(m, 0x03);
    EXPECT_EQ(r.CX(), c.x);
    EXPECT_EQ(r.DX(), c.y);
    MouseCursor cur = m.mouse()->Cursor();
    bool text = c.mode <= 3 || c.mode == 7;
    EXPECT_EQ(cur.text, text);
    EXPECT_EQ(text ? cur.col : cur.px, c.ux);
    EXPECT_EQ(text ? cur.row : cur.py, c.uy);
    r = Call(m, 0x26);
    EXPECT_EQ(r.CX(), c.maxX);
    EXPECT_EQ(r.DX(), c.maxY);
  }
}

TEST_F(MouseTest, RangesClipPositionAndEvents) {
  SetMode(m, 0x12, 80, 29);
  Call(0x00);
  Call(0x07, 0, 100, 200);
  Call(0x08, 0, 300, 50);  // given high to low: the driver orders them
  Regs r = Call(0x03);
  EXPECT_EQ(r.CX(), 200);  // the centre (320, 240) clipped at once
  EXPECT_EQ(r.DX(), 240);
  Call(0x04, 0, 0, 0);
  r = Call(0x03);
  EXPECT_EQ(r.CX(), 100);
  EXPECT_EQ(r.DX(), 50);
  Call(0x04, 0, 0xFFFF, 1000);  // -1 is below the range, not above
  r = Call(0x03);
  EXPECT_EQ(r.CX(), 100);
  EXPECT_EQ(r.DX(), 300);
  Post(1.0, 0.0);
  r = Call(0x03);
  EXPECT_EQ(r.CX(), 200);
  EXPECT_EQ(r.DX(), 50);
  // Negative ranges are signed.
  Call(0x07, 0, 0xFFF0, 0x0010);
  Call(0x04, 0, 0xFFF8, 0);
  EXPECT_EQ(Call(0x03).CX(), 0xFFF8);
}

TEST_F(MouseTest, PositionSnapsToTheModeGrid) {
  Call(0x00);
  Call(0x04, 0, 333, 77);  // text: whole cells
  Regs r = Call(0x03);
  EXPECT_EQ(r.CX(), 328);
  EXPECT_EQ(r.DX(), 72);
  SetMode(m, 0x13, 40, 24);
  Call(0x00);
  Call(0x04, 0, 101, 77);  // 640-wide virtual screen: even x
  r = Call(0x03);
  EXPECT_EQ(r.CX(), 100);
  EXPECT_EQ(r.DX(), 77);
}

TEST_F(MouseTest, ClickWithoutMotionKeepsSetPosition) {
  SetMode(m, 0x12, 80, 29);
  Call(0x00);
  Post(0.5, 0.5);
  Call(0x04, 0, 10, 20);
  Post(0.5, 0.5, 1);  // same place, left button down
  Regs r = Call(0x03);
  EXPECT_EQ(r.BX(), 1);
  EXPECT_EQ(r.CX(), 10);
  EXPECT_EQ(r.DX(), 20);
  Post(0.25, 0.5, 1);
  EXPECT_EQ(Call(0x03).CX(), 160);
}

TEST_F(MouseTest, PressAndReleaseCounts) {
  Call(0x00);
  Post(0.1, 0.2, 1);  // left down at (64, 40)
  Post(0.1, 0.2, 0);
  Post(0.5, 0.5, 1);  // left down at (320, 96)
  Post(0.5, 0.5, 3);  // right down too
  Regs r = Call(0x05, 0);
  EXPECT_EQ(r.AX(), 3);  // buttons now
  EXPECT_EQ(r.BX(), 2);
  EXPECT_EQ(r.CX(), 320);  // where it was last pressed
  EXPECT_EQ(r.DX(), 96);
  EXPECT_EQ(Call(0x05, 0).BX(), 0);  // the count restarts
  r = Call(0x05, 1);
  EXPECT_EQ(r.BX(), 1);
  r = Call(0x06, 0);
  EXPECT_EQ(r.BX(), 1);
  EXPECT_EQ(r.CX(), 64);
  EXPECT_EQ(r.DX(), 40);
  EXPECT_EQ(Call(0x06, 1).BX(), 0);
  EXPECT_EQ(Call(0x05, 2).BX(), 0);  // middle never pressed
}

TEST_F(MouseTest, MotionCountersInMickeys) {
  SetMode(m, 0x12, 80, 29);
  Call(0x00);
  Post(0.5, 0.5);
  Call(0x0B);  // start from zero
  Post(0.5 + 8.0 / 640, 0.5 - 8.0 / 480);  // 8 pixels right, 8 up
  Regs r = Call(0x0B);
  EXPECT_EQ(r.CX(), 8);  // 8 mickeys per 8 pixels across
  EXPECT_EQ(r.DX(), static_cast<uint16_t>(-16));  // 16 per 8 pixels down
  EXPECT_EQ(Call(0x0B).CX(), 0);
  Call(0x0F, 0, 16, 8);  // new ratio
  Post(0.5, 0.5);
  r = Call(0x0B);
  EXPECT_EQ(r.CX(), static_cast<uint16_t>(-16));
  EXPECT_EQ(r.DX(), 8);
  // Motion against the edge of the range still counts.
  Call(0x07, 0, 320, 320);
  Post(0.5 + 4.0 / 640, 0.5);
  EXPECT_EQ(Call(0x0B).CX(), 8);
  EXPECT_EQ(Call(0x03).CX(), 320);
}

TEST_F(MouseTest, GraphicsCursorShapeIsCopied) {
  SetMode(m, 0x12, 80, 29);
  Call(0x00);
  FarPtr buf(0x2000, 0x0010);
  for (uint16_t i = 0; i < 16; ++i) {
    m.Mem().Write16(buf + uint32_t(2 * i), 0xFFFF);        // screen mask: keep
    m.Mem().Write16(buf + uint32_t(32 + 2 * i), 0x0000);   // cursor mask
  }
  m.Mem().Write16(buf, 0x7FFF);            // row 0: leftmost pixel black
  m.Mem().Write16(buf + 32 + 2, 0xC000);   // row 1: two pixels inverted
  m.Mem().Write16(buf + 2 * 2, 0x3FFF);    // row 2: two pixels white
  m.Mem().Write16(buf + 32 + 2 * 2, 0xC000);
  Call(0x09, 3, 1, buf.off, buf.seg);
  for (uint16_t i = 0; i < 32; ++i) m.Mem().Write16(buf + uint32_t(2 * i), 0);  // the caller's buffer changes later

  Call(0x04, 0, 100, 50);
  Call(0x01);
  MouseCursor c = m.mouse()->Cursor();
  ASSERT_TRUE(c.shown);
  EXPECT_FALSE(c.text);
  EXPECT_EQ(c.px, 100);
  EXPECT_EQ(c.py, 50);
  EXPECT_EQ(c.hotX, 3);
  EXPECT_EQ(c.hotY, 1);
  using P = MouseCursor::Pixel;
  // The shape's top-left corner is at (97, 49).
  EXPECT_EQ(c.PixelAt(97, 49), P::kBlack);
  EXPECT_EQ(c.PixelAt(98, 49), P::kKeep);
  EXPECT_EQ(c.PixelAt(97, 50), P::kInvert);
  EXPECT_EQ(c.PixelAt(98, 50), P::kInvert);
  EXPECT_EQ(c.PixelAt(98, 51), P::kWhite);
  EXPECT_EQ(c.PixelAt(96, 49), P::kKeep);   // outside the shape
  EXPECT_EQ(c.PixelAt(97, 65), P::kKeep);
  Regs r = Call(0x2A);
  EXPECT_EQ(r.BX(), 3);
  EXPECT_EQ(r.CX(), 1);
}

TEST_F(MouseTest, DefaultArrowAndTextCursor) {
  Call(0x00);
  MouseCursor c = m.mouse()->Cursor();
  EXPECT_TRUE(c.text);
  EXPECT_FALSE(c.hardwareText);
  // The default software text cursor keeps the character and inverts the colours.
  EXPECT_EQ(c.ApplyText(0x1741), 0x6041);
  // The system's DEFMOUSE form: attribute ANDed with the low byte, XORed with the second.
  Call(0x0A, 0, 0x00FF, 0x4F00);
  EXPECT_EQ(m.mouse()->Cursor().ApplyText(0x1741), 0x4F41);
  Call(0x0A, 1, 6, 7);
  c = m.mouse()->Cursor();
  EXPECT_TRUE(c.hardwareText);
  EXPECT_EQ(c.scanStart, 6);
  EXPECT_EQ(c.scanEnd, 7);
  // In graphics, after a reset the arrow's tip is the hot spot and shows white.
  SetMode(m, 0x12, 80, 29);
  Call(0x00);
  c = m.mouse()->Cursor();
  EXPECT_EQ(c.hotX, 0);
  EXPECT_EQ(c.hotY, 0);
  EXPECT_EQ(c.PixelAt(c.px, c.py), MouseCursor::Pixel::kWhite);
  EXPECT_EQ(c.PixelAt(c.px + 1, c.py), MouseCursor::Pixel::kBlack);  // outline
}

struct HandlerCall {
  uint16_t ax, bx, cx, dx, si, di;
};

class MouseHandlerTest : public MouseTest {
 protected:
  MouseHandlerTest() {
    SetMode(m, 0x12, 80, 29);
    Call(0x00);
    Post(0.5, 0.5);
    handler = m.AddHandler("event handler", [this](Regs& r) {
      calls.push_back({r.AX(), r.BX(), r.CX(), r.DX(), r.SI(), r.DI()});
      if (onCall) onCall(r);
    });
  }
  void Register(uint16_t mask) { Call(0x0C, 0, mask, handler.off, handler.seg); }
  FarPtr handler;
  std::vector<HandlerCall> calls;
  std::function<void(Regs&)> onCall;
};

TEST_F(MouseHandlerTest, CalledWithConditionAndState) {
  Register(0x1F);
  uint16_t si0 = 0, di0 = 0;
  Post(0.5 + 8.0 / 640, 0.5 + 8.0 / 480);
  ASSERT_EQ(calls.size(), 1u);  // at the point where the change is delivered
  EXPECT_EQ(calls[0].ax, 0x01);
  EXPECT_EQ(calls[0].bx, 0);
  EXPECT_EQ(calls[0].cx, 328);
  EXPECT_EQ(calls[0].dx, 248);
  si0 = calls[0].si;
  di0 = calls[0].di;
  Post(0.5 + 16.0 / 640, 0.5 + 8.0 / 480, 1);  // move and press together
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].ax, 0x03);
  EXPECT_EQ(calls[1].bx, 1);
  EXPECT_EQ(calls[1].cx, 336);
  EXPECT_EQ(static_cast<uint16_t>(calls[1].si - si0), 8);  // running mickey totals
  EXPECT_EQ(calls[1].di, di0);
  Post(0.5 + 16.0 / 640, 0.5 + 8.0 / 480, 2);  // left up, right down
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].ax, 0x04 | 0x08);
  EXPECT_EQ(calls[2].bx, 2);
  Post(0.5 + 16.0 / 640, 0.5 + 8.0 / 480, 0);
  EXPECT_EQ(calls.back().ax, 0x10);
}

TEST_F(MouseHandlerTest, MaskSelectsConditions) {
  Register(0x02);  // left press only
  Post(0.25, 0.25);
  Post(0.25, 0.25, 2);
  Post(0.25, 0.25, 0);
  EXPECT_TRUE(calls.empty());
  Post(0.3, 0.25, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ax, 0x02);  // the motion of the same event is not reported
  // Mask 0 and a null address switch it off.
  Call(0x0C, 0, 0, 0, 0);
  Post(0.3, 0.25, 0);
  Post(0.3, 0.25, 1);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MouseHandlerTest, HandlerSeesDriverStateAndIsNotReentered) {
  Register(0x1F);
  std::vector<uint16_t> seen;
  int depth = 0;
  onCall = [&](Regs&) {
    EXPECT_EQ(depth, 0);
    ++depth;
    seen.push_back(Call(0x03).CX());
    // A change arriving while the handler runs is reported after it returns.
    if (calls.size() == 1) m.PostMouse(MouseEvent{0.25, 0.5, 1});
    --depth;
  };
  Post(0.75, 0.5);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].ax, 0x01);
  EXPECT_EQ(calls[1].ax, 0x03);
  EXPECT_EQ(calls[1].cx, 160);
  EXPECT_EQ(seen, (std::vector<uint16_t>{480, 160}));
}

TEST_F(MouseHandlerTest, SwapReturnsPreviousHandler) {
  Register(0x1F);
  FarPtr other = m.AddHandler("other", [](Regs&) {});
  Regs r = Call(0x14, 0, 0x06, other.off, other.seg);
  EXPECT_EQ(r.CX(), 0x1F);
  EXPECT_EQ(r.es, handler.seg);
  EXPECT_EQ(r.DX(), handler.off);
  Post(0.1, 0.1, 1);
  EXPECT_TRUE(calls.empty());  // the new one took over
  r = Call(0x14, 0, r.CX(), r.DX(), r.es);
  EXPECT_EQ(r.CX(), 0x06);
  EXPECT_EQ(r.es, other.seg);
  EXPECT_EQ(r.DX(), other.off);
  Post(0.2, 0.1, 1);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MouseHandlerTest, ResetSwitchesHandlerOff) {
  Register(0x1F);
  Call(0x00);
  Post(0.1, 0.1, 1);
  EXPECT_TRUE(calls.empty());
}

// After a mode change the system calls function 2Eh and resets the driver only
// when it does not answer; the answer keeps handler, counter and shape.
TEST_F(MouseHandlerTest, ModeFollowAnswersAndKeepsState) {
  Register(0x1F);
  Post(0.5 + 1.0 / 640, 0.5);
  Post(0.5, 0.5);
  const uint16_t si = calls.back().si;  // the running mickey total before the mode change
  calls.clear();
  Call(0x01);
  SetMode(m, 0x03, 80, 24);
  Regs r = Call(0x2E);
  EXPECT_NE(r.AX(), 0x2E);
  EXPECT_TRUE(m.mouse()->Cursor().shown);
  r = Call(0x26);
  EXPECT_EQ(r.CX(), 639);
  EXPECT_EQ(r.DX(), 199);
  r = Call(0x03);
  EXPECT_EQ(r.CX(), 320);  // (320, 240) clipped into the new screen, on the grid
  EXPECT_EQ(r.DX(), 192);
  Post(0.5, 0.5);  // the mouse has not moved: nothing to report
  EXPECT_TRUE(calls.empty());
  Post(0.25, 0.5);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cx, 160);
  EXPECT_EQ(calls[0].dx, 96);
  EXPECT_EQ(static_cast<uint16_t>(calls[0].si - si), static_cast<uint16_t>(-160));  // in text units now
}

TEST_F(MouseTest, FollowsModeChangeByItself) {
  Call(0x00);
  Call(0x08, 0, 0, 8 * 23);  // as the editor sets it for its rows
  SetMode(m, 0x12, 80, 29);  // a program switched modes behind the driver's back
  Post(0.5, 0.99);
  Regs r = Call(0x03);
  EXPECT_EQ(r.CX(), 320);
  EXPECT_EQ(r.DX(), 475);
}

TEST_F(MouseTest, OtherFunctionsAndUnknownOnes) {
  Regs r = Call(0x24);
  EXPECT_GE(r.BH(), 6);  // a version that knows functions up to 2Eh
  Call(0x1A, 30, 40, 60);
  r = Call(0x1B);
  EXPECT_EQ(r.BX(), 30);
  EXPECT_EQ(r.CX(), 40);
  EXPECT_EQ(r.DX(), 60);
  Call(0x1D, 1);
  EXPECT_EQ(Call(0x1E).BX(), 1);
  for (uint16_t fn : {uint16_t{0x0D}, uint16_t{0x4F}, uint16_t{0x0133}, uint16_t{0xFFFF}}) {
    Regs in;
    in.eax = fn;
    in.ebx = 0x1111;
    in.ecx = 0x2222;
    in.edx = 0x3333;
    in.es = 0x4444;
    Regs out = in;
    Int86(m, 0x33, out);
    EXPECT_EQ(out.eax, in.eax) << fn;
    EXPECT_EQ(out.ebx, in.ebx);
    EXPECT_EQ(out.ecx, in.ecx);
    EXPECT_EQ(out.edx, in.edx);
    EXPECT_EQ(out.es, in.es);
  }
}

// How the system finds a mouse: vector 33h null or at an IRET means none.
bool MousePresent(Machine& m) {
  FarPtr v = m.GetVector(0x33);
  return !v.IsNull() && m.Mem().Read8(v) != 0xCF;
}

TEST(MouseAbsent, VectorStaysAtIretStub) {
  Machine m(Config(AdapterKind::kVga, false));
  EXPECT_EQ(m.mouse(), nullptr);
  EXPECT_EQ(m.GetVector(0x33), Machine::kIretStub);
  EXPECT_FALSE(MousePresent(m));
  Regs r = Call(m, 0x00);
  EXPECT_EQ(r.AX(), 0);  // no driver answers
  m.PostMouse(MouseEvent{0.5, 0.5, 1});  // nobody listens; nothing breaks

  Machine with(Config());
  EXPECT_TRUE(MousePresent(with));
}

}  // namespace
}  // namespace pc
