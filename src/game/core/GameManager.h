#pragma once
// Keeps the state of play. Listens for start, failure and completion and for the player's
// restart and continue requests, plays a haptic cue for each, and reloads the game scene on
// restart or continue (which level it then plays follows from the saved level number).

#include "engine/Component.h"
#include "game/core/GameEvents.h"
#include "game/core/GameStateEnum.h"

namespace tb {

class GameManager : public Component {
 public:
  TB_COMPONENT(GameManager)

  /// The live game manager; empty once it is destroyed.
  static Handle<GameManager> Instance() { return _instance; }

  GameStateEnum GetState() const { return _state; }
  void SetState(GameStateEnum state) { _state = state; }

  /// One vibration with the device's default pattern (for on-screen controls).
  void AndroidVibrate();

  void OnContinue(GameEvents::Continue message);
  void OnRestart(GameEvents::Restart message);
  void OnGameStart(GameEvents::Start message);
  void OnFailure(GameEvents::Failed message);
  void OnComplete(GameEvents::Completed message);

  bool Call(std::string_view method) override;
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnUpdate() override;
  void OnDestroyed() override;

 private:
  void ReloadActiveScene();

  static Handle<GameManager> _instance;
  GameStateEnum _state = GameStateEnum::Menu;
};

}  // namespace tb
