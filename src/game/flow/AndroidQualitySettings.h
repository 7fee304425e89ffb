#pragma once
// Applies the saved graphics quality level at start and, during the first seconds of play,
// watches the frame rate: when it stays low long enough, the lowest quality level is switched
// on for good (saved as "QUALITYLEVEL" 0) and the frame rate drops to the low rate. A level
// chosen for the run (QualitySettings::RunLevel, the --quality flag) stands over both.

#include "engine/Component.h"
#include "game/flow/FrameRateHandler.h"

namespace tb {

class AndroidQualitySettings : public Component {
 public:
  TB_COMPONENT(AndroidQualitySettings)

  /// The key of the saved quality level (absent: 1).
  static constexpr const char* QualityLevelKey = "QUALITYLEVEL";

  int DefaultQualityLevel = 1;
  float LowQualityFPSThreshold = 20.0f;
  int QualityCheckFrameCount = 30;
  float MaxSecondsToCheck = 10.0f;

  void VisitFields(FieldVisitor& v) override;
  void OnFirstFrame() override;
  void OnUpdate() override;

  /// Starts the watch (a second after the first frame), unless low quality is in force.
  void ActivateCheck();

 private:
  void SwitchToLowQuality();

  int _lowFPSFrames = 0;
  bool _lowQualityActivated = false;
  bool _checkActivated = false;
  float _elapsed = 0.0f;
  Handle<FrameRateHandler> _fr;
};

}  // namespace tb
