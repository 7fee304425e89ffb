#pragma once
// A particle effect simulated on the CPU (headless runs simulate it too): particles are
// emitted at a rate and in bursts, fly under gravity and drag, change size and colour over
// their life and die. Drawn as camera-facing quads or as small meshes (cubes), all instanced.

#include "engine/MeshData.h"
#include "render/RendererComponent.h"

#include <cstdint>
#include <random>
#include <vector>

namespace tb {

enum class ParticleShape { Point, Sphere, Cone };
enum class ParticleRenderMode { Billboard, Mesh };
enum class ParticleStopAction { None, Disable, Destroy };

/// A number of particles emitted at once, `Time` seconds into each cycle of the system.
struct ParticleBurst {
  float Time = 0.0f;
  int Count = 10;
  int Cycles = 1;          ///< how many times it fires in one cycle
  float Interval = 0.1f;   ///< seconds between its cycles
  void VisitFields(FieldVisitor& v) {
    v.Field("Time", Time);
    v.Field("Count", Count);
    v.Field("Cycles", Cycles);
    v.Field("Interval", Interval);
  }
};

struct Particle {
  Vec3 Position{0.0f};
  Vec3 Velocity{0.0f};
  float Age = 0.0f;
  float Lifetime = 1.0f;
  float Size = 1.0f;
  Quat Rotation = IdentityQuat();
  Vec3 AngularVelocity{0.0f};  ///< degrees per second about each axis
  Color StartColor;
};

class ParticleSystem : public RendererComponent {
 public:
  TB_COMPONENT(ParticleSystem)
  ParticleSystem() { CastShadows = false; }

  float Duration = 2.0f;       ///< length of one cycle, seconds
  bool Looping = true;
  bool PlayOnAwake = true;
  float StartDelay = 0.0f;
  float StartLifetime = 1.0f;
  float LifetimeVariation = 0.0f;  ///< 0..1: lifetimes spread down to (1 - v) of StartLifetime
  float StartSpeed = 5.0f;
  float SpeedVariation = 0.0f;     ///< 0..1, as LifetimeVariation
  float StartSize = 0.2f;
  float SizeVariation = 0.0f;      ///< 0..1, as LifetimeVariation
  float EndSize = 1.0f;            ///< size at the end of life, times the start size
  tb::Color StartColor{1, 1, 1, 1};
  Gradient ColorOverLifetime;      ///< multiplies the start colour (no keys: white)
  float GravityModifier = 0.0f;    ///< times the world's gravity (9.81 down)
  float Drag = 0.0f;               ///< speed lost per second, as a fraction
  float AngularSpeed = 0.0f;       ///< spin of mesh particles, degrees per second at most
  float EmissionRate = 10.0f;      ///< particles per second while emitting
  std::vector<ParticleBurst> Bursts;
  int MaxParticles = 1000;
  ParticleShape Shape = ParticleShape::Cone;
  float ShapeRadius = 0.1f;
  float ShapeAngle = 25.0f;        ///< cone half angle, degrees, about the object's forward
  bool WorldSpace = true;          ///< particles stay where they were emitted when the object moves
  ParticleRenderMode RenderMode = ParticleRenderMode::Billboard;
  Handle<MeshData> Mesh;           ///< mesh particles; empty: a cube
  ParticleStopAction StopAction = ParticleStopAction::None;

  /// Starts (or restarts a finished) cycle: emission and bursts run from the beginning.
  void Play();
  /// Stops emitting; living particles play out, or vanish with `clear`.
  void Stop(bool clear = false);
  /// Emits `count` particles at once, playing or not.
  void Emit(int count);
  /// Removes every particle.
  void Clear() { _particles.clear(); }
  /// Playing: started and not stopped (it may have finished emitting and wait for its particles).
  bool IsPlaying() const { return _playing; }
  bool IsEmitting() const { return _playing && _emitting; }
  /// Playing, or particles still alive.
  bool IsAlive() const { return _playing || !_particles.empty(); }
  int ParticleCount() const { return static_cast<int>(_particles.size()); }
  const std::vector<Particle>& Particles() const { return _particles; }
  /// Seconds into the current cycle.
  float Time() const { return _cycleTime; }

  /// Advances the effect by `deltaTime` seconds (the frame update calls it with the frame's time).
  void Simulate(float deltaTime);
  /// Size and colour of `p` now, after its life so far.
  float CurrentSize(const Particle& p) const;
  tb::Color CurrentColor(const Particle& p) const;
  /// Sets where the effects' random sequences start for the rest of the run (the run's seed;
  /// 1 by default). Systems made later draw other, still repeatable, sequences.
  static void SetSeedBase(uint32_t seed);
  /// Restarts the random sequence of emission (tests).
  void SetRandomSeed(uint32_t seed) { _random.seed(seed); }

  void OnCreate() override;
  void OnUpdate() override;
  void VisitFields(FieldVisitor& v) override;

 private:
  void SpawnOne();
  float Vary(float value, float variation);
  float Uniform(float min, float max);

  std::vector<Particle> _particles;
  bool _playing = false;
  bool _emitting = false;
  bool _toldPlayOrStop = false;  // Play/Stop before creation wins over PlayOnAwake
  bool _wasAlive = false;
  float _elapsed = 0.0f;         // since Play, including the start delay
  float _cycleTime = 0.0f;
  float _emitDebt = 0.0f;
  std::vector<int> _burstFired;  // cycles fired per burst in the current cycle
  std::minstd_rand _random;
};

}  // namespace tb
