#pragma once
// What the player hears: the game's events, as they travel on the bus, played as the sounds
// named here (descriptions in content/sounds/). It also keeps the quiet music going, taps
// every button of the scene, and applies the saved sound switch when the scene starts. Each
// mode only announces its moments; none plays a sound itself.

#include "engine/Component.h"
#include "game/core/GameEvents.h"

#include <string>

namespace tb {

class SoundCues : public Component {
 public:
  TB_COMPONENT(SoundCues)

  std::string GoodGateSound = "GateGood";
  std::string BadGateSound = "GateBad";
  std::string AbsorbSound = "Absorb";
  std::string CrashSound = "Crash";
  std::string GrindSound = "Grind";   ///< a loop, for as long as the rider grinds
  std::string FinishSound = "Finish";
  std::string ObstacleSound = "Smash";
  std::string ImpactSound = "Impact";
  std::string BreakSound = "Break";   ///< voxels knocked off the creature
  std::string TapSound = "Tap";       ///< every button click
  std::string Music = "Music";        ///< a loop under everything (empty: none)
  float MusicVolume = 0.35f;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnDestroyed() override;

  void OnGatePassed(GameEvents::GatePassed e);
  void OnAbsorbed(GameEvents::Absorbed e);
  void OnGrinding(GameEvents::Grinding e);
  void OnCrashed(GameEvents::Crashed e);
  void OnFailure(GameEvents::Failed e);
  void OnComplete(GameEvents::Completed e);
  void OnObstacleHit(GameEvents::ObstacleHit e);
  void OnImpact(GameEvents::Impact e);
  void OnHealthChanged(GameEvents::HealthChanged e);

 private:
  void StopGrind();

  bool _grinding = false;
  bool _crashed = false;
  bool _finished = false;  // the crash was heard as it happened: the Failed after it stays quiet
};

}  // namespace tb
