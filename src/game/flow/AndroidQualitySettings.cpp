#include "game/flow/AndroidQualitySettings.h"

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/OwnerTimers.h"
#include "engine/PrefsStore.h"
#include "engine/World.h"
#include "render/QualitySettings.h"

namespace tb {

void AndroidQualitySettings::VisitFields(FieldVisitor& v) {
  v.Field("DefaultQualityLevel", DefaultQualityLevel);
  v.Field("LowQualityFPSThreshold", LowQualityFPSThreshold);
  v.Field("QualityCheckFrameCount", QualityCheckFrameCount);
  v.Field("MaxSecondsToCheck", MaxSecondsToCheck);
}

void AndroidQualitySettings::OnFirstFrame() {
  _fr = Handle<FrameRateHandler>(GetWorld().FindObjectOfType<FrameRateHandler>());
  // A level chosen for this run stands: it is neither replaced by the saved one nor watched.
  const std::optional<int> chosen = QualitySettings::RunLevel();
  const int level = chosen.value_or(Prefs::Current().GetInt(QualityLevelKey, 1));
  QualitySettings::SetQualityLevel(level);
  if (level == 0) {
    _lowQualityActivated = true;
    if (_fr) _fr->SetLowQuality();
  }
  if (!chosen) Invoke(*this, &AndroidQualitySettings::ActivateCheck, 1.0f);
}

void AndroidQualitySettings::ActivateCheck() {
  if (_lowQualityActivated) return;
  Log::Info("Check android quality");
  _checkActivated = true;
}

void AndroidQualitySettings::OnUpdate() {
  if (!_checkActivated || _lowQualityActivated) return;
  _elapsed += Time::DeltaTime();
  if (_elapsed > MaxSecondsToCheck) _checkActivated = false;  // this frame still counts

  const float smooth = Time::SmoothDeltaTime();
  const float fps = smooth > 0.0f ? 1.0f / smooth : LowQualityFPSThreshold;
  if (fps < LowQualityFPSThreshold) {
    ++_lowFPSFrames;
  } else if (_lowFPSFrames >= 1) {
    // A fast frame takes back more than a slow one adds: short stalls do not add up.
    _lowFPSFrames -= 3;
  }
  if (_lowFPSFrames > QualityCheckFrameCount) SwitchToLowQuality();
}

void AndroidQualitySettings::SwitchToLowQuality() {
  QualitySettings::SetQualityLevel(0);
  PrefsStore& store = Prefs::Current();
  store.SetInt(QualityLevelKey, 0);
  store.Flush();
  _lowQualityActivated = true;
  if (_fr) _fr->SetLowQuality();
}

}  // namespace tb
