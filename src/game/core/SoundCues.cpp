/*
 * Turns bus events into sound calls, one handler per event, all bound in OnCreate and unbound in
 * OnDestroyed. Most handlers just play a cue. The grind loop, the crash and the finish also depend
 * on flags kept between events, so that repeated or overlapping messages are heard once. Button
 * taps bypass the bus: OnFirstFrame hangs a listener on each button directly.
 */
#include "game/core/SoundCues.h"

#include "engine/GameObject.h"
#include "engine/Sound.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/SoundSettings.h"
#include "render/ui/Button.h"

namespace tb {

void SoundCues::VisitFields(FieldVisitor& v) {
  v.Field("GoodGateSound", GoodGateSound);
  v.Field("BadGateSound", BadGateSound);
  v.Field("AbsorbSound", AbsorbSound);
  v.Field("CrashSound", CrashSound);
  v.Field("GrindSound", GrindSound);
  v.Field("FinishSound", FinishSound);
  v.Field("ObstacleSound", ObstacleSound);
  v.Field("ImpactSound", ImpactSound);
  v.Field("BreakSound", BreakSound);
  v.Field("TapSound", TapSound);
  v.Field("Music", Music);
  v.Field("MusicVolume", MusicVolume);
}

void SoundCues::OnCreate() {
  // Each binding here needs its matching UnBind in OnDestroyed, so a new event has to be added in
  // both places.
  MessageBus& bus = MessageBusStatic::Bus();
  bus.Bind<GameEvents::GatePassed>(this, &SoundCues::OnGatePassed);
  bus.Bind<GameEvents::Absorbed>(this, &SoundCues::OnAbsorbed);
  bus.Bind<GameEvents::Grinding>(this, &SoundCues::OnGrinding);
  bus.Bind<GameEvents::Crashed>(this, &SoundCues::OnCrashed);
  bus.Bind<GameEvents::Failed>(this, &SoundCues::OnFailure);
  bus.Bind<GameEvents::Completed>(this, &SoundCues::OnComplete);
  bus.Bind<GameEvents::ObstacleHit>(this, &SoundCues::OnObstacleHit);
  bus.Bind<GameEvents::Impact>(this, &SoundCues::OnImpact);
  bus.Bind<GameEvents::HealthChanged>(this, &SoundCues::OnHealthChanged);
  // The saved switch is applied before the music is asked for, so a player who turned the sound
  // off doesn't hear it start.
  Sound::SetMuted(!SaveData::SoundSettings::Load().SoundOn);
  // The same music asked for again after a reload plays on without a break.
  if (!Music.empty()) Sound::PlayMusic(Music, MusicVolume);
}

void SoundCues::OnFirstFrame() {
  // Every button of the scene, the hidden screens' ones too, taps when clicked. Objects kept
  // across loads are left alone: they would gain one more tap with every reload.
  const std::string tap = TapSound;
  for (Transform* root : GetWorld().LoadedRoots()) {
    if (root->GetGameObject().Scene() != GetGameObject().Scene()) continue;
    for (Button* button : root->GetGameObject().GetComponentsInChildren<Button>(true)) {
      // The listener holds its own copy of the name and not this component, so it doesn't matter
      // to a button whether SoundCues still exists.
      button->AddListener([tap] { Sound::Play(tap); });
    }
  }
}

void SoundCues::OnDestroyed() {
  MessageBus& bus = MessageBusStatic::Bus();
  bus.UnBind<GameEvents::GatePassed>(this, &SoundCues::OnGatePassed);
  bus.UnBind<GameEvents::Absorbed>(this, &SoundCues::OnAbsorbed);
  bus.UnBind<GameEvents::Grinding>(this, &SoundCues::OnGrinding);
  bus.UnBind<GameEvents::Crashed>(this, &SoundCues::OnCrashed);
  bus.UnBind<GameEvents::Failed>(this, &SoundCues::OnFailure);
  bus.UnBind<GameEvents::Completed>(this, &SoundCues::OnComplete);
  bus.UnBind<GameEvents::ObstacleHit>(this, &SoundCues::OnObstacleHit);
  bus.UnBind<GameEvents::Impact>(this, &SoundCues::OnImpact);
  bus.UnBind<GameEvents::HealthChanged>(this, &SoundCues::OnHealthChanged);
  StopGrind();
}

void SoundCues::OnGatePassed(GameEvents::GatePassed e) { Sound::Play(e.Good ? GoodGateSound : BadGateSound); }

void SoundCues::OnAbsorbed(GameEvents::Absorbed) { Sound::Play(AbsorbSound); }

// Only the change from off to on starts the loop; a repeated On while it already runs does
// nothing.
void SoundCues::OnGrinding(GameEvents::Grinding e) {
  if (!e.On) {
    StopGrind();
  } else if (!_grinding) {
    _grinding = true;
    Sound::StartLoop(GrindSound);
  }
}

// Called when the grind, the run or the component ends, often more than once. The flag lets only
// the first call after a start reach StopLoop.
void SoundCues::StopGrind() {
  if (!_grinding) return;
  _grinding = false;
  Sound::StopLoop(GrindSound);
}

// Shares _crashed with OnFailure: whichever comes first plays the sound and the other stays
// silent. The flag is never cleared, so a component plays one crash in its life.
void SoundCues::OnCrashed(GameEvents::Crashed) {
  StopGrind();
  if (_crashed) return;
  _crashed = true;
  Sound::Play(CrashSound);
}

void SoundCues::OnFailure(GameEvents::Failed) {
  StopGrind();
  if (_crashed) return;
  _crashed = true;
  Sound::Play(CrashSound);
}

void SoundCues::OnComplete(GameEvents::Completed) {
  StopGrind();
  // A voxel level is won twice over (the creature beaten, the launcher's time up): one fanfare.
  if (_finished) return;
  _finished = true;
  Sound::Play(FinishSound);
}

void SoundCues::OnObstacleHit(GameEvents::ObstacleHit) { Sound::Play(ObstacleSound); }

void SoundCues::OnImpact(GameEvents::Impact) { Sound::Play(ImpactSound); }

void SoundCues::OnHealthChanged(GameEvents::HealthChanged e) {
  // Only a loss is heard: 10 to 7 plays the sound, while 7 to 10 or an unchanged value is silent.
  if (e.Health < e.PrevHealth) Sound::Play(BreakSound);
}

}  // namespace tb
