#include "GameTestSupport.h"

#include "engine/SplineComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/flow/LevelLoader.h"
#include "game/core/PrefabHolder.h"

namespace tb {
namespace {

TEST(LevelLoaderChoice, TemplatesPlayOnceThenLoopFromTheLoopStart) {
  struct Case {
    int Level, Count, LoopStart, Index;
    bool LoopMended, LevelMended;
  };
  const std::vector<Case> cases{
      // Ten templates looping from 1.
      {0, 10, 1, 0, false, false},
      {9, 10, 1, 9, false, false},
      {10, 10, 1, 1, false, false},  // the level equal to the count plays the loop start
      {18, 10, 1, 9, false, false},
      {19, 10, 1, 1, false, false},
      {1000, 10, 3, 3 + (1000 - 10) % 7, false, false},
      // One template: only a loop start of 0 is a loop; the default 1 (or any other) loops all.
      {7, 1, 0, 0, false, false},
      {1, 1, 1, 0, true, false},
      {0, 1, 1, 0, false, false},  // the loop start does not matter before the end of the list
      {12, 4, 9, (12 - 4) % 4, true, false},
      {12, 4, -2, (12 - 4) % 4, true, false},
      // A negative saved level plays the first template.
      {-3, 4, 1, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.Level << " of " << c.Count << " looping from " << c.LoopStart);
    const LevelLoader::Choice choice = LevelLoader::ChooseTemplate(c.Level, c.Count, c.LoopStart);
    EXPECT_EQ(choice.Index, c.Index);
    EXPECT_EQ(choice.LoopStartMended, c.LoopMended);
    EXPECT_EQ(choice.LevelMended, c.LevelMended);
  }
}

/// Notes every LevelLoaded it hears.
struct Listener {
  std::vector<GameEvents::LevelLoaded> Heard;
  void OnLevelLoaded(GameEvents::LevelLoaded m) { Heard.push_back(m); }
};

struct LevelLoaderTest : test::GameTest {
  World world;
  Listener listener;
  LevelLoaderTest() { MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(&listener, &Listener::OnLevelLoaded); }
  ~LevelLoaderTest() override { MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(&listener, &Listener::OnLevelLoaded); }

