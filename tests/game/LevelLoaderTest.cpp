/*
 * Tests how the level loader chooses a level template, builds it and announces it. The choice
 * itself is checked with tables of numbers and needs no world. The other loader tests put a level
 * number in the save data, create a loader with a list of templates and run one frame; the outcome
 * is then read from the log, the objects in the world and the messages heard. The message bus is
 * shared and static, so whatever binds to it here has to unbind again. Later tests load templates
 * from JSON text to see unusable ones passed over, and the last one covers the prefab holder.
 */
#include "GameTestSupport.h"

#include "engine/SceneFile.h"
#include "engine/SplineComponent.h"
#include "engine/TemplateLibrary.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/flow/LevelLoader.h"
#include "game/core/PrefabHolder.h"
#include "game/voxel/VoxelObjectComponent.h"

#include <regex>

namespace tb {
namespace {

// Below the count, the level number is the index. From the count on, the index is LoopStart +
// (Level - Count) % (Count - LoopStart): level 18 of 10 from 1 gives 1 + 8 % 9 = 9, and level 19
// gives 1 + 9 % 9 = 1.
TEST(LevelLoaderChoice, TemplatesPlayOnceThenLoopFromTheLoopStart) {
  // The first three numbers on the Index line are the input and the rest is expected. A Mended
  // flag says that an input was out of range and another value was used in its place.
  struct Case {
    int Level, Count, LoopStart, Index;
    bool LoopMended, LevelMended;
  };
  // A loop start that is not an index of the list counts as 0: level 12 of 4 from 9 gives (12 - 4)
  // % 4 = 0 with LoopMended set. It is flagged only when the loop is reached, so level 0 of 1 from
  // 1 is not.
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
  // In the order of arrival. Tests that load twice clear it in between, so that a size of 1 means
  // one announcement from the second load.
  std::vector<GameEvents::LevelLoaded> Heard;
  void OnLevelLoaded(GameEvents::LevelLoaded m) { Heard.push_back(m); }
};

// Owns a world and a listener that is bound for as long as the fixture lives. Templates and
// loaders made by the helpers all go into this one world.
struct LevelLoaderTest : test::GameTest {
  World world;
  Listener listener;
  LevelLoaderTest() { MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(&listener, &Listener::OnLevelLoaded); }
  // The bus outlives the fixture. The destructor's body runs before the members are destroyed, so
  // the listener is still alive while it is being unbound.
  ~LevelLoaderTest() override { MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(&listener, &Listener::OnLevelLoaded); }

