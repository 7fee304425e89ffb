/*
 * Passes frame-rate choices on to the static QualitySettings and keeps one piece of state, whether
 * low quality is on. SetLowQuality and SetHiQuality change that flag and apply their rate at once,
 * and ChangeGamePlayFrameRate reads it later, so coming back from a menu does not undo low
 * quality. Call reaches the four methods without parameters by name and answers false for an
 * unknown name.
 */
#include "game/flow/FrameRateHandler.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "render/QualitySettings.h"

namespace tb {

void FrameRateHandler::VisitFields(FieldVisitor& v) {
  v.Field("GamePlayFrameRate", GamePlayFrameRate);
  v.Field("LowFrameRate", LowFrameRate);
  v.Field("MenuFrameRate", MenuFrameRate);
  v.Field("MainCam", MainCam);
  v.Field("NoFPSLockEditor", NoFPSLockEditor);
}

bool FrameRateHandler::Call(std::string_view method) {
  if (method == "ChangeGamePlayFrameRate") {
    ChangeGamePlayFrameRate();
  } else if (method == "ChangeMenuFrameRate") {
    ChangeMenuFrameRate();
  } else if (method == "SetLowQuality") {
    SetLowQuality();
  } else if (method == "SetHiQuality") {
    SetHiQuality();
  } else {
    return false;
  }
  return true;
}

void FrameRateHandler::OnCreate() {
  QualitySettings::SetTargetFrameRate(GamePlayFrameRate);
  QualitySettings::SetRenderingInterval(1);
}

// With the default rates, SetLowQuality, then the menu, then this gives 30, 20, 30.
void FrameRateHandler::ChangeGamePlayFrameRate() { QualitySettings::SetTargetFrameRate(_lowQuality ? LowFrameRate : GamePlayFrameRate); }

void FrameRateHandler::ChangeMenuFrameRate() { QualitySettings::SetTargetFrameRate(MenuFrameRate); }

void FrameRateHandler::ChangeRenderingRate(int rate) { QualitySettings::SetRenderingInterval(rate); }

void FrameRateHandler::SetLowQuality() {
  Log::Info("Set low quality");
  _lowQuality = true;
  QualitySettings::SetTargetFrameRate(LowFrameRate);
}

void FrameRateHandler::SetHiQuality() {
  Log::Info("Set hi quality");
  _lowQuality = false;
  QualitySettings::SetTargetFrameRate(GamePlayFrameRate);
}

}  // namespace tb
