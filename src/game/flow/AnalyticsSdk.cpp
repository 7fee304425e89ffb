/*
 * Holds the installed analytics SDK and takes it from start to ready. Initialize runs the back
 * end's Start, then queues the SDK with a service of the current World, which calls MarkReady at
 * the end of a later frame. Without a World, MarkReady runs at once, so the ready callback should
 * be set before Initialize.
 */
#include "game/flow/AnalyticsSdk.h"

#include "game/flow/InMemoryAnalytics.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "engine/WorldService.h"

#include <cassert>

namespace tb {

namespace {

// Tells starting SDKs that they are ready, at the end of the frame after the one in which
// they started.
class AnalyticsReadyService final : public WorldService {
 public:
  explicit AnalyticsReadyService(World& world) : _world(world) {}
  // Held weakly, so an SDK replaced while it waits can be freed; its lock then fails and nothing
  // is called.
  void Queue(std::weak_ptr<AnalyticsSdk> sdk) { _pending.push_back({std::move(sdk), _world.GetClock().FrameCount}); }
  void OnEndOfFrame() override {
    const int64_t frame = _world.GetClock().FrameCount;
    std::vector<Pending> due;
    for (auto it = _pending.begin(); it != _pending.end();) {
      // An SDK queued in frame 10 is not due at the end of frame 10, but is at the end of frame
      // 11.
      if (frame > it->QueuedFrame) {
        due.push_back(std::move(*it));
        it = _pending.erase(it);
      } else {
        ++it;
      }
    }
    // Works on a separate list because a ready callback may start another SDK, which would add to
    // _pending during the walk.
    for (const Pending& p : due) {
      if (auto sdk = p.Sdk.lock()) sdk->MarkReady();
    }
  }

 private:
  struct Pending {
    std::weak_ptr<AnalyticsSdk> Sdk;
    int64_t QueuedFrame;
  };
  World& _world;
  std::vector<Pending> _pending;
};

std::shared_ptr<AnalyticsSdk>& Installed() {
  static std::shared_ptr<AnalyticsSdk> sdk;
  return sdk;
}

}  // namespace

// ============================================================================================
// The SDK
// ============================================================================================

void AnalyticsSdk::Initialize() {
  if (_initializing || _ready) return;
  _initializing = true;
  Start();
  std::weak_ptr<AnalyticsSdk> self = weak_from_this();
  assert(!self.expired() && "an analytics SDK is owned by a shared_ptr (Analytics::Use)");
  if (World::HasCurrent() && !self.expired()) {
    World::Current().Service<AnalyticsReadyService>().Queue(std::move(self));
  } else {
    MarkReady();  // no frames to wait for
  }
}

void AnalyticsSdk::MarkReady() {
  if (_ready) return;
  _initializing = false;
  _ready = true;
  // Copy: the callback may set another one.
  if (std::function<void()> callback = _onReady) callback();
}

AnalyticsSdk& Analytics::Api() {
  auto& sdk = Installed();
  if (!sdk) sdk = std::make_shared<InMemoryAnalytics>();
  return *sdk;
}

void Analytics::Use(std::shared_ptr<AnalyticsSdk> sdk) { Installed() = std::move(sdk); }

}  // namespace tb
