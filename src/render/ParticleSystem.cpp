/*
 * Simulates particles on the CPU. OnUpdate hands the frame time to Simulate, which moves and
 * removes living particles, then walks the emission time to spawn new ones, and last checks
 * whether the effect has just ended. Play resets the timers and burst counters; Stop ends
 * emission, while particles already alive go on moving unless cleared. Random values come from a
 * generator of the system's own, seeded in OnCreate.
 */
#include "render/ParticleSystem.h"

#include "engine/Clock.h"
#include "engine/World.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {
constexpr float kGravity = 9.81f;
// Effects get distinct but repeatable random sequences, apart from the game's own; the base
// comes from the run's seed, so another seed gives other sparks too.
uint32_t& SeedBase() {
  static uint32_t base = 1;
  return base;
}
uint32_t NextSeed() {
  static uint32_t counter = 0;
  // The counter rises with each call, so the order in which systems are created decides their
  // seeds. With the base at 1 the last term is zero; unsigned overflow simply wraps.
  return 0x9E3779B9u * ++counter + 1u + (SeedBase() - 1u) * 0x85EBCA6Bu;
}
}  // namespace

// Affects only systems created afterwards; the others have already drawn their seed.
void ParticleSystem::SetSeedBase(uint32_t seed) { SeedBase() = seed; }

void ParticleSystem::OnCreate() {
  _random.seed(NextSeed());
  // A Play or Stop call made before creation takes precedence over PlayOnAwake.
  if (PlayOnAwake && !_toldPlayOrStop) Play();
}

void ParticleSystem::OnUpdate() { Simulate(tb::Time::DeltaTime()); }

void ParticleSystem::Play() {
  _toldPlayOrStop = true;
  // Calling Play during emission does not restart it. Once a single run has finished emitting,
  // Play starts anew even while old particles live.
  if (_playing && _emitting) return;
  _playing = true;
  _emitting = true;
  _elapsed = 0.0f;
  _cycleTime = 0.0f;
  _emitDebt = 0.0f;
  _burstFired.assign(Bursts.size(), 0);
}

void ParticleSystem::Stop(bool clear) {
  _toldPlayOrStop = true;
  _playing = false;
  _emitting = false;
  if (clear) _particles.clear();
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count && static_cast<int>(_particles.size()) < MaxParticles; ++i) SpawnOne();
}

float ParticleSystem::Uniform(float min, float max) {
  std::uniform_real_distribution<float> d(min, max);
  // An empty range returns min without advancing the generator.
  return max > min ? d(_random) : min;
}

float ParticleSystem::Vary(float value, float variation) {
  // Variation only lowers the value: 10 with variation 0.3 lands between 7 and 10.
  return value * (1.0f - std::clamp(variation, 0.0f, 1.0f) * Uniform(0.0f, 1.0f));
}

void ParticleSystem::SpawnOne() {
  Particle p;
  // Direction and start point in the system's own space; +Z is the cone's axis.
  Vec3 dir = Axis::Forward, at(0.0f);
  const auto onSphere = [&] {
    // A uniform z with a uniform angle spreads directions evenly over the sphere, without crowding
    // at the poles.
    const float z = Uniform(-1.0f, 1.0f), a = Uniform(0.0f, 2.0f * Pi), r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vec3(r * std::cos(a), r * std::sin(a), z);
  };
  switch (Shape) {
    case ParticleShape::Point:
      dir = onSphere();
      break;
    case ParticleShape::Sphere:
      dir = onSphere();
      // Volume grows with the cube of the radius, so the cube root fills the ball evenly: a draw
      // of 0.125 lands at half the radius.
      at = dir * (ShapeRadius * std::cbrt(Uniform(0.0f, 1.0f)));
      break;
    case ParticleShape::Cone: {
      // The square root does the same for a disc's area: a draw of 0.25 lands at half the radius.
      const float a = Uniform(0.0f, 2.0f * Pi), r = ShapeRadius * std::sqrt(Uniform(0.0f, 1.0f));
      at = Vec3(std::cos(a) * r, std::sin(a) * r, 0.0f);
      // Cosine of the spread, uniform over the cone's cap.
      const float cosMax = std::cos(std::clamp(ShapeAngle, 0.0f, 180.0f) * Deg2Rad);
      const float z = Uniform(cosMax, 1.0f), s = std::sqrt(std::max(0.0f, 1.0f - z * z)), b = Uniform(0.0f, 2.0f * Pi);
      dir = Vec3(s * std::cos(b), s * std::sin(b), z);
      break;
    }
  }
  const Transform& t = GetTransform();
  // World-space particles are converted once at birth, so later movement of the system leaves
  // their stored positions alone.
  p.Position = WorldSpace ? t.TransformPoint(at) : at;
  p.Velocity = (WorldSpace ? t.TransformDirection(dir) : dir) * Vary(StartSpeed, SpeedVariation);
  // The lower limit keeps the Age / Lifetime divisions defined.
  p.Lifetime = std::max(1e-3f, Vary(StartLifetime, LifetimeVariation));
  p.Size = Vary(StartSize, SizeVariation);
  p.StartColor = StartColor;
  if (RenderMode == ParticleRenderMode::Mesh) {
    p.Rotation = Euler(Uniform(0, 360), Uniform(0, 360), Uniform(0, 360));
    p.AngularVelocity = Vec3(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)) * AngularSpeed;
  }
  _particles.push_back(p);
}

