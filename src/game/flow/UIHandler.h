#pragma once
// The game scene's four screens: start, game play (always shown, with "Level N"), failure
// and completion. It switches them with the game events, starts play (at once with
// AutoStartGame; otherwise with the first touch on the start screen that lands on no button,
// or a start button), sends the buttons' restart and continue requests, and advances the
// saved level number once per scene when the level is completed.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "game/core/GameEvents.h"

#include <string>

namespace tb {

class UIHandler : public Component {
 public:
  TB_COMPONENT(UIHandler)

  bool AutoStartGame = true;
  Handle<GameObject> StartScreen;
  Handle<GameObject> FailureScreen;
  Handle<GameObject> CompleteScreen;
  /// Has a child named "Level" with the text of the level number (so may StartScreen).
  Handle<GameObject> GamePlayScreen;

  void VisitFields(FieldVisitor& v) override;
  bool Call(std::string_view method) override;
  void OnCreate() override;
  void OnFirstFrame() override;
  /// The first touch on the start screen starts play. It runs before the level's riders
  /// (they are made later, by the level loader), so the press that starts also steers.
  void OnUpdate() override;
  void OnDestroyed() override;

  /// The start screen is up and waits for the player's first touch.
  bool WaitingForFirstTouch() const;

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
  static void SetText(const Handle<GameObject>& screen, const std::string& text);
  bool PressLandsOnButton() const;

  bool _completed = false;
  bool _started = false;  ///< Start has been heard in this scene
};

}  // namespace tb
