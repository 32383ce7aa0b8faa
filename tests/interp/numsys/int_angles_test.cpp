// The integer sine and angle routines against the host's trigonometry and the
// hand-worked cases of their contracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "interp/engine/int_angles.h"

namespace {

using namespace zel::engine;

constexpr double kDegree = M_PI / 180.0;

TEST(IntAngles, TablesFollowTheirDefinitions) {
  for (int k = 0; k <= 90; ++k) {
    const double exact = std::sin(k * kDegree) * 32767.0;
    EXPECT_LE(std::abs(kIntSineTable[static_cast<size_t>(k)] - exact), 0.5 + 1e-9) << k;
  }
  EXPECT_EQ(kIntSineTable[90], 32767);
  for (int k = 0; k < 45; ++k) {
    const double exact = std::tan(k * kDegree) * 32767.0;
    EXPECT_EQ(kIntTangentTable[static_cast<size_t>(k)], static_cast<int>(std::floor(exact))) << k;
  }
  EXPECT_EQ(kIntTangentTable[45], 32767);
}

TEST(IntAngles, SineOfAnyAngle) {
  struct Case {
    int16_t a;
    int16_t sine;
  };
  const Case cases[] = {{0, 0},       {30, 16383},  {90, 32767},   {-90, -32767}, {150, 16383}, {180, 0},
                        {210, -16383}, {270, -32767}, {330, -16383}, {360, 0},      {390, 16383}, {-330, 16383},
                        {720, 0},     {32767, IntSine(32767 % 360)}};
  for (const Case& c : cases) EXPECT_EQ(IntSine(c.a), c.sine) << c.a;
  for (int a = -720; a <= 720; ++a) {
    EXPECT_NEAR(IntSine(static_cast<int16_t>(a)), std::sin(a * kDegree) * 32767.0, 0.5 + 1e-6) << a;
  }
}

TEST(IntAngles, ScaledSineCosineAndMulDiv) {
  EXPECT_EQ(IntSinScaled(30, 100), 49);   // 100 x 16383 / 32767 = 49.998..., truncated
  EXPECT_EQ(IntSinScaled(90, 100), 100);
  EXPECT_EQ(IntSinScaled(-90, 100), -100);
  EXPECT_EQ(IntCosScaled(0, 200), 200);
  EXPECT_EQ(IntCosScaled(180, 200), -200);
  EXPECT_EQ(IntCosScaled(60, 1000), 499);  // cos uses sin(a + 90) = sin(150)
  EXPECT_EQ(IntCosScaled(90, 1000), 0);
  EXPECT_EQ(IntMulDiv(300, 300, 100), 900);  // 90000 needs the 32-bit intermediate
  EXPECT_EQ(IntMulDiv(-7, 3, 2), -10);       // truncated towards zero
  EXPECT_EQ(IntMulDiv(32767, 32767, 32767), 32767);
  EXPECT_EQ(IntMulDiv(5, 5, 0), 0);
}

TEST(IntAngles, VectorAngleOfEachQuadrant) {
  struct Case {
    int16_t x2, y2;
    int16_t angle;
  };
  // From (0, 0); y points down, so -10 is up.
  const Case cases[] = {{10, -10, 45}, {-10, 0, 180}, {0, 0, 45},    {10, 0, 0},    {0, -10, 90},
                        {0, 10, 270},  {-10, -10, 135}, {-10, 10, 225}, {10, 10, 315}, {100, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(VectorAngle(0, 0, c.x2, c.y2), c.angle) << c.x2 << "," << c.y2;
  EXPECT_EQ(VectorAngle(5, 5, 15, -5), 45);
  // Against atan2 around the circle: within a degree (the table is truncated).
  for (int deg = 0; deg < 360; ++deg) {
    const auto x = static_cast<int16_t>(std::lround(1000 * std::cos((deg + 0.5) * kDegree)));
    const auto y = static_cast<int16_t>(-std::lround(1000 * std::sin((deg + 0.5) * kDegree)));
    double exact = std::atan2(-double(y), double(x)) / kDegree;
    if (exact < 0) exact += 360;
    const int16_t got = VectorAngle(0, 0, x, y);
    ASSERT_GE(got, 0);
    ASSERT_LT(got, 360);
    double diff = std::abs(got - exact);
    if (diff > 180) diff = 360 - diff;
    EXPECT_LE(diff, 1.0) << deg << ": " << got << " for " << exact;
  }
}

TEST(IntAngles, ArcPointsSkipRepeatsAndEndAtTheLastAngle) {
  std::vector<ArcPoint> buffer;
  // A quarter circle of radius 2: most whole degrees round to the same points.
  const size_t n = ArcPoints(buffer, 100, 50, 2, 2, 0, 90);
  ASSERT_EQ(n, buffer.size());
  ASSERT_GE(n, 3u);
  EXPECT_EQ(buffer.front(), (ArcPoint{102, 50}));
  EXPECT_EQ(buffer.back(), (ArcPoint{100, 48}));  // 90 degrees: up
  for (size_t i = 1; i + 1 < n; ++i) EXPECT_FALSE(buffer[i] == buffer[i - 1]) << i;
  // Appends to what the buffer holds; the end point comes even when repeated.
  buffer.clear();
  buffer.push_back({1, 1});
  EXPECT_EQ(ArcPoints(buffer, 0, 0, 0, 0, 10, 3), 3u);
  EXPECT_EQ(buffer[1], (ArcPoint{0, 0}));
  EXPECT_EQ(buffer[2], (ArcPoint{0, 0}));
  // Ellipse points follow r x cos and r x sin: all on the ellipse, fewer than
  // 361 where whole degrees meet at the same point near the top and bottom.
  buffer.clear();
  ArcPoints(buffer, 0, 0, 100, 50, 0, 360);
  EXPECT_LT(buffer.size(), 361u);
  EXPECT_GT(buffer.size(), 300u);
  for (const ArcPoint& p : buffer) EXPECT_NEAR(std::hypot(p.x / 100.0, p.y / 50.0), 1.0, 0.03) << p.x << "," << p.y;
  const ArcPoint at30{IntCosScaled(30, 100), static_cast<int16_t>(-IntSinScaled(30, 50))};
  EXPECT_EQ(at30, (ArcPoint{86, -24}));
  EXPECT_NE(std::find(buffer.begin(), buffer.end(), at30), buffer.end());
  EXPECT_EQ(buffer.back(), buffer.front());
}

}  // namespace
