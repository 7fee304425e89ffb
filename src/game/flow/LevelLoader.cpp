#include "game/flow/LevelLoader.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"

namespace tb {

void LevelLoader::VisitFields(FieldVisitor& v) {
  v.Field("LevelPrefabs", LevelPrefabs);
  v.Field("LevelLoopStartLevel", LevelLoopStartLevel);
}

LevelLoader::Choice LevelLoader::ChooseTemplate(int level, int count, int loopStart) {
  Choice choice;
  if (level < 0) {
    choice.LevelMended = true;
    return choice;
  }
  if (level < count) {
    choice.Index = level;
    return choice;
  }
  // A loop start outside the list would leave every player past the last template without a
  // level for ever; the whole list loops instead.
  if (loopStart < 0 || loopStart >= count) {
    choice.LoopStartMended = true;
    loopStart = 0;
  }
  choice.Index = loopStart + (level - count) % (count - loopStart);
  return choice;
}

void LevelLoader::LoadLevel() {
  if (GameObject* placed = GetWorld().FindWithTag(R::Tag::Level)) {
    Log::Info("There's level in scene. Don't load using LevelLoader");
    MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{SaveData::Progression::Load().CurrentLevel,
                                                         Handle<LevelComponent>(placed->GetComponent<LevelComponent>())});
    return;
  }
  SceneLoader();
}

void LevelLoader::SceneLoader() {
  const int level = SaveData::Progression::Load().CurrentLevel;
  const int count = static_cast<int>(LevelPrefabs.size());
  if (count == 0) {
    Log::Error("No level prefabs in LevelLoader");
    return;
  }
  const Choice choice = ChooseTemplate(level, count, LevelLoopStartLevel);
  if (choice.LevelMended) Log::Error("LevelLoader: saved level {0} is negative; playing the first level template", level);
  if (choice.LoopStartMended) {
    Log::Error("LevelLoader: LevelLoopStartLevel {0} is not a template index (0 to {1}); looping over every template", LevelLoopStartLevel,
               count - 1);
  }
  Log::Info("Load level from prefab {0}, level index: {1}", level, choice.Index);

  const GameObject* source = LevelPrefabs[static_cast<size_t>(choice.Index)].Get();
  if (!source) {
    Log::Error("LevelLoader: level template {0} is missing; no level is loaded", choice.Index);
    return;
  }
  // The level's components are created inside Instantiate, so they have bound their
  // LevelLoaded handlers before it is sent below.
  GameObject& levelObject = GetWorld().Instantiate(*source, source->GetTransform().LocalPosition(), source->GetTransform().LocalRotation());
  levelObject.SetName(source->Name());
  MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{SaveData::Progression::Load().CurrentLevel,
                                                       Handle<LevelComponent>(levelObject.GetComponent<LevelComponent>())});
}

}  // namespace tb