  /// A level template with a marker at `z`; `withMarker` false leaves the marker out.
  GameObject& Template(const std::string& name, float z, bool withMarker = true) {
    GameObject& root = world.CreateTemplateObject(name);
    root.GetTransform().SetPosition({0.0f, 0.0f, z});
    if (withMarker) root.AddComponent<LevelComponent>();
    return root;
  }
  LevelLoader& Loader(std::vector<GameObject*> templates, int loopStart = 1) {
    auto& loader = world.CreateObject("LevelLoader").AddComponent<LevelLoader>();
    for (GameObject* t : templates) loader.LevelPrefabs.emplace_back(t);
    loader.LevelLoopStartLevel = loopStart;
    return loader;
  }
  void SaveLevel(int level) {
    SaveData::Progression p;
    p.CurrentLevel = level;
    SaveData::Progression::Save(p);
  }
};

TEST_F(LevelLoaderTest, InstantiatesTheSavedLevelsTemplateOnItsFirstFrameAndAnnouncesIt) {
  GameObject& a = Template("Alpha", 5.0f);
  GameObject& b = Template("Beta", 7.0f, false);
  SaveLevel(1);
  Loader({&a, &b});
  EXPECT_TRUE(listener.Heard.empty()) << "nothing before the first frame";
  world.Frame(0.01f);
  EXPECT_TRUE(log.Contains("Load level from prefab 1, level index: 1"));
  GameObject* level = world.Find("Beta");
  ASSERT_NE(level, nullptr) << "named as its template";
  EXPECT_FLOAT_EQ(level->GetTransform().Position().z, 7.0f);
  ASSERT_EQ(listener.Heard.size(), 1u);
  EXPECT_EQ(listener.Heard[0].Level, 1);
  EXPECT_FALSE(listener.Heard[0].LevelComponent) << "Beta has no marker";

  // Past the end of the list, with the loop start outside it, the whole list loops.
  listener.Heard.clear();
  log.Clear();
  SaveLevel(2);
  Loader({&a, &b}, 2);
  world.Frame(0.01f);
  EXPECT_TRUE(log.ContainsFragment("LevelLoopStartLevel 2 is not a template index"));
  EXPECT_TRUE(log.Contains("Load level from prefab 2, level index: 0"));
  ASSERT_EQ(listener.Heard.size(), 1u);
  EXPECT_EQ(listener.Heard[0].LevelComponent.Get(), world.Find("Alpha")->GetComponent<LevelComponent>());
}

TEST_F(LevelLoaderTest, APlacedLevelIsAdoptedAndNoTemplateIsLoaded) {
  GameObject& placed = world.CreateObject("Designer's level");
  placed.SetTag(R::Tag::Level);
  auto& marker = placed.AddComponent<LevelComponent>();
  SaveLevel(4);
  Loader({&Template("Alpha", 0.0f)});
  world.Frame(0.01f);
  EXPECT_TRUE(log.Contains("There's level in scene. Don't load using LevelLoader"));
  EXPECT_EQ(world.Find("Alpha"), nullptr);
  ASSERT_EQ(listener.Heard.size(), 1u);
  EXPECT_EQ(listener.Heard[0].Level, 4);
  EXPECT_EQ(listener.Heard[0].LevelComponent.Get(), &marker);
}

TEST_F(LevelLoaderTest, NoTemplatesOrAMissingOneLoadNothingAndSayWhy) {
  Loader({});
  world.Frame(0.01f);
  EXPECT_TRUE(log.Contains("No level prefabs in LevelLoader", LogLevel::Error));

  auto& loader = Loader({});
  loader.LevelPrefabs.emplace_back();  // a reference the content could not resolve
  world.Frame(0.01f);
  EXPECT_TRUE(log.ContainsFragment("level template 0 is missing"));
  EXPECT_TRUE(listener.Heard.empty());
}

/// A level part that hears LevelLoaded, and the loader's own first frame comes before the
/// first frame of a component of the default order created before it.
struct EarlyStarter : Component {
  TB_COMPONENT(EarlyStarter)
  std::vector<std::string>* Order = nullptr;
  void OnFirstFrame() override { Order->push_back("other first frame"); }
};
struct LevelPart : Component {
  TB_COMPONENT(LevelPart)
  std::vector<std::string>* Order = nullptr;
  void OnCreate() override { MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &LevelPart::Heard); }
  void OnDestroyed() override { MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &LevelPart::Heard); }
  void Heard(GameEvents::LevelLoaded) { Order->push_back("level part heard LevelLoaded"); }
};

TEST_F(LevelLoaderTest, ItsFirstFrameRunsBeforeTheOthersAndTheLevelsPartsHearTheAnnouncement) {
  std::vector<std::string> order;
  world.CreateObject("Screens").AddComponent<EarlyStarter>().Order = &order;
  GameObject& t = Template("Alpha", 0.0f);
  world.CreateTemplateObject("Part", &t.GetTransform()).AddComponent<LevelPart>().Order = &order;
  Loader({&t});
  world.Frame(0.01f);
  EXPECT_EQ(order, (std::vector<std::string>{"level part heard LevelLoaded", "other first frame"}));
}

TEST_F(LevelLoaderTest, ASecondPrefabHolderRemovesItsWholeObject) {
  auto& first = world.CreateObject("Holder").AddComponent<PrefabHolder>();
  GameObject& second = world.CreateObject("Holder 2");
  second.AddComponent<PrefabHolder>();
  world.Frame(0.01f);
  EXPECT_EQ(PrefabHolder::Instance().Get(), &first);
  EXPECT_EQ(world.Find("Holder 2"), nullptr);
}

}  // namespace
}  // namespace tb
