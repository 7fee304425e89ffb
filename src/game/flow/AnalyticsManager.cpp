/*
 * Forwards level events from the message bus to the analytics SDK installed at the moment each
 * event arrives. The handlers for loading, starting and completing share _completed: the first two
 * clear it, and a completion is reported only while it is clear. Failures and restarts pass
 * straight through and leave it alone.
 */
#include "game/flow/AnalyticsManager.h"

#include "engine/World.h"
#include "game/core/MessageBusStatic.h"
#include "game/flow/AnalyticsSdk.h"

namespace tb::MyGame {

void AnalyticsManager::OnCreate() {
  MessageBus& bus = MessageBusStatic::Bus();
  bus.Bind<GameEvents::LevelLoaded>(this, &AnalyticsManager::OnLevelLoaded);
  bus.Bind<GameEvents::Start>(this, &AnalyticsManager::OnStart);
  bus.Bind<GameEvents::Completed>(this, &AnalyticsManager::OnComplete);
  bus.Bind<GameEvents::Failed>(this, &AnalyticsManager::OnFailure);
  bus.Bind<GameEvents::Restart>(this, &AnalyticsManager::OnRestart);
  GetWorld().KeepAcrossLoads(GetGameObject());
}

// Mirrors OnCreate: an event bound there needs its counterpart here, so that no binding outlives
// the component.
void AnalyticsManager::OnDestroyed() {
  MessageBus& bus = MessageBusStatic::Bus();
  bus.UnBind<GameEvents::LevelLoaded>(this, &AnalyticsManager::OnLevelLoaded);
  bus.UnBind<GameEvents::Start>(this, &AnalyticsManager::OnStart);
  bus.UnBind<GameEvents::Completed>(this, &AnalyticsManager::OnComplete);
  bus.UnBind<GameEvents::Failed>(this, &AnalyticsManager::OnFailure);
  bus.UnBind<GameEvents::Restart>(this, &AnalyticsManager::OnRestart);
}

void AnalyticsManager::OnLevelLoaded(GameEvents::LevelLoaded message) {
  _completed = false;
  Analytics::Api().ReportLevelStarted(message.Level);
}

// Lets an attempt begun without a new load report its completion; the started report belongs to
// OnLevelLoaded alone.
void AnalyticsManager::OnStart(GameEvents::Start) { _completed = false; }

void AnalyticsManager::OnComplete(GameEvents::Completed message) {
  if (_completed) return;  // several senders may complete one level
  _completed = true;
  Analytics::Api().ReportLevelCompleted(message.Level);
}

void AnalyticsManager::OnFailure(GameEvents::Failed message) { Analytics::Api().ReportLevelFailed(message.Level); }

void AnalyticsManager::OnRestart(GameEvents::Restart message) { Analytics::Api().ReportLevelRevived(message.Level); }

}  // namespace tb::MyGame
