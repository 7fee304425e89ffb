/*
 * Button calls and the first touch only send messages on the bus; the screens change when the bus
 * delivers Start, Failed or Completed back to the handlers here. Two flags keep the scene's state:
 * one ends the wait for a touch, the other lets completion count once. The level number is loaded
 * from the saved progression at each use, so no copy here can go stale.
 */
#include "game/flow/UIHandler.h"

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "render/TextLabel.h"
#include "render/ui/Button.h"
#include "render/ui/UIText.h"
#include "render/ui/UiEventSystem.h"

#include <fmt/format.h>

#include <limits>

namespace tb {

void UIHandler::VisitFields(FieldVisitor& v) {
  v.Field("AutoStartGame", AutoStartGame);
  v.Field("StartScreen", StartScreen);
  v.Field("FailureScreen", FailureScreen);
  v.Field("CompleteScreen", CompleteScreen);
  v.Field("GamePlayScreen", GamePlayScreen);
}

// Maps a method name to its handler; an unknown name returns false and does nothing.
bool UIHandler::Call(std::string_view method) {
  if (method == "OnStartClicked") {
    OnStartClicked();
  } else if (method == "OnRestartClicked") {
    OnRestartClicked();
  } else if (method == "OnContinueClicked") {
    OnContinueClicked();
  } else {
    return false;
  }
  return true;
}

void UIHandler::Show(const Handle<GameObject>& screen, bool shown) {
  if (screen) screen->SetActive(shown);
}

void UIHandler::OnCreate() {
  Show(StartScreen, true);
  Show(GamePlayScreen, true);
  Show(FailureScreen, false);
  Show(CompleteScreen, false);
}

// The handlers are bound before the automatic start, so this object's own OnStart is already
// listening when that Start is sent.
void UIHandler::OnFirstFrame() {
  MessageBus& bus = MessageBusStatic::Bus();
  bus.Bind<GameEvents::Start>(this, &UIHandler::OnStart);
  bus.Bind<GameEvents::Failed>(this, &UIHandler::OnFailure);
  bus.Bind<GameEvents::Completed>(this, &UIHandler::OnComplete);
  SetLevelText();
  if (AutoStartGame) OnStartClicked();
}

// The bus was given this pointer, so each Bind in OnFirstFrame needs its UnBind here.
void UIHandler::OnDestroyed() {
  MessageBus& bus = MessageBusStatic::Bus();
  bus.UnBind<GameEvents::Start>(this, &UIHandler::OnStart);
  bus.UnBind<GameEvents::Failed>(this, &UIHandler::OnFailure);
  bus.UnBind<GameEvents::Completed>(this, &UIHandler::OnComplete);
}

// The label may be a UIText or a TextLabel, tried in that order; a screen without a "Level" child
// is left alone.
void UIHandler::SetText(const Handle<GameObject>& screen, const std::string& text) {
  if (!screen) return;
  Transform* label = screen->GetTransform().Find("Level");
  if (!label) return;
  if (auto* screenText = label->GetGameObject().GetComponent<UIText>()) {
    screenText->SetText(text);
  } else if (auto* worldText = label->GetGameObject().GetComponent<TextLabel>()) {
    worldText->SetText(text);
  }
}

void UIHandler::SetLevelText() {
  // The number the player sees counts from 1.
  const std::string text = fmt::format("Level {0}", SaveData::Progression::Load().CurrentLevel + 1);
  SetText(GamePlayScreen, text);
  SetText(StartScreen, text);
}

bool UIHandler::WaitingForFirstTouch() const { return !AutoStartGame && !_started && StartScreen && StartScreen->ActiveInHierarchy(); }

bool UIHandler::PressLandsOnButton() const {
  // A button on the start screen (the sound switch) is pressed, not a start of play.
  auto* ui = GetWorld().FindService<UiEventSystem>();
  // Without an event system no press counts as landing on a button, so touch still starts play.
  return ui && UiEventSystem::ButtonOf(ui->Raycast(Input::MousePosition())) != nullptr;
}

void UIHandler::OnUpdate() {
  // The raycast comes last, so it runs only for a new press while the start screen waits.
  if (WaitingForFirstTouch() && Input::GetMouseButtonDown(0) && !PressLandsOnButton()) OnStartClicked();
}

void UIHandler::OnStartClicked() { MessageBusStatic::Bus().Send(GameEvents::Start{SaveData::Progression::Load().CurrentLevel}); }

void UIHandler::OnRestartClicked() {
  MessageBusStatic::Bus().Send(GameEvents::Restart{SaveData::Progression::Load().CurrentLevel});
}

void UIHandler::OnContinueClicked() { MessageBusStatic::Bus().Send(GameEvents::Continue{}); }

void UIHandler::OnStart(GameEvents::Start) {
  // Set even when StartScreen is unset; from here on touches no longer send Start.
  _started = true;
  Show(StartScreen, false);
}

void UIHandler::OnFailure(GameEvents::Failed) { Show(FailureScreen, true); }

void UIHandler::OnComplete(GameEvents::Completed) {
  if (_completed) return;  // several senders may complete one level
  _completed = true;
  SaveData::Progression progression = SaveData::Progression::Load();
  // A saved 4 becomes 5, which SetLevelText shows as "Level 6"; at the largest int32 the number
  // stays put instead of overflowing.
  if (progression.CurrentLevel < std::numeric_limits<int32_t>::max()) progression.CurrentLevel += 1;
  SaveData::Progression::Save(progression);
  Show(CompleteScreen, true);
  if (VoxelObjectComponent* creature = GetWorld().FindObjectOfType<VoxelObjectComponent>()) creature->SaveVoxelData();
}

}  // namespace tb