  /// A level template with a marker (and the track the level checks ask of it) at `z`;
  /// `withMarker` false leaves the marker out.
  GameObject& Template(const std::string& name, float z, bool withMarker = true) {
    GameObject& root = world.CreateTemplateObject(name);
    // Gives a copy something to be recognised by: Beta is placed at 7, and the level built from it
    // is expected at 7 too.
    root.GetTransform().SetPosition({0.0f, 0.0f, z});
    // Track and marker sit on the root itself, so the marker's reference stays within the
    // template.
    if (withMarker) root.AddComponent<LevelComponent>().Spline = &root.AddComponent<SplineComponent>();
    return root;
  }
  // Each call adds one more loader to the same world. Loaders from earlier in a test have had
  // their first frame by then, so the next frame is the first one only for the new loader.
  LevelLoader& Loader(std::vector<GameObject*> templates, int loopStart = 1) {
    auto& loader = world.CreateObject("LevelLoader").AddComponent<LevelLoader>();
    // The list holds handles, not plain pointers, which is how an entry can also be empty, as
    // later tests need.
    for (GameObject* t : templates) loader.LevelPrefabs.emplace_back(t);
    loader.LevelLoopStartLevel = loopStart;
    return loader;
  }
  // Saves a fresh Progression, so everything in it but the level has its default value. Tests call
  // this before the frame in which the loader does its work.
  void SaveLevel(int level) {
    SaveData::Progression p;
    p.CurrentLevel = level;
    SaveData::Progression::Save(p);
  }
};

TEST_F(LevelLoaderTest, InstantiatesTheSavedLevelsTemplateOnItsFirstFrameAndAnnouncesIt) {
  GameObject& a = Template("Alpha", 5.0f);
  // Beta goes without a marker to show that a level may still be played and announced, with the
  // message's LevelComponent left empty.
  GameObject& b = Template("Beta", 7.0f, false);
  SaveLevel(1);
  Loader({&a, &b});
  EXPECT_TRUE(listener.Heard.empty()) << "nothing before the first frame";
  world.Frame(0.01f);
  // The first number is the saved level and the second the template's index. They agree here and
  // differ below, where level 2 plays index 0.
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
  // Two templates have the indices 0 and 1, so a loop start of 2 is replaced by 0, and (2 - 2) % 2
  // = 0 picks Alpha.
  Loader({&a, &b}, 2);
  world.Frame(0.01f);
  EXPECT_TRUE(log.ContainsFragment("LevelLoopStartLevel 2 is not a template index"));
  EXPECT_TRUE(log.Contains("Load level from prefab 2, level index: 0"));
  ASSERT_EQ(listener.Heard.size(), 1u);
  EXPECT_EQ(listener.Heard[0].LevelComponent.Get(), world.Find("Alpha")->GetComponent<LevelComponent>());
}

// A level that already stands in the scene takes precedence: the loader announces that one and
// leaves its own list alone.
TEST_F(LevelLoaderTest, APlacedLevelIsAdoptedAndNoTemplateIsLoaded) {
  GameObject& placed = world.CreateObject("Designer's level");
  placed.SetTag(R::Tag::Level);
  auto& marker = placed.AddComponent<LevelComponent>();
  // Level 4 is past the end of a list of one. It is announced unchanged, as no template has to be
  // chosen.
  SaveLevel(4);
  Loader({&Template("Alpha", 0.0f)});
  world.Frame(0.01f);
  EXPECT_TRUE(log.Contains("There's level in scene. Don't load using LevelLoader"));
  // The template named Alpha exists all the same. Find does not return templates, so a null result
  // means that no copy was made.
  EXPECT_EQ(world.Find("Alpha"), nullptr);
  ASSERT_EQ(listener.Heard.size(), 1u);
  EXPECT_EQ(listener.Heard[0].Level, 4);
  EXPECT_EQ(listener.Heard[0].LevelComponent.Get(), &marker);
}

// An empty list and a list whose only entry is empty are different failures with different
// messages, and neither of them announces a level.
TEST_F(LevelLoaderTest, NoTemplatesOrAMissingOneLoadNothingAndSayWhy) {
  Loader({});
  world.Frame(0.01f);
  EXPECT_TRUE(log.Contains("No level prefabs in LevelLoader", LogLevel::Error));

  auto& loader = Loader({});
  loader.LevelPrefabs.emplace_back();  // a reference the content could not resolve
  world.Frame(0.01f);
  // An empty entry has no name to show, so the message prints "(missing)" after the index.
  EXPECT_TRUE(log.ContainsFragment("no level template can be played (the first, 0 ((missing)): the list names no template there)"));
  EXPECT_TRUE(listener.Heard.empty());
}

// The next index is the current one plus 1 until the end of the list, and then the loop start:
// after 2 of 3 comes 1 when looping from 1. A loop start outside the list, such as 7, counts as 0,
// and a single template follows itself.
TEST(LevelLoaderChoice, TheTemplateAfterOneFollowsThePlayingOrder) {
  struct Case {
    int Index, Count, LoopStart, Next;
  };
  const Case cases[] = {{0, 3, 1, 1}, {1, 3, 1, 2}, {2, 3, 1, 1}, {2, 3, 0, 0}, {2, 3, 7, 0}, {0, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Index << " of " << c.Count << " looping from " << c.LoopStart);
    EXPECT_EQ(LevelLoader::NextInOrder(c.Index, c.Count, c.LoopStart), c.Next);
  }
}

/// Notes every LevelSkipped it hears.
struct SkipListener {
  std::vector<GameEvents::LevelSkipped> Heard;
  void OnLevelSkipped(GameEvents::LevelSkipped m) { Heard.push_back(m); }
};

TEST_F(LevelLoaderTest, ATemplateWhoseFileDidNotLoadIsPassedOverForTheNextOne) {
  test::RegisterGameContentTypes();
  // The percent sign is replaced by the template's name. The path "." means the object itself, so
  // the marker finds the track on its own root.
  constexpr const char* kLevel = R"({"template": "%", "root": {"components": [{"type": "SplineComponent"}, {"type": "LevelComponent", "Spline": "."}]}})";
  auto level = [&](const std::string& name) { return std::regex_replace(kLevel, std::regex("%"), name); };
  // Level2's file lost its last brace, Level3's root is not an object: neither is built.
  const std::vector<ContentError> errors = world.Service<TemplateLibrary>().LoadSources(
      {{"content/levels/Level1.json", level("Level1")},
       {"content/levels/Level2.json", level("Level2").substr(0, level("Level2").size() - 1)},
       {"content/levels/Level3.json", R"({"template": "Level3", "root": [1]})"},
       {"content/levels/Level4.json", level("Level4")}});
  // Only the two damaged files give errors, and the other two are still built. The list is indexed
  // below, so a wrong count has to end the test here.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].File, "content/levels/Level2.json");
  EXPECT_EQ(errors[1].ToString(), "content/levels/Level3.json: root: expected the template's root object, got [1]");

  SkipListener skips;
  MessageBusStatic::Bus().Bind<GameEvents::LevelSkipped>(&skips, &SkipListener::OnLevelSkipped);
  // Level 1 picks index 1, which is Level2, the first of the two damaged templates.
  SaveLevel(1);
  const SceneFileResult scene = SceneFile::LoadText(world, "content/scenes/game.json", R"({"name": "game", "objects": [
    {"name": "Loader", "components": [{"type": "LevelLoader", "LevelLoopStartLevel": 0, "LevelPrefabs": [
      {"template": "Level1"}, {"template": "Level2"}, {"template": "Level3"}, {"template": "Level4"}]}]}]})");
  ASSERT_TRUE(scene.Loaded);
  ASSERT_EQ(scene.Errors.size(), 2u) << "the two entries left empty";
  // Index 1 is Level2's entry. The scene still loads, and the entry stays in the list as an empty
  // one, so the later indices do not shift.
  EXPECT_EQ(scene.Errors[0].Path, "objects[0].components[0].LevelPrefabs[1].template");
  world.Frame(0.01f);
  // The listener is a local variable and the bus is static, so the binding is ended as soon as the
  // frame has run.
  MessageBusStatic::Bus().UnBind<GameEvents::LevelSkipped>(&skips, &SkipListener::OnLevelSkipped);

