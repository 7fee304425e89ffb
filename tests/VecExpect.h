#pragma once
// Component-wise closeness of vectors, for tests of every layer.

#include "engine/Math.h"

#include <gtest/gtest.h>

namespace tb {

inline void ExpectVecNear(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace tb
