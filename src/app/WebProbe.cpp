/*
 * Keeps a small record of the running game and hands it to the page as JSON on request. Watch
 * makes the probe a service of the World; from then on bus events update the level and the end
 * counts, while the rest is read from the World at the moment of the call. Outside the browser
 * build, Watch does nothing, so the caller needs no condition of its own.
 */
#include "app/WebProbe.h"

#ifdef __EMSCRIPTEN__

#include "engine/FrameTimer.h"
#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "game/core/GameManager.h"
#include "game/core/LevelComponent.h"
#include "game/core/MessageBusStatic.h"
#include "render/Renderer.h"

#include <emscripten.h>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <string>

namespace tb {

namespace {

/// Listens on the game's bus for levels and their ends.
class Probe final : public WorldService {
 public:
  explicit Probe(World& world) : _world(world), _timer(world.Service<FrameTimer>()) {
    MessageBus& bus = MessageBusStatic::Bus();
    bus.Bind<GameEvents::LevelLoaded>(this, &Probe::OnLevelLoaded);
    bus.Bind<GameEvents::Completed>(this, &Probe::OnCompleted);
    bus.Bind<GameEvents::Failed>(this, &Probe::OnFailed);
  }

  void OnLevelLoaded(GameEvents::LevelLoaded e) {
    _level = e.Level;
    // Without a level component the template keeps the name of the level before, while the number
    // above has already changed.
    if (const LevelComponent* level = e.LevelComponent.Get()) _template = level->GetGameObject().Name();
  }
  void OnCompleted(GameEvents::Completed) { ++_completed; }
  void OnFailed(GameEvents::Failed) { ++_failed; }

  std::string Json() const {
    nlohmann::json j;
    j["level"] = _level;
    j["template"] = _template;
    j["completed"] = _completed;
    j["failed"] = _failed;
    j["frames"] = _timer.Frames();
    j["sim_us_per_frame"] = _timer.MeanMicros();
    j["time"] = _world.GetClock().TimeSinceStart;
    // The key is left out while there is no manager; "draw" and "player" are likewise absent
    // without a renderer or a tagged player, so a reader must allow for that.
    if (const GameManager* manager = GameManager::Instance().Get()) j["state"] = static_cast<int>(manager->GetState());
    // The start screen waits for the first touch; the page's tests look for it.
    const GameObject* start = _world.Find("StartScreen");
    j["start_screen"] = start != nullptr && start->ActiveInHierarchy();
    const InputState& input = _world.GetInput();
    j["pointer"] = {{"held", input.ButtonHeld()}, {"position", {input.PointerPosition().x, input.PointerPosition().y}}};
    if (const Renderer* renderer = _world.FindService<Renderer>()) {
      const RenderStats& r = renderer->Stats();
      j["draw"] = {{"calls", r.DrawCalls}, {"triangles", r.Triangles}, {"cpu_ms", r.CpuMilliseconds}};
    }
    if (const GameObject* player = _world.FindWithTag("Player")) {
      const glm::vec3 p = player->GetTransform().Position();
      const glm::vec3 e = player->GetTransform().EulerAngles();
      j["player"] = {{"position", {p.x, p.y, p.z}}, {"euler", {e.x, e.y, e.z}}};
    }
    return j.dump();
  }

 private:
  World& _world;
  const FrameTimer& _timer;
  // The level reads -1 until the first one is announced.
  int _level = -1, _completed = 0, _failed = 0;
  std::string _template;
};

// Not owned: it points at the World's service and stays null until Watch, when the page gets "{}".
Probe* g_probe = nullptr;

}  // namespace

void WebProbe::Watch(World& world) { g_probe = &world.Service<Probe>(); }

}  // namespace tb

extern "C" EMSCRIPTEN_KEEPALIVE const char* tubular_probe() {
  // Static so that the characters outlive the return. The next call overwrites them, so the page
  // must copy the text before it asks again.
  static std::string text;
  text = tb::g_probe ? tb::g_probe->Json() : std::string("{}");
  return text.c_str();
}

#else

namespace tb {
void WebProbe::Watch(World&) {}
}  // namespace tb

#endif