  // One line for each template passed over, then the next one that loaded is played.
  for (const char* skipped : {"1 (Level2)", "2 (Level3)"}) {
    // Both lines name Level4, the template that is played in the end, although Level3 is the one
    // that follows Level2 in the list.
    EXPECT_EQ(log.Count(fmt::format("LevelLoader: level template {0} cannot be played: its template did not load; "
                                    "playing level template 3 (Level4) instead",
                                    skipped)),
              1);
  }
  ASSERT_EQ(skips.Heard.size(), 2u);
  // Skips are heard in playing order, and each carries the name the content gave even though its
  // entry is empty.
  EXPECT_EQ(skips.Heard[0].TemplateIndex, 1);
  EXPECT_EQ(skips.Heard[0].Template, "Level2");
  EXPECT_EQ(skips.Heard[1].Template, "Level3");
  ASSERT_EQ(listener.Heard.size(), 1u);
  EXPECT_EQ(listener.Heard[0].Level, 1) << "the saved level is left as it is";
  ASSERT_NE(world.Find("Level4"), nullptr);
  EXPECT_EQ(listener.Heard[0].LevelComponent.Get(), world.Find("Level4")->GetComponent<LevelComponent>());
  // Passing over a template must not move the player on, so the save data still holds level 1
  // afterwards.
  EXPECT_EQ(SaveData::Progression::Load().CurrentLevel, 1);

  // At the end of the list the loop start comes next.
  listener.Heard.clear();
  log.Clear();
  SaveLevel(5);  // template 1 again, looping from 0
  // With the three entries the list is about to have, level 5 gives 0 + (5 - 3) % 3 = 2.
  auto& loader = Loader({world.Service<TemplateLibrary>().Find("Level1")}, 0);
  // The list is changed after the loader is created but before its first frame, which is when the
  // loader uses it. Inserting at the front moves Level1 to index 1.
  loader.LevelPrefabs.insert(loader.LevelPrefabs.begin(), Handle<GameObject>());
  loader.LevelPrefabs.emplace_back();  // [empty, Level1, empty]: level 5 plays index 2, then 0, then 1
  world.Frame(0.01f);
  // These handles were empty from the start, so there is no name to print, unlike the entries read
  // from the scene file above.
  EXPECT_EQ(log.Count("LevelLoader: level template 2 ((missing)) cannot be played: the list names no template there; "
                      "playing level template 1 (Level1) instead"),
            1);
  ASSERT_EQ(listener.Heard.size(), 1u);
}

