#pragma once
// The game scene's four screens: start, game play (always shown, with "Level N"), failure
// and completion. It switches them with the game events, starts play (the start button, or at
// once with AutoStartGame), sends the buttons' restart and continue requests, and advances
// the saved level number once per scene when the level is completed.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "game/core/GameEvents.h"

namespace tb {

class UIHandler : public Component {
 public:
  TB_COMPONENT(UIHandler)

  bool AutoStartGame = true;
  Handle<GameObject> StartScreen;
  Handle<GameObject> FailureScreen;
  Handle<GameObject> CompleteScreen;
  /// Has a child named "Level" with the text of the level number.
  Handle<GameObject> GamePlayScreen;

  void VisitFields(FieldVisitor& v) override;
  bool Call(std::string_view method) override;
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnDestroyed() override;

  /// The start button: sends Start.
  void OnStartClicked();
  /// The failure screen's button: sends Restart.
  void OnRestartClicked();
  /// The completion screen's button: sends Continue.
  void OnContinueClicked();

  void OnStart(GameEvents::Start message);
  void OnFailure(GameEvents::Failed message);
  void OnComplete(GameEvents::Completed message);

 private:
  void SetLevelText();
  static void Show(const Handle<GameObject>& screen, bool shown);

  bool _completed = false;
};

}  // namespace tb
