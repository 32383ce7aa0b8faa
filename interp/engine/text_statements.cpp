// Handlers of the text-screen statements (TCLIP, TBOX, TPBOX, TGET, TPUT, TTEXT,
// TCOLOR, MODE, WRAP, SCROLL), the text cursor (HTAB, VTAB, CRSLIN, CRSCOL),
// and DEFNUM.
#include <algorithm>
#include <string>

#include "interp/engine/engine.h"
#include "interp/engine/text_output.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

TextOutput& Text(Engine& e) { return e.Z().textOut; }

std::string PopString(Engine& e) {
  const pc::FarPtr s = e.ops.PopFar();
  std::string text = e.Z().heap.Text(s);
  e.Z().heap.FreeTempString(s);
  return text;
}

// 806 HTAB n, 992 VTAB n: 1-based inside the text window.
void Htab(Engine& e) { Text(e).SetCursorColumn(e.ops.PopLong() - 1); }
void Vtab(Engine& e) { Text(e).SetCursorRow(e.ops.PopLong() - 1); }
// 805 CRSCOL, 804 CRSLIN.
void CrsCol(Engine& e) { e.ops.PushLong(Text(e).CursorColumn() + 1); }
void CrsLin(Engine& e) { e.ops.PushLong(Text(e).CursorRow() + 1); }

// 793 TCLIP x1,y1 TO x2,y2; 902 TCLIP x,y,w,h; 795 TCLIP OFF.
void TclipCorners(Engine& e) {
  const int32_t y2 = e.ops.PopLong(), x2 = e.ops.PopLong();
  const int32_t y1 = e.ops.PopLong(), x1 = e.ops.PopLong();
  Text(e).TClip(x1, y1, x2, y2);
}
void TclipSize(Engine& e) {
  const int32_t h = e.ops.PopLong(), w = e.ops.PopLong();
  const int32_t y = e.ops.PopLong(), x = e.ops.PopLong();
  // Wrap-around as the machine's 32-bit sums do.
  Text(e).TClip(x, y, static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(w) - 1u),
                static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(h) - 1u));
}
void TclipOff(Engine& e) { Text(e).ResetTextWindow(); }

// 798 TBOX, 802 TPBOX x1,y1,x2,y2,style.
template <bool kFill>
void Tbox(Engine& e) {
  const int32_t style = e.ops.PopLong();
  const int32_t y2 = e.ops.PopLong(), x2 = e.ops.PopLong();
  const int32_t y1 = e.ops.PopLong(), x1 = e.ops.PopLong();
  Text(e).TBox(x1, y1, x2, y2, style, kFill);
}

// 800 TGET x1,y1,x2,y2,a$: the descriptor of a$ is on top.
void Tget(Engine& e) {
  const pc::FarPtr target = e.ops.PopFar();
  const int32_t y2 = e.ops.PopLong(), x2 = e.ops.PopLong();
  const int32_t y1 = e.ops.PopLong(), x1 = e.ops.PopLong();
  StringHeap& heap = e.Z().heap;
  heap.AssignString(target, heap.TempString(Text(e).TGet(x1, y1, x2, y2)));
}

// 801 TPUT x,y,a$.
void Tput(Engine& e) {
  const std::string block = PopString(e);
  const int32_t y = e.ops.PopLong(), x = e.ops.PopLong();
  Text(e).TPut(x, y, block);
}

// 615 TTEXT row,column,text.
void Ttext(Engine& e) {
  const std::string text = PopString(e);
  const int32_t column = e.ops.PopLong(), row = e.ops.PopLong();
  Text(e).TText(row, column, text);
}

// 799 TCOLOR attribute.
void Tcolor(Engine& e) { Text(e).Window().attribute = static_cast<uint8_t>(e.ops.PopLong()); }

// 1031 MODE n.
void Mode(Engine& e) { Text(e).Mode(e.ops.PopLong()); }

// 796 WRAP, 820 SCROLL: the flag becomes (n - 1) as a byte, so 1 (ON) clears it.
void Wrap(Engine& e) {
  TextWindow& w = Text(e).Window();
  w.noWrap = static_cast<uint8_t>(static_cast<uint32_t>(e.ops.PopLong()) - 1u) != 0;
  if (!w.noWrap) w.clipping = false;
}
void Scroll(Engine& e) {
  Text(e).Window().noScroll = static_cast<uint8_t>(static_cast<uint32_t>(e.ops.PopLong()) - 1u) != 0;
}

// 474 DEFNUM n: significant digits of number output, 3 to 20.
void Defnum(Engine& e) { Text(e).defnum = static_cast<uint8_t>(std::clamp<int32_t>(e.ops.PopLong(), 3, 20)); }

}  // namespace

void RegisterTextStatementHandlers(Engine& e) {
  e.RegisterToken(806, &Htab);
  e.RegisterToken(992, &Vtab);
  e.RegisterToken(804, &CrsLin);
  e.RegisterToken(805, &CrsCol);
  e.RegisterToken(793, &TclipCorners);
  e.RegisterToken(902, &TclipSize);
  e.RegisterToken(795, &TclipOff);
  e.RegisterToken(798, &Tbox<false>);
  e.RegisterToken(802, &Tbox<true>);
  e.RegisterToken(800, &Tget);
  e.RegisterToken(801, &Tput);
  e.RegisterToken(615, &Ttext);
  e.RegisterToken(799, &Tcolor);
  e.RegisterToken(1031, &Mode);
  e.RegisterToken(796, &Wrap);
  e.RegisterToken(820, &Scroll);
  e.RegisterToken(474, &Defnum);
  RegisterPrintUsingHandlers(e);
}

}  // namespace zel::engine