// Uses the number of children of a template object to see whether it was built: each creature's
// file describes one child, so 1 means built and 0 means not yet.
TEST_F(LevelLoaderTest, TheChecksBuildACreatureOnlyWhenItsFileDoesNotShowItIsOne) {
  test::RegisterGameContentTypes();
  TemplateLibrary& lib = world.Service<TemplateLibrary>();
  lib.BuildOnUseBytes = 400;  // the creatures, not the levels
  // Spaces after the closing brace are valid JSON, so they push a creature's text past the 400
  // bytes set above without changing what it describes.
  const std::string padding(400, ' ');
  auto creature = [&](const std::string& name, const std::string& type) {
    return TemplateLibrary::Source{"content/templates/" + name + ".json",
                                   R"({"template": ")" + name + R"(", "root": {"components": [{"type": ")" + type +
                                       R"("}], "children": [{"name": "Voxel"}]}})" + padding};
  };
  // The creatures are pasted in as ready-made JSON entries, separated by commas, in the order the
  // spawner lists them.
  auto level = [&](const std::string& name, const std::string& creatures) {
    return TemplateLibrary::Source{"content/levels/" + name + ".json",
                                   R"({"template": ")" + name + R"(", "root": {"components": [{"type": "SplineComponent"},
        {"type": "LevelComponent", "Spline": "."}], "children": [{"name": "Arena", "components": [{"type": "VoxelEnemySpawner",
        "VoxelObjects": [)" + creatures + "]}]}]}}"};
  };
  const std::vector<ContentError> errors = lib.LoadSources({
      creature("Ogre", "VoxelObjectComponent"), creature("Yeti", "VoxelObjectComponent"), creature("Rock", "Rigidbody"),
      level("Level1", R"({"template": "Ogre"}, {"template": "Yeti"})"), level("Level2", R"({"template": "Rock"}, {"template": "Ogre"})"),
  });
  ASSERT_TRUE(errors.empty()) << testing::PrintToString(errors.size());
  // Find gives back the template's object even if it is still unbuilt, and asking for it does not
  // build it, as the check on yeti at the end shows.
  GameObject* ogre = lib.Find("Ogre");
  GameObject* yeti = lib.Find("Yeti");
  GameObject* rock = lib.Find("Rock");
  ASSERT_TRUE(ogre && yeti && rock);

  SaveLevel(1);
  // Level 1 picks Level2. When that fails its check the end of the list is reached, and the loop
  // start of 0 leads to Level1.
  Loader({lib.Find("Level1"), lib.Find("Level2")}, 0);
  world.Frame(0.01f);

  // Level2's first creature is no creature: only building it tells, and the level is passed over.
  EXPECT_TRUE(log.ContainsFragment("VoxelEnemySpawner.VoxelObjects[0]: expected a VoxelObjectComponent in Rock"));
  EXPECT_TRUE(log.ContainsFragment("level template 1 (Level2) cannot be played: it fails a level check"));
  EXPECT_EQ(rock->GetTransform().ChildCount(), 1) << "built to be looked into";
  // Level1 plays its saved creature, the first; the second is known to be one from its file.
  ASSERT_EQ(listener.Heard.size(), 1u);
  ASSERT_NE(world.Find("Level1"), nullptr);
  EXPECT_EQ(ogre->GetTransform().ChildCount(), 1) << "built for its copy";
  // One object of this type means that only Ogre's copy is in play; the templates themselves are
  // not counted.
  EXPECT_EQ(world.FindObjectsOfType<VoxelObjectComponent>().size(), 1u);
  // An empty component list shows that Yeti passed the check from its file's text alone.
  EXPECT_TRUE(yeti->Components().empty()) << "not built: the level never fights it";
  EXPECT_EQ(yeti->GetTransform().ChildCount(), 0);
}

/// A level part that hears LevelLoaded, and the loader's own first frame comes before the
/// first frame of a component of the default order created before it.
struct EarlyStarter : Component {
  TB_COMPONENT(EarlyStarter)
  std::vector<std::string>* Order = nullptr;
  void OnFirstFrame() override { Order->push_back("other first frame"); }
};
// Binds when it is created, so it can hear the announcement only if the level's parts already
// exist when the message is sent.
struct LevelPart : Component {
  TB_COMPONENT(LevelPart)
  std::vector<std::string>* Order = nullptr;
  void OnCreate() override { MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &LevelPart::Heard); }
  // Undoes the binding made in OnCreate with the same object and method, or the static bus would
  // keep a pointer to a component that is gone.
  void OnDestroyed() override { MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &LevelPart::Heard); }
  void Heard(GameEvents::LevelLoaded) { Order->push_back("level part heard LevelLoaded"); }
};

TEST_F(LevelLoaderTest, ItsFirstFrameRunsBeforeTheOthersAndTheLevelsPartsHearTheAnnouncement) {
  std::vector<std::string> order;
  // Created before the loader, so by creation order alone its first frame would come first. The
  // expected order shows that the loader goes ahead of it.
  world.CreateObject("Screens").AddComponent<EarlyStarter>().Order = &order;
  GameObject& t = Template("Alpha", 0.0f);
  // The part is a child of the template, so it reaches the world as a piece of the level the
  // loader builds.
  world.CreateTemplateObject("Part", &t.GetTransform()).AddComponent<LevelPart>().Order = &order;
  Loader({&t});
  world.Frame(0.01f);
  // The part appears once, so the message was not heard by both the template's part and its copy.
  EXPECT_EQ(order, (std::vector<std::string>{"level part heard LevelLoaded", "other first frame"}));
}

// The first holder stays the shared instance. The second loses its whole object, not just the
// component, so the search by name has to come back empty.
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
