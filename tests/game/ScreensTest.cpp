/*
 * Covers the components behind the game's screens: UIHandler switching between screens, the drag
 * hint's motion, the intro animation, and the helpers that fit elements to tall screens and safe
 * areas. Most tests assemble a small UI tree in a World, drive it with frames, bus events,
 * scripted touches or a resized screen, and read back active flags, texts, scales and anchors. The
 * message bus and the SafeAreaHelper events are shared statics, so a test that listens with local
 * objects removes its listeners before returning.
 */
#include "GameTestSupport.h"

#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/VoxelEnemyData.h"
#include "game/flow/NarrowScreenUIPos.h"
#include "game/flow/SafeAreaHelper.h"
#include "game/flow/DragHint.h"
#include "game/flow/ScreenIntro.h"
#include "game/flow/UIHandler.h"
#include "engine/HeadlessRunner.h"
#include "render/ui/Button.h"
#include "render/ui/Image.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "render/ui/Canvas.h"
#include "render/ui/RectTransform.h"
#include "render/ui/UIText.h"

namespace tb {
namespace {

using namespace GameEvents;

struct UIHandlerTest : test::GameTest {
  World world;
  MessageBus& bus = MessageBusStatic::Bus();
  GameObject* start = nullptr;
  GameObject* failure = nullptr;
  GameObject* complete = nullptr;
  UIText* label = nullptr;

