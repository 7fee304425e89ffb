/*
 * Turns bus events into state changes, haptic cues and scene reloads. OnCreate binds five handlers
 * and OnDestroyed releases the same five, so the two lists must change together. Start sets the
 * state to Playing, while failure and completion set it back to Menu. Restart and continue leave
 * the state alone and go through ReloadActiveScene.
 */
#include "game/core/GameManager.h"

#include "engine/Haptics.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/core/HapticsPlayer.h"
#include "game/core/MessageBusStatic.h"

namespace tb {

Handle<GameManager> GameManager::_instance;

// Goes straight to Haptics, not through HapticsPlayer as the event cues do.
void GameManager::AndroidVibrate() { Haptics::Vibrate(); }

bool GameManager::Call(std::string_view method) {
  if (method == "AndroidVibrate") {
    AndroidVibrate();
    return true;
  }
  // False tells the caller that the name matched nothing here; the match is exact, so
  // "androidvibrate" ends here too.
  return false;
}

void GameManager::OnCreate() {
  // A destroyed manager reads as empty, so the manager of a reloaded scene takes over.
  if (_instance && _instance.Get() != this) {
    GetWorld().Destroy(static_cast<Component&>(*this));  // the component only; its object stays
  } else {
    _instance = Handle<GameManager>(this);
  }
  // A duplicate handles events too until its removal at the end of the frame.
  _state = GameStateEnum::Menu;
  MessageBus& bus = MessageBusStatic::Bus();
  bus.Bind<GameEvents::Continue>(this, &GameManager::OnContinue);
  bus.Bind<GameEvents::Restart>(this, &GameManager::OnRestart);
  bus.Bind<GameEvents::Start>(this, &GameManager::OnGameStart);
  bus.Bind<GameEvents::Failed>(this, &GameManager::OnFailure);
  bus.Bind<GameEvents::Completed>(this, &GameManager::OnComplete);
}

void GameManager::OnFirstFrame() {
  if (HapticsPlayer* haptics = HapticsPlayer::Instance().Get()) haptics->HapticsEnabled = false;
}

void GameManager::OnUpdate() {
  // The back key (Escape on a desktop) leaves the game in any state.
  if (Input::GetKey(Key::Escape)) GetWorld().Quit();
}

// _instance needs no reset: its handle reads empty once the manager is gone, which is what
// OnCreate tests.
void GameManager::OnDestroyed() {
  MessageBus& bus = MessageBusStatic::Bus();
  bus.UnBind<GameEvents::Continue>(this, &GameManager::OnContinue);
  bus.UnBind<GameEvents::Restart>(this, &GameManager::OnRestart);
  bus.UnBind<GameEvents::Start>(this, &GameManager::OnGameStart);
  bus.UnBind<GameEvents::Failed>(this, &GameManager::OnFailure);
  bus.UnBind<GameEvents::Completed>(this, &GameManager::OnComplete);
}

void GameManager::OnGameStart(GameEvents::Start) {
  HapticsPlayer::PlayLightImpact();
  _state = GameStateEnum::Playing;
  Log::Info("GAME STARTED");
}

void GameManager::OnFailure(GameEvents::Failed) {
  HapticsPlayer::PlayFailure();
  // From here GameUtils::IsPlaying returns false, until the next Start or a SetState call.
  _state = GameStateEnum::Menu;
}

void GameManager::OnComplete(GameEvents::Completed) {
  HapticsPlayer::PlaySuccess();
  _state = GameStateEnum::Menu;
}

void GameManager::OnContinue(GameEvents::Continue) {
  HapticsPlayer::PlaySelection();
  ReloadActiveScene();
}

void GameManager::OnRestart(GameEvents::Restart) {
  HapticsPlayer::PlayWarning();
  ReloadActiveScene();
}

// Shared by restart and continue: both load the active scene again by its name. With no active
// scene it logs an error and loads nothing.
void GameManager::ReloadActiveScene() {
  const SceneInfo* active = GetWorld().ActiveScene();
  if (!active) {
    Log::Error("GameManager: no active scene to load again");
    return;
  }
  GetWorld().LoadScene(active->Name, LoadSceneMode::Single);
}

}  // namespace tb
