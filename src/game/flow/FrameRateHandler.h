#pragma once
// Sets the app's target frame rate (60 in play, 30 in low quality, 20 in menus) and its
// rendering interval. The quality watch switches it to the low rate on weak devices.

#include "engine/Camera.h"
#include "engine/Component.h"

namespace tb {

class FrameRateHandler : public Component {
 public:
  TB_COMPONENT(FrameRateHandler)

  int GamePlayFrameRate = 60;
  int LowFrameRate = 30;
  int MenuFrameRate = 20;
  Handle<Camera> MainCam;
  bool NoFPSLockEditor = true;

  void VisitFields(FieldVisitor& v) override;
  bool Call(std::string_view method) override;
  /// Play at full speed, every frame drawn.
  void OnCreate() override;

  /// The play rate: LowFrameRate in low quality, else GamePlayFrameRate.
  void ChangeGamePlayFrameRate();
  void ChangeMenuFrameRate();
  /// Draws only every `rate`-th frame; the game still runs every frame.
  void ChangeRenderingRate(int rate);
  void SetLowQuality();
  void SetHiQuality();

 private:
  bool _lowQuality = false;
};

}  // namespace tb
