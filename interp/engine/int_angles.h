// Integer sine and angle routines on tables of whole degrees, for the circle
// and arc drawing: scaled sines and cosines, a x b / c, elliptic arc points and
// the angle of a vector.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel::engine {

// sin(k degrees) x 32767 rounded, k = 0 ... 90.
extern const std::array<int16_t, 91> kIntSineTable;
// tan(k degrees) x 32767 truncated, k = 0 ... 45 (entry 45 = 32767).
extern const std::array<int16_t, 46> kIntTangentTable;

// sin(a degrees) x 32767 from the table, for any angle.
int16_t IntSine(int16_t a);
// r x sin(a) / 32767 and r x cos(a) / 32767, truncated towards zero.
int16_t IntSinScaled(int16_t a, int16_t r);
int16_t IntCosScaled(int16_t a, int16_t r);
// a x b / c with a 32-bit intermediate, truncated towards zero; the result is
// taken as 16 bits. c = 0 gives 0.
int16_t IntMulDiv(int16_t a, int16_t b, int16_t c);

struct ArcPoint {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const ArcPoint&, const ArcPoint&) = default;
};
// Appends the points of an elliptic arc around (cx, cy) with radii rx, ry for
// the whole degrees start ... start + count - 1 (a point equal to the one
// before it is left out), then always the point for start + count. The y axis
// points down. Returns the number of points in the buffer.
std::size_t ArcPoints(std::vector<ArcPoint>& buffer, int16_t cx, int16_t cy, int16_t rx, int16_t ry, int16_t start,
                 int16_t count);
// The angle in whole degrees (0 ... 359, counter-clockwise from the positive x
// axis, y pointing down) of the vector from (x1, y1) to (x2, y2).
int16_t VectorAngle(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

}  // namespace zel::engine