void ParticleSystem::Simulate(float deltaTime) {
  if (deltaTime < 0.0f) deltaTime = 0.0f;

  // Age and move the living particles first, so that new ones start fresh.
  const Vec3 gravity(0.0f, -kGravity * GravityModifier, 0.0f);
  // Drag 2 over 0.1 s keeps 0.8 of the velocity; the clamp stops a long step from reversing it.
  const float keep = std::max(0.0f, 1.0f - Drag * deltaTime);
  for (Particle& p : _particles) {
    p.Age += deltaTime;
    p.Velocity = (p.Velocity + gravity * deltaTime) * keep;
    p.Position += p.Velocity * deltaTime;
    if (p.AngularVelocity != Vec3(0.0f)) p.Rotation = Euler(p.AngularVelocity * deltaTime) * p.Rotation;
  }
  _particles.erase(std::remove_if(_particles.begin(), _particles.end(), [](const Particle& p) { return p.Age >= p.Lifetime; }),
                   _particles.end());

  if (_playing && _emitting) {
    // With a delay of 1, an elapsed time of 0.9 and a step of 0.3, before is -0.1 and now is 0.2,
    // so only the 0.2 s after the delay emits.
    const float before = _elapsed - StartDelay;
    _elapsed += deltaTime;
    float now = _elapsed - StartDelay;
    if (now >= 0.0f) {
      float from = std::max(0.0f, before);
      const float cycle = std::max(Duration, 1e-3f);
      // Walk cycle by cycle so that a long frame still fires every burst it passed.
      while (_emitting) {
        const float cycleStart = from - _cycleTime;
        const float to = std::min(now, cycleStart + cycle);
        const float a = from - cycleStart, b = to - cycleStart;
        _emitDebt += std::max(0.0f, EmissionRate) * (b - a);
        // The fraction is carried over: a rate of 10 over 0.25 s owes 2.5 particles, so 2 spawn
        // now and 0.5 waits.
        const int n = static_cast<int>(std::floor(_emitDebt));
        _emitDebt -= static_cast<float>(n);
        Emit(n);
        if (_burstFired.size() != Bursts.size()) _burstFired.assign(Bursts.size(), 0);
        // Slices of a cycle are walked without gaps from its start, so every burst time
        // before the slice's end that has not fired yet fires now.
        for (size_t i = 0; i < Bursts.size(); ++i) {
          const ParticleBurst& burst = Bursts[i];
          while (_burstFired[i] < burst.Cycles &&
                 burst.Time + static_cast<float>(_burstFired[i]) * burst.Interval < b) {
            // The burst counts as fired even if MaxParticles leaves no room for it.
            Emit(burst.Count);
            ++_burstFired[i];
          }
        }
        _cycleTime = b;
        if (b < cycle) break;
        // The cycle is over: loop or finish emitting.
        if (!Looping) {
          _emitting = false;
          break;
        }
        _cycleTime = 0.0f;
        _burstFired.assign(Bursts.size(), 0);
        // With a duration of 1, a frame from 0.9 to 2.3 is walked as 0.9 to 1, 1 to 2 and 2 to
        // 2.3.
        from = cycleStart + cycle;
        if (from >= now) break;
      }
    }
  }
  // A run that ends by itself counts as playing until its last particle has gone.
  if (_playing && !_emitting && _particles.empty()) _playing = false;

  const bool alive = IsAlive();
  // Acts only on the change from alive to not alive, so the action does not repeat each frame and
  // an effect that never started does not trigger it.
  if (_wasAlive && !alive) {
    if (StopAction == ParticleStopAction::Destroy) GetWorld().Destroy(GetGameObject());
    if (StopAction == ParticleStopAction::Disable) GetGameObject().SetActive(false);
  }
  _wasAlive = alive;
}

float ParticleSystem::CurrentSize(const Particle& p) const {
  const float t = std::clamp(p.Age / p.Lifetime, 0.0f, 1.0f);
  // EndSize is a factor on the birth size: size 2 with EndSize 0.5 gives 1.5 at half the lifetime.
  return p.Size * (1.0f + (EndSize - 1.0f) * t);
}

Color ParticleSystem::CurrentColor(const Particle& p) const {
  const float t = std::clamp(p.Age / p.Lifetime, 0.0f, 1.0f);
  const Color g = ColorOverLifetime.Evaluate(t);
  return {p.StartColor.r * g.r, p.StartColor.g * g.g, p.StartColor.b * g.b, p.StartColor.a * g.a};
}

void ParticleSystem::VisitFields(FieldVisitor& v) {
  RendererComponent::VisitFields(v);
  v.Field("Duration", Duration);
  v.Field("Looping", Looping);
  v.Field("PlayOnAwake", PlayOnAwake);
  v.Field("StartDelay", StartDelay);
  v.Field("StartLifetime", StartLifetime);
  v.Field("LifetimeVariation", LifetimeVariation);
  v.Field("StartSpeed", StartSpeed);
  v.Field("SpeedVariation", SpeedVariation);
  v.Field("StartSize", StartSize);
  v.Field("SizeVariation", SizeVariation);
  v.Field("EndSize", EndSize);
  v.Field("StartColor", StartColor);
  v.Field("ColorOverLifetime", ColorOverLifetime);
  v.Field("GravityModifier", GravityModifier);
  v.Field("Drag", Drag);
  v.Field("AngularSpeed", AngularSpeed);
  v.Field("EmissionRate", EmissionRate);
  v.Field("Bursts", Bursts);
  v.Field("MaxParticles", MaxParticles);
  v.Enum("Shape", Shape, {"Point", "Sphere", "Cone"});
  v.Field("ShapeRadius", ShapeRadius);
  v.Field("ShapeAngle", ShapeAngle);
  v.Field("WorldSpace", WorldSpace);
  v.Enum("RenderMode", RenderMode, {"Billboard", "Mesh"});
  v.Field("Mesh", Mesh);
  v.Enum("StopAction", StopAction, {"None", "Disable", "Destroy"});
}

}  // namespace tb