  UIHandler& Make(bool autoStart) {
    GameObject& ui = world.CreateObject("UI");
    // The UI stays inactive until the handles are set; UIHandler then wakes on SetActive(true)
    // with its screens in place.
    ui.SetActive(false);
    auto screen = [&](const char* name) { return &world.CreateObject(name, &ui.GetTransform()); };
    start = screen("Start");
    failure = screen("Failure");
    complete = screen("Complete");
    GameObject* play = screen("Play");
    // No handle passes the label to the handler; it only sits below the play screen, and the tests
    // expect its text to be filled in there.
    label = &world.CreateObject("Level", &play->GetTransform()).AddComponent<UIText>();
    auto& h = ui.AddComponent<UIHandler>();
    h.AutoStartGame = autoStart;
    h.StartScreen = Handle<GameObject>(start);
    h.FailureScreen = Handle<GameObject>(failure);
    h.CompleteScreen = Handle<GameObject>(complete);
    h.GamePlayScreen = Handle<GameObject>(play);
    ui.SetActive(true);
    return h;
  }
};

TEST_F(UIHandlerTest, ScreensFollowTheEventsAndTheStartButtonStartsPlay) {
  SaveData::Progression p;
  p.CurrentLevel = 6;
  // Saved before Make, because the handler takes its level from the stored progress.
  SaveData::Progression::Save(p);
  UIHandler& h = Make(false);
  EXPECT_TRUE(start->ActiveSelf());
  EXPECT_FALSE(failure->ActiveSelf());
  EXPECT_FALSE(complete->ActiveSelf());
  world.Frame(0.01f);
  // The stored index counts from 0 and the label from 1, so index 6 reads Level 7; the events
  // below still carry 6.
  EXPECT_EQ(label->GetText(), "Level 7");
  EXPECT_TRUE(start->ActiveSelf()) << "without the automatic start the start screen waits";

  struct Heard {
    std::vector<int> Starts, Restarts;
    int Continues = 0;
    void OnStart(Start s) { Starts.push_back(s.Level); }
    void OnRestart(Restart r) { Restarts.push_back(r.Level); }
    void OnContinue(Continue) { ++Continues; }
  } heard;
  bus.Bind<Start>(&heard, &Heard::OnStart);
  bus.Bind<Restart>(&heard, &Heard::OnRestart);
  bus.Bind<Continue>(&heard, &Heard::OnContinue);
  EXPECT_TRUE(h.Call("OnStartClicked"));
  EXPECT_TRUE(h.Call("OnRestartClicked"));
  EXPECT_TRUE(h.Call("OnContinueClicked"));
  EXPECT_FALSE(h.Call("NoSuchMethod"));
  bus.UnBind<Start>(&heard, &Heard::OnStart);
  bus.UnBind<Restart>(&heard, &Heard::OnRestart);
  bus.UnBind<Continue>(&heard, &Heard::OnContinue);
  EXPECT_EQ(heard.Starts, std::vector<int>{6});
  EXPECT_EQ(heard.Restarts, std::vector<int>{6});
  EXPECT_EQ(heard.Continues, 1);
  EXPECT_FALSE(start->ActiveSelf());
}

TEST_F(UIHandlerTest, ACompletionAdvancesOnceAndAFailureAfterItStillShows) {
  // A creature of three voxels, one of them knocked off in this level.
  GameObject& creature = world.CreateObject("Creature");
  for (int i = 0; i < 3; ++i) world.CreateObject("Voxel" + std::to_string(i), &creature.GetTransform());
  auto& voxel = creature.AddComponent<VoxelObjectComponent>();
  GameObject& lost = creature.GetTransform().GetChild(1).GetGameObject();
  // Done before the handler exists, so the completion has damage to save.
  voxel.RemoveVoxel(lost, false);
  Make(true);
  world.Frame(0.01f);
  EXPECT_FALSE(start->ActiveSelf()) << "the automatic start hides the start screen at once";
  // Sent twice on purpose: the stored level must go from 0 to 1 and not on to 2, and the second
  // event must not save the creature again.
  bus.Send(Completed{0});
  bus.Send(Completed{0});
  EXPECT_EQ(SaveData::Progression::Load().CurrentLevel, 1);
  EXPECT_EQ(log.Count("VoxelObjectComponent: Creature saved data: 0, 1"), 1) << "the creature's damage is saved once";
  // The damage is filed under 0, the CurrentEnemyId of a fresh record, and holds the id of the one
  // removed voxel.
  const auto saved = SaveData::VoxelEnemyData::Load().VoxelEnemy;
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->at(0), std::vector<int32_t>{VoxelObjectComponent::GetId(lost.GetTransform())});
  EXPECT_TRUE(complete->ActiveSelf());
  bus.Send(Failed{1});
  EXPECT_TRUE(failure->ActiveSelf());
  EXPECT_TRUE(complete->ActiveSelf()) << "neither screen hides the other";
  EXPECT_EQ(SaveData::Progression::Load().CurrentLevel, 1);
  // The label keeps the level being played: the stored index is 1 by now, which would read Level
  // 2.
  EXPECT_EQ(label->GetText(), "Level 1");
}

TEST_F(UIHandlerTest, TheFirstTouchStartsPlayUnlessItLandsOnAButton) {
  world.GetScreen().Resize(1000, 2000);
  UIHandler& h = Make(false);
  // A canvas, and a small switch in the start screen's top right corner.
  GameObject& ui = h.GetGameObject();
  ui.AddComponent<Canvas>().ScaleMode = CanvasScaleMode::ConstantPixelSize;
  start->AddComponent<RectTransform>().Stretch();
  GameObject& corner = world.CreateObject("Switch", &start->GetTransform());
  auto& rect = corner.AddComponent<RectTransform>();
  // Anchored and pivoted at the top right corner with 200 by 200 units, the switch covers x 800 to
  // 1000 and y 1800 to 2000 of the 1000 by 2000 screen. The press at 950, 1950 is inside it, the
  // one at 500, 600 is not.
  rect.SetAnchors({1, 1}, {1, 1});
  rect.Pivot = {1, 1};
  rect.SizeDelta = {200, 200};
  corner.AddComponent<Image>();
  int switched = 0;
  corner.AddComponent<Button>().AddListener([&] { ++switched; });

  struct Heard {
    int Starts = 0;
    void OnStart(Start) { ++Starts; }
  } heard;
  bus.Bind<Start>(&heard, &Heard::OnStart);
  world.Frame(0.5f);
  world.Frame(0.5f);
  EXPECT_EQ(heard.Starts, 0) << "the level waits for the player";
  EXPECT_TRUE(h.WaitingForFirstTouch());

  ScriptedFinger finger(world);
  finger.PressAtPixels({950.0f, 1950.0f});
  world.Frame(0.02f);
  finger.Release();
  world.Frame(0.02f);
  EXPECT_EQ(switched, 1);
  EXPECT_EQ(heard.Starts, 0) << "a press on the switch is no start";
  EXPECT_TRUE(start->ActiveSelf());

  finger.PressAtPixels({500.0f, 600.0f});
  world.Frame(0.02f);
  EXPECT_EQ(heard.Starts, 1) << "the press itself starts, so the same finger steers on";
  EXPECT_FALSE(start->ActiveSelf());
  EXPECT_FALSE(h.WaitingForFirstTouch());
  finger.Release();
  world.Frame(0.02f);
  finger.PressAtPixels({500.0f, 600.0f});
  world.Frame(0.02f);
  EXPECT_EQ(heard.Starts, 1) << "later touches steer; they start nothing";
  bus.UnBind<Start>(&heard, &Heard::OnStart);
}

TEST(DragHintCycle, PressesDragsRightThenLeftAndLifts) {
  struct Case {
    float fraction;  // of the period
    float offset;
    bool pressed;
  };
  const float period = 2.0f;
  // The cycle is centre lifted, centre pressed, full right, full left, centre pressed, lifted. The
  // period is 2 s, so 0.33 stands for 0.66 s, and 1.33 must give the same as 0.33 because the
  // motion repeats.
  for (const Case c : {Case{0.0f, 0.0f, false}, Case{0.12f, 0.0f, true}, Case{0.33f, 1.0f, true}, Case{0.72f, -1.0f, true},
                       Case{0.88f, 0.0f, true}, Case{0.95f, 0.0f, false}, Case{1.33f, 1.0f, true}}) {
    SCOPED_TRACE(c.fraction);
    EXPECT_NEAR(DragHint::OffsetAt(c.fraction * period, period), c.offset, 1e-3f);
    EXPECT_EQ(DragHint::PressedAt(c.fraction * period, period), c.pressed);
  }
  EXPECT_EQ(DragHint::OffsetAt(1.0f, 0.0f), 0.0f) << "no period, no motion";
}

struct ScreenIntroTest : test::GameTest {
  World world;
};

TEST_F(ScreenIntroTest, TheCardGrowsInAfterItsDelayAndTheDimFadesUp) {
  GameObject& screen = world.CreateObject("Screen");
  screen.SetActive(false);
  Transform& card = world.CreateObject("Card", &screen.GetTransform()).GetTransform();
  card.SetLocalScale(Vec3(2.0f));
  Image& dim = world.CreateObject("Dim", &screen.GetTransform()).AddComponent<Image>();
  // The card's scale of 2 and the dim's alpha of 0.5 are the end values: the intro has to remember
  // them before it sets both to zero.
  dim.Color = {0.1f, 0.0f, 0.2f, 0.5f};
  auto& intro = screen.AddComponent<ScreenIntro>();
  intro.Card = &card;
  intro.Dim = &dim;
  intro.Delay = 0.3f;
  intro.Duration = 0.4f;
  world.Frame(0.02f);
  EXPECT_EQ(card.LocalScale().x, 2.0f) << "nothing happens before the screen is shown";

  screen.SetActive(true);
  world.Frame(0.02f);
  EXPECT_EQ(card.LocalScale().x, 0.0f) << "hidden until it starts";
  EXPECT_EQ(dim.Color.a, 0.0f);
  HeadlessRunner(world, 0.02f).Frames(20);  // 0.42 s: well into the growth
  // 0.12 s past the delay is 30 percent of the duration. Linear growth would have reached 0.6, so
  // a scale above 1 requires a curve that starts fast.
  EXPECT_GT(card.LocalScale().x, 1.0f);
  EXPECT_GT(dim.Color.a, 0.0f);
  // 30 more frames bring the time to 1.02 s, well past the end at 0.3 + 0.4 = 0.7 s.
  HeadlessRunner(world, 0.02f).Frames(30);
  EXPECT_NEAR(card.LocalScale().x, 2.0f, 1e-4f) << "it settles at its own size";
  EXPECT_NEAR(dim.Color.a, 0.5f, 1e-4f);
}

struct ScreenFitTest : test::GameTest {
  World world;
  GameObject& CanvasObject(const char* name) {
    GameObject& o = world.CreateObject(name);
    o.AddComponent<Canvas>().ScaleMode = CanvasScaleMode::ConstantPixelSize;
    return o;
  }
};

TEST_F(ScreenFitTest, TallScreensMoveTheElementOnlyAboveTwiceTheWidth) {
  // 2400 is about 2.2 times the width of 1080; 2160 is exactly twice, the limit itself, and must
  // not move the element.
  for (auto [height, moves] : {std::pair{2400, true}, std::pair{2160, false}}) {
    SCOPED_TRACE(height);
    world.GetScreen().Resize(1080, height);
    GameObject& canvas = CanvasObject("Canvas");
    GameObject& element = world.CreateObject("Element", &canvas.GetTransform());
    element.SetActive(false);
    element.AddComponent<RectTransform>();
    element.AddComponent<NarrowScreenUIPos>().YPosFix = -40.0f;
    // Laid out once while the element is inactive, to read its position without the fix.
    canvas.GetComponent<Canvas>()->UpdateLayout();
    const float before = element.GetTransform().Position().y;
    element.SetActive(true);
    canvas.GetComponent<Canvas>()->UpdateLayout();  // the move survives the next layout
    EXPECT_NEAR(element.GetTransform().Position().y - before, moves ? -40.0f : 0.0f, 1e-3f);
    world.Destroy(canvas);
    world.Frame(0.01f);
  }
}

TEST_F(ScreenFitTest, HelpersFitTheSafeAreaAndTheFirstOneWatchesTheScreen) {
  world.GetScreen().Resize(1000, 2000);
  world.GetScreen().SafeArea = {0, 100, 1000, 1800};
  GameObject& a = CanvasObject("A");
  // A's helper is given no container and finds the child named SafeArea. B's child has another
  // name and needs the handle, set before the helper wakes; C has neither and logs the error.
  auto& containerA = world.CreateObject("SafeArea", &a.GetTransform()).AddComponent<RectTransform>();
  a.AddComponent<SafeAreaHelper>();
  GameObject& b = CanvasObject("B");
  auto& containerB = world.CreateObject("Inner", &b.GetTransform()).AddComponent<RectTransform>();
  b.SetActive(false);
  b.AddComponent<SafeAreaHelper>().SafeAreaContainer = Handle<RectTransform>(&containerB);
  b.SetActive(true);
  GameObject& c = CanvasObject("C");
  c.AddComponent<SafeAreaHelper>();
  EXPECT_TRUE(log.Contains("Couldn't find safe area container on C", LogLevel::Error));

  int orientations = 0, resolutions = 0;
  const int o = SafeAreaHelper::onOrientationChange.Add([&] { ++orientations; });
  const int r = SafeAreaHelper::onResolutionChange.Add([&] { ++resolutions; });
  world.Frame(0.01f);  // first frames fit; the statics catch up with this screen
  orientations = resolutions = 0;
  // The area starts 100 up and is 1800 high on a screen of 2000: the anchors are 100 / 2000 = 0.05
  // and 1900 / 2000 = 0.95.
  EXPECT_FLOAT_EQ(containerA.AnchorMin.y, 0.05f);
  EXPECT_FLOAT_EQ(containerB.AnchorMax.y, 0.95f);

  // A new safe area refits both; the helpers poll once between them.
  world.GetScreen().SafeArea = {0, 200, 1000, 1700};
  world.Frame(0.01f);
  EXPECT_FLOAT_EQ(containerA.AnchorMin.y, 0.1f);
  EXPECT_FLOAT_EQ(containerB.AnchorMin.y, 0.1f);

  // Turning the device changes the size too, but only the orientation event is raised.
  world.GetScreen().Orientation = ScreenOrientation::Landscape;
  world.GetScreen().Resize(2000, 1000);
  world.Frame(0.01f);
  EXPECT_EQ(orientations, 1);
  EXPECT_EQ(resolutions, 0);
  EXPECT_TRUE(SafeAreaHelper::isLandscape());

  // Wider but still landscape, so this time the resolution event is the one raised.
  world.GetScreen().Resize(2200, 1000);
  world.Frame(0.01f);
  EXPECT_EQ(orientations, 1);
  EXPECT_EQ(resolutions, 1) << "one event, however many helpers there are";
  // The events are static and the handlers capture local counters, so they must be removed before
  // the counters go out of scope.
  SafeAreaHelper::onOrientationChange.Remove(o);
  SafeAreaHelper::onResolutionChange.Remove(r);
}

}  // namespace
}  // namespace tb
