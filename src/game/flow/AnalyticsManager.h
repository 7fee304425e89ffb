#pragma once
// Passes the progress of every level to the publisher's analytics SDK: started (when the
// level loads), completed (once per attempt), failed and revived. It lives in the boot scene
// and survives every scene load, so exactly one bridge reports for the whole run.

#include "engine/Component.h"
#include "game/core/GameEvents.h"

namespace tb::MyGame {

class AnalyticsManager : public Component {
 public:
  TB_COMPONENT(AnalyticsManager)

  bool DebugEditor = true;

  void VisitFields(FieldVisitor& v) override { v.Field("DebugEditor", DebugEditor); }
  void OnCreate() override;
  void OnDestroyed() override;

  void OnLevelLoaded(GameEvents::LevelLoaded message);
  void OnStart(GameEvents::Start message);
  void OnComplete(GameEvents::Completed message);
  void OnFailure(GameEvents::Failed message);
  void OnRestart(GameEvents::Restart message);

 private:
  bool _completed = false;
};

}  // namespace tb::MyGame
