#include "engine/Random.h"

#include <cmath>
#include <random>

namespace tb {

namespace {
std::mt19937& Engine() {
  static std::mt19937 engine(0x7ab0u);
  return engine;
}
}  // namespace

void Random::SetSeed(uint32_t seed) { Engine().seed(seed); }

float Random::Value() {
  // 24 random bits give every float step of [0, 1] with both ends reachable.
  return static_cast<float>(Engine()() >> 8) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) {
  if (max < min) return min;
  return min + (max - min) * Value();
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  std::uniform_int_distribution<int> d(min, max - 1);
  return d(Engine());
}

Vec3 Random::InBox(Vec3 min, Vec3 max) {
  // Three statements: the arguments of one call may be evaluated in any order.
  const float z = Range(min.z, max.z);
  const float y = Range(min.y, max.y);
  const float x = Range(min.x, max.x);
  return {x, y, z};
}

Vec3 Random::InsideUnitSphere() {
  // Rejection sampling keeps the spread uniform.
  for (;;) {
    const Vec3 p = InBox(Vec3(-1.0f), Vec3(1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

Vec3 Random::OnUnitSphere() {
  for (;;) {
    const Vec3 p = InsideUnitSphere();
    const float len = glm::length(p);
    if (len > 1e-4f) return p / len;
  }
}

}  // namespace tb
