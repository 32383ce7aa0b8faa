// Integer sine and angle routines over the tables of whole degrees.
#include "interp/engine/int_angles.h"

namespace zel::engine {

// One quadrant is enough, since SineOf folds other angles onto index 0 to 90 and sets the sign
// itself.
const std::array<int16_t, 91> kIntSineTable = {
    0,     572,   1144,  1715,  2286,  2856,  3425,  3993,  4560,  5126,  5690,  6252,  6813,  7371,  7927,  8481,
    9032,  9580,  10126, 10668, 11207, 11743, 12275, 12803, 13328, 13848, 14364, 14876, 15383, 15886, 16383, 16876,
    17364, 17846, 18323, 18794, 19260, 19720, 20173, 20621, 21062, 21497, 21925, 22347, 22762, 23170, 23571, 23964,
    24351, 24730, 25101, 25465, 25821, 26169, 26509, 26841, 27165, 27481, 27788, 28087, 28377, 28659, 28932, 29196,
    29451, 29697, 29934, 30162, 30381, 30591, 30791, 30982, 31163, 31335, 31498, 31650, 31794, 31927, 32051, 32165,
    32269, 32364, 32448, 32523, 32587, 32642, 32687, 32722, 32747, 32762, 32767,
};

// VectorAngle searches this upwards and relies on rising entries; steeper slopes are swapped
// first, so 45 degrees suffices.
const std::array<int16_t, 46> kIntTangentTable = {
    0,     571,   1144,  1717,  2291,  2866,  3443,  4023,  4605,  5189,  5777,  6369,  6964,  7564,  8169,  8779,
    9395,  10017, 10646, 11282, 11926, 12578, 13238, 13908, 14588, 15279, 15981, 16695, 17422, 18163, 18918, 19688,
    20475, 21279, 22101, 22943, 23806, 24691, 25600, 26534, 27494, 28483, 29503, 30555, 31642, 32767,
};

namespace {

// Folds the angle into the first quadrant: 200 uses index 20 and gives -11207, while -30 becomes
// 330, uses index 30 and gives -16383.
int16_t SineOf(int32_t a) {
  a %= 360;
  if (a < 0) a += 360;
  int32_t index = a;
  if (a > 90 && a < 180) index = 180 - a;
  if (a >= 180 && a < 270) index = a - 180;
  if (a >= 270) index = 360 - a;
  const int16_t v = kIntSineTable[static_cast<std::size_t>(index)];
  return a >= 180 ? static_cast<int16_t>(-v) : v;
}

int16_t Scaled(int32_t r, int16_t sine) { return static_cast<int16_t>(r * sine / 32767); }

}  // namespace

int16_t IntSine(int16_t a) { return SineOf(a); }

int16_t IntSinScaled(int16_t a, int16_t r) { return Scaled(r, SineOf(a)); }

// Cosine is the sine 90 degrees on; the sum is 32-bit, so an angle near 32767 does not wrap.
int16_t IntCosScaled(int16_t a, int16_t r) { return Scaled(r, SineOf(int32_t{a} + 90)); }

int16_t IntMulDiv(int16_t a, int16_t b, int16_t c) {
  if (c == 0) return 0;
  const int32_t q = int32_t{a} * int32_t{b} / int32_t{c};
  // Keeps the low 16 bits of the quotient: 300 x 300 / 1 = 90000 comes back as 24464.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(q)));
}

std::size_t ArcPoints(std::vector<ArcPoint>& buffer, int16_t cx, int16_t cy, int16_t rx, int16_t ry, int16_t start,
                 int16_t count) {
  auto at = [&](int32_t h) {
    const auto a = static_cast<int16_t>(h);
    return ArcPoint{static_cast<int16_t>(cx + IntCosScaled(a, rx)), static_cast<int16_t>(cy - IntSinScaled(a, ry))};
  };
  const int32_t end = int32_t{start} + count;
  bool first = true;
  for (int32_t h = start; h < end; ++h) {
    const ArcPoint p = at(h);
    // The flag keeps back() off an empty buffer and stops this arc's first point being compared
    // with one left by an earlier call.
    if (first || !(p == buffer.back())) buffer.push_back(p);
    first = false;
  }
  // Added even when it repeats the last point; with a count of 0 it is the sole point added.
  buffer.push_back(at(end));
  return buffer.size();
}

int16_t VectorAngle(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const int32_t dxSigned = int32_t{x2} - x1;
  const int32_t dySigned = int32_t{y2} - y1;
  const int32_t dx = dxSigned < 0 ? -dxSigned : dxSigned;
  const int32_t dy = dySigned < 0 ? -dySigned : dySigned;
  int32_t base = 45;
  // Equal differences keep 45, which also avoids dividing by zero when both points coincide.
  if (dy != dx) {
    const bool yLarger = dy > dx;
    // Smaller over larger stays below 32767, and even a difference of 65535 times 32767 fits 32
    // bits.
    const int32_t ratio = (yLarger ? dx : dy) * 32767 / (yLarger ? dy : dx);
    // Finds the last whole degree whose tangent does not exceed the ratio: dx 1, dy 2 gives 16383,
    // so 26, then 64 after the swap below.
    base = 0;
    while (base < 45 && kIntTangentTable[static_cast<std::size_t>(base + 1)] <= ratio) ++base;
    if (yLarger) base = 90 - base;
  }
  int32_t angle;
  // Places the acute angle in its quadrant; straight down has base 90 and gives 270.
  if (y2 <= y1) {
    angle = x2 >= x1 ? base : 180 - base;
  } else {
    angle = x2 < x1 ? 180 + base : 360 - base;
  }
  // A vector just below the positive x axis comes out as 360: that is 0.
  return static_cast<int16_t>(angle == 360 ? 0 : angle);
}

}  // namespace zel::engine
