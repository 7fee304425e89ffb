/*
 * Checks how a World runs, finds, copies, destroys and loads objects, mostly by the order of the
 * callbacks it makes. Recorder and its relatives write each callback to the list behind g_events,
 * which belongs to the running WorldTest fixture. Take returns that list and empties it, so an
 * expectation covers only what happened since the previous Take. Time moves only through
 * World::Frame, called directly or by a HeadlessRunner. The last test records nothing and instead
 * counts the calls to services that make further services during a frame.
 */
#include "engine/HeadlessRunner.h"
#include "engine/Log.h"
#include "engine/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

// Points at the running fixture's list and is null between tests, when Record drops what it is
// given. Components reach the list through it without knowing the fixture.
std::vector<std::string>* g_events = nullptr;
void Record(const std::string& e) {
  if (g_events) g_events->push_back(e);
}

/// Writes every callback it gets as "<object>.<callback>".
class Recorder : public Component {
 public:
  TB_COMPONENT(Recorder)
  Handle<GameObject> Target;      // a reference that instantiation must remap
  Handle<Recorder> Peer;          // a component reference
  std::vector<Handle<Transform>> Parts;
  int Value = 0;
  std::string Prefix() const { return GetGameObject().Name() + "."; }
  // Names the fields for whoever visits them. The handles listed here are the ones the
  // instantiation test expects to see copied and remapped.
  void VisitFields(FieldVisitor& v) override {
    v.Field("Target", Target);
    v.Field("Peer", Peer);
    v.Field("Parts", Parts);
    v.Field("Value", Value);
  }
  // The target's name is added only if Target is set when creation runs, so the event itself shows
  // whether references were in place by then: "second.create:target=first" rather than
  // "second.create".
  void OnCreate() override { Record(Prefix() + "create" + (Target ? ":target=" + Target->Name() : "")); }
  void OnFirstFrame() override { Record(Prefix() + "first"); }
  void OnPhysicsStep() override { Record(Prefix() + "step"); }
  void OnUpdate() override { Record(Prefix() + "update"); }
  void OnLateUpdate() override { Record(Prefix() + "late"); }
  void OnDestroyed() override { Record(Prefix() + "destroyed"); }
};

/// Makes one object with a Recorder in its first frame update.
class Spawner : public Component {
 public:
  TB_COMPONENT(Spawner)
  bool Done = false;
  // Done is set before the object is made, so any number of frames gives exactly one spawned
  // object.
  void OnUpdate() override {
    if (Done) return;
    Done = true;
    GetWorld().CreateObject("spawned").AddComponent<Recorder>();
  }
};

struct WorldTest : testing::Test {
  std::vector<std::string> events;
  WorldTest() { g_events = &events; }
  // A test's World is a local of the test body and dies before the fixture, so the callbacks of
  // its destruction still reach a living list.
  ~WorldTest() override { g_events = nullptr; }
  std::vector<std::string> Take() {
    auto e = events;
    events.clear();
    return e;
  }
};

using Events = std::vector<std::string>;

TEST_F(WorldTest, OneFrameRunsItsPhasesInOrder) {
  World world;
  // Outside a creation batch, adding a component to an active object runs its creation inside
  // AddComponent, before any frame.
  world.CreateObject("a").AddComponent<Recorder>();
  EXPECT_EQ(Take(), Events{"a.create"});
  // 0.05 s owes two fixed steps of 0.02 s (0.01 s carried over to the next frame).
  world.Frame(0.05f);
  EXPECT_EQ(Take(), (Events{"a.first", "a.step", "a.step", "a.update", "a.late"}));
  world.Frame(0.01f);
  // The 0.01 s carried over plus this 0.01 s owes one step. The 0.001 s of the next frame owes
  // none, yet update and late update still run.
  EXPECT_EQ(Take(), (Events{"a.step", "a.update", "a.late"}));
  world.Frame(0.001f);
  EXPECT_EQ(Take(), (Events{"a.update", "a.late"}));
}

TEST_F(WorldTest, FixedStepsKeepTheirLengthWhateverTheFrameRate) {
  // The frames are both longer and shorter than a step: 1/30 s owes one or two steps, while 1/144
  // s owes one about every third frame.
  for (float frame : {1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 144.0f, 0.02f}) {
    World world;
    world.CreateObject("a").AddComponent<Recorder>();
    HeadlessRunner runner(world, frame);
    runner.Seconds(2.0f);
    const auto steps = std::count(events.begin(), events.end(), "a.step");
    // 2 s / 0.02 s = 100 steps, with one either way allowed for rounding.
    EXPECT_NEAR(static_cast<double>(steps), 100.0, 1.0) << "frame " << frame;
    // This clears before the World of this round is destroyed, so its "a.destroyed" carries into
    // the next round. It does no harm, because only "a.step" is counted.
    events.clear();
  }
}

TEST_F(WorldTest, InactiveObjectsWaitForCreationAndGetNoCallbacks) {
  World world;
  GameObject& parent = world.CreateObject("p");
  parent.SetActive(false);
  // The child is never switched off itself; its parent alone makes it inactive in the hierarchy,
  // and that is enough to hold its creation back.
  GameObject& child = world.CreateObject("c", &parent.GetTransform());
  child.AddComponent<Recorder>();
  world.Frame(0.02f);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(child.ActiveInHierarchy());
  parent.SetActive(true);
  // Switching the parent on runs the waiting creation at once, while the first-frame callback
  // still waits for the next frame.
  EXPECT_EQ(Take(), Events{"c.create"});
  world.Frame(0.02f);
  EXPECT_EQ(Take(), (Events{"c.first", "c.step", "c.update", "c.late"}));
  parent.SetActive(false);
  world.Frame(0.02f);
  EXPECT_TRUE(Take().empty());
}

TEST_F(WorldTest, DestructionWaitsForTheEndOfTheFrameAndEmptiesHandles) {
  World world;
  GameObject& root = world.CreateObject("root");
  root.AddComponent<Recorder>();
  GameObject& child = world.CreateObject("child", &root.GetTransform());
  Recorder& rc = child.AddComponent<Recorder>();
  // One handle each to an object, a component and a transform. Only the root is destroyed below,
  // yet the two into its child must empty along with it.
  Handle<GameObject> hRoot(&root);
  Handle<Recorder> hChild(&rc);
  Handle<Transform> hTransform(&child.GetTransform());
  // Gets the first-frame callbacks out of the way, so the list checked below holds just the frame
  // of the destruction.
  world.Frame(0.0f);
  Take();

  world.Destroy(root);
  world.Destroy(root);  // twice is harmless
  EXPECT_TRUE(hRoot);    // still there until the end of the frame
  EXPECT_TRUE(root.IsDestroying());
  world.Frame(0.02f);
  // Both still ran this frame; then on-destruction, parent first.
  EXPECT_EQ(Take(), (Events{"root.step", "child.step", "root.update", "child.update", "root.late", "child.late",
                            "root.destroyed", "child.destroyed"}));
  EXPECT_FALSE(hRoot);
  EXPECT_FALSE(hChild);
  EXPECT_FALSE(hTransform);
  EXPECT_EQ(hChild.Get(), nullptr);
  EXPECT_EQ(world.FindObjectOfType<Recorder>(), nullptr);
}

TEST_F(WorldTest, DestroyingOneComponentKeepsItsObject) {
  World world;
  GameObject& o = world.CreateObject("o");
  Recorder& first = o.AddComponent<Recorder>();
  Recorder& second = o.AddComponent<Recorder>();
  // Marks the component that must survive, so the last check can tell it from the first.
  second.Value = 2;
  world.Destroy(first);
  EXPECT_EQ(o.GetComponent<Recorder>(), &second);  // a dying component is not found
  world.Frame(0.0f);
  // The transform is not counted among the components, so one is left: the second Recorder.
  EXPECT_EQ(o.Components().size(), 1u);
  EXPECT_EQ(o.GetComponent<Recorder>()->Value, 2);
}

TEST_F(WorldTest, DelayedDestroy) {
  World world;
  Handle<GameObject> h(&world.CreateObject("o"));
  world.Destroy(*h, 0.5f);
  HeadlessRunner runner(world, 0.1f);
  // 0.4 s have passed after four frames and 0.6 s after six. The test skips over the fifth, where
  // rounding decides whether 0.5 s has been reached.
  runner.Frames(4);
  EXPECT_TRUE(h);
  runner.Frames(2);
  EXPECT_FALSE(h);
}

TEST_F(WorldTest, InstantiateCopiesDeeplyAndRemapsInnerReferences) {
  World world;
  GameObject& outside = world.CreateObject("outside");
  // The template is a Rider with a Board below it. References to either must point into the copy
  // afterwards, while those to the outside object must stay as they are.
  GameObject& tmpl = world.CreateTemplateObject("Rider");
  GameObject& board = world.CreateTemplateObject("Board", &tmpl.GetTransform());
  board.GetTransform().SetLocalPosition({0, -1, 0});
  board.SetLayer(3);
  board.SetTag("Player");
  Recorder& r = tmpl.AddComponent<Recorder>();
  Recorder& br = board.AddComponent<Recorder>();
  r.Target = &board;
  r.Peer = &br;
  // One list holds both an inner and an outer reference, so each element has to be decided on its
  // own.
  r.Parts = {&board.GetTransform(), &outside.GetTransform()};
  br.Target = &outside;
  world.Frame(0.02f);
  EXPECT_TRUE(Take().empty()) << "templates never run";

  // The root is placed at y = 5 and the board keeps its local y of -1, which gives the 4 checked
  // below.
  GameObject& copy = world.Instantiate(tmpl, Vec3(0, 5, 0), IdentityQuat());
  // Creation ran during the call, in hierarchy order, with references already remapped.
  EXPECT_EQ(Take(), (Events{"Rider(Clone).create:target=Board", "Board.create:target=outside"}));
  GameObject& copyBoard = copy.GetTransform().GetChild(0).GetGameObject();
  auto* cr = copy.GetComponent<Recorder>();
  ASSERT_NE(cr, nullptr);
  EXPECT_EQ(cr->Target.Get(), &copyBoard);
  // A component reference must lead to the matching component on the copied board, not to the
  // template's.
  EXPECT_EQ(cr->Peer.Get(), copyBoard.GetComponent<Recorder>());
  EXPECT_EQ(cr->Parts[0].Get(), &copyBoard.GetTransform());
  EXPECT_EQ(cr->Parts[1].Get(), &outside.GetTransform());
  EXPECT_EQ(copyBoard.GetComponent<Recorder>()->Target.Get(), &outside);
  EXPECT_EQ(copyBoard.Layer(), 3);
  EXPECT_EQ(copyBoard.Tag(), "Player");
  EXPECT_NEAR(copyBoard.GetTransform().Position().y, 4.0f, 1e-5f);
  // The template itself is untouched.
  EXPECT_EQ(r.Target.Get(), &board);
}

TEST_F(WorldTest, InstantiatingAnInactiveTemplateDefersCreation) {
  World world;
  GameObject& tmpl = world.CreateTemplateObject("T");
  tmpl.AddComponent<Recorder>();
  // The copy takes over the inactive state, so its creation waits until it is switched on.
  tmpl.SetActive(false);
  GameObject& copy = world.Instantiate(tmpl);
  EXPECT_TRUE(Take().empty());
  copy.SetActive(true);
  EXPECT_EQ(Take(), Events{"T(Clone).create"});
}

TEST_F(WorldTest, ActivationInsideACreationBatchWaitsForTheBatch) {
  World world;
  // Until the batch ends, creation is held back even for active objects. Without it, second's
  // creation would run inside AddComponent, before its Target is set.
  world.BeginCreationBatch();
  GameObject& first = world.CreateObject("first");
  first.SetActive(false);
  first.AddComponent<Recorder>();
  GameObject& second = world.CreateObject("second");
  Recorder& r = second.AddComponent<Recorder>();
  first.SetActive(true);  // switched on while the file is still being read
  r.Target = &first;      // a reference set after the activation
  EXPECT_TRUE(Take().empty());
  world.EndCreationBatch();
  // Both creations run at the end of the batch, first before second, although first was switched
  // on last.
  EXPECT_EQ(Take(), (Events{"first.create", "second.create:target=first"}));
}

/// On creation, gives `Other` a Recorder inside a creation batch of its own.
class BatchInBatch : public Component {
 public:
  TB_COMPONENT(BatchInBatch)
  Handle<GameObject> Other;
  // Runs while the outer batch is being closed, so this Begin and End pair sits inside the outer
  // End.
  void OnCreate() override {
    GetWorld().BeginCreationBatch();
    if (Other) Other->AddComponent<Recorder>();
    GetWorld().EndCreationBatch();
  }
};

TEST_F(WorldTest, ABatchClosedDuringCreationLeavesLaterBatchesWhole) {
  World world;
  world.BeginCreationBatch();
  GameObject& first = world.CreateObject("first");
  auto& opener = first.AddComponent<BatchInBatch>();
  GameObject& second = world.CreateObject("second");
  second.AddComponent<Recorder>();
  // Must be set before the batch ends, because the opener's creation reads it there.
  opener.Other = &second;
  world.EndCreationBatch();
  // The inner batch listed the second object too: both its recorders were created there, once.
  EXPECT_EQ(Take(), (Events{"second.create", "second.create"}));

  // Nothing is left marked as listed: a child made in a later batch is created with it.
  world.BeginCreationBatch();
  // The parent was listed by both earlier batches. If it still counted as listed, the child made
  // below it could be passed over.
  world.CreateObject("child", &second.GetTransform()).AddComponent<Recorder>();
  world.CreateObject("root").AddComponent<Recorder>();
  world.EndCreationBatch();
  EXPECT_EQ(Take(), (Events{"child.create", "root.create"}));
}

TEST_F(WorldTest, SearchesByTypeTagAndNameSeeActiveObjectsInHierarchyOrder) {
  World world;
  GameObject& a = world.CreateObject("a");
  GameObject& b = world.CreateObject("b", &a.GetTransform());
  GameObject& c = world.CreateObject("c");
  // The values tell the two apart: b comes first because it sits below a, which precedes c.
  b.AddComponent<Recorder>().Value = 1;
  c.AddComponent<Recorder>().Value = 2;
  b.SetTag("Finish");
  c.SetTag("Finish");
  EXPECT_EQ(world.FindObjectOfType<Recorder>()->Value, 1);
  EXPECT_EQ(world.FindObjectsOfType<Recorder>().size(), 2u);
  EXPECT_EQ(world.FindWithTag("Finish"), &b);
  // Hiding a takes b out of the searches by type, tag and name, though b's own state is untouched,
  // so c becomes the first match.
  a.SetActive(false);
  EXPECT_EQ(world.FindObjectOfType<Recorder>()->Value, 2);
  EXPECT_EQ(world.FindObjectsWithTag("Finish"), std::vector<GameObject*>{&c});
  EXPECT_EQ(world.Find("b"), nullptr);
  EXPECT_EQ(world.Find("c"), &c);
}

TEST_F(WorldTest, UnknownTagsAndLayersAreRefusedWithAnError) {
  World world;
  LogCapture log;
  GameObject& o = world.CreateObject("o");
  o.SetTag("NoSuchTag");
  o.SetLayer(40);
  // A refused value leaves the old one in place, and each refusal logs one line, two in all.
  EXPECT_EQ(o.Tag(), "Untagged");
  EXPECT_EQ(o.Layer(), 0);
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].Level, LogLevel::Error);
}

TEST_F(WorldTest, SingleLoadsReplaceScenesButKeepSurvivors) {
  World world;
  // Counts how often the scene is really built, so that a reload can be told from a scene merely
  // left standing.
  int builds = 0;
  world.RegisterScene("game", [&](World& w, const std::string&) {
    ++builds;
    w.CreateObject("level").AddComponent<Recorder>();
    return true;
  });
  world.RegisterScene("boot", [&](World& w, const std::string&) {
    GameObject& bridge = w.CreateObject("bridge");
    bridge.AddComponent<Recorder>();
    // Not kept, so it must vanish with the boot scene while the bridge stays.
    w.CreateObject("splash");
    return true;
  });
  ASSERT_TRUE(world.LoadSceneNow("boot"));
  GameObject* bridge = world.Find("bridge");
  ASSERT_NE(bridge, nullptr);
  world.KeepAcrossLoads(*bridge);
  HeadlessRunner runner(world, 0.5f);
  runner.Frames(2);
  // Two frames of 0.5 s make 1.0 s since boot was loaded.
  EXPECT_NEAR(Time::TimeSinceLevelLoad(), 1.0f, 1e-5f);
  Take();

  world.LoadScene("game");  // waits for the end of the frame
  EXPECT_TRUE(world.IsSceneLoaded("boot"));
  // A frame of no length still reaches its end, where the load happens, and leaves the time since
  // the load at exactly zero.
  world.Frame(0.0f);
  EXPECT_FALSE(world.IsSceneLoaded("boot"));
  EXPECT_TRUE(world.IsSceneLoaded("game"));
  EXPECT_EQ(world.ActiveScene()->Name, "game");
  EXPECT_EQ(world.Find("splash"), nullptr);
  // The same pointer as before: the object itself lives on, and is not built again.
  EXPECT_EQ(world.Find("bridge"), bridge);
  EXPECT_NEAR(Time::TimeSinceLevelLoad(), 0.0f, 1e-6f);
  auto e = Take();
  EXPECT_EQ(std::count(e.begin(), e.end(), "level.create"), 1);
  EXPECT_EQ(std::count(e.begin(), e.end(), "bridge.destroyed"), 0);

  // Reloading the active scene by its name builds it afresh.
  world.LoadScene(world.ActiveScene()->Name);
  world.Frame(0.0f);
  e = Take();
  EXPECT_EQ(std::count(e.begin(), e.end(), "level.destroyed"), 1);
  // One build from the first load and one from the reload.
  EXPECT_EQ(builds, 2);

  // Additive loads sit beside the active scene.
  ASSERT_TRUE(world.LoadSceneNow("boot", LoadSceneMode::Additive));
  EXPECT_TRUE(world.IsSceneLoaded("boot"));
  EXPECT_EQ(world.ActiveScene()->Name, "game");
  // Counts game and boot only; the place where the bridge is kept is not listed as a scene.
  EXPECT_EQ(world.LoadedScenes().size(), 2u);
}

TEST_F(WorldTest, AnUnknownOrFailingSceneIsReportedAndBuildsNothing) {
  World world;
  LogCapture log;
  EXPECT_FALSE(world.LoadSceneNow("missing"));
  EXPECT_TRUE(log.Contains("Scene missing cannot be loaded: no such scene", LogLevel::Error));
  // This builder fails after it has already made something. Its Recorder must give neither a
  // creation nor a destruction event, so creation has to wait until the builder has succeeded.
  world.RegisterScene("broken", [](World& w, const std::string&) {
    w.CreateObject("half").AddComponent<Recorder>();
    return false;
  });
  EXPECT_FALSE(world.LoadSceneNow("broken"));
  EXPECT_EQ(world.Find("half"), nullptr);
  EXPECT_TRUE(Take().empty()) << "nothing of a failed scene may run";
}

TEST_F(WorldTest, ComponentsMadeDuringAFrameStartNextFrame) {
  World world;
  world.CreateObject("s").AddComponent<Spawner>();
  world.Frame(0.0f);
  // Creation runs at once inside the spawner's update, but the new object gets no late update in
  // this frame. All its frame callbacks start with the next one.
  EXPECT_EQ(Take(), Events{"spawned.create"});
  world.Frame(0.0f);
  EXPECT_EQ(Take(), (Events{"spawned.first", "spawned.update", "spawned.late"}));
}

/// A Recorder that asks to run before the ordinary ones.
class EarlyRecorder : public Recorder {
 public:
  TB_COMPONENT(EarlyRecorder)
  int ExecutionOrder() const override { return -100; }
};

// The lower order goes first within each phase, not through the whole frame: all first-frame
// callbacks run before any update. Recorders of equal order keep their creation order, and
// creation itself is not reordered.
TEST_F(WorldTest, ExecutionOrderDecidesWhoRunsFirstWhateverTheCreationOrder) {
  World world;
  world.CreateObject("screens").AddComponent<Recorder>();
  world.CreateObject("loader").AddComponent<EarlyRecorder>();
  world.CreateObject("level").AddComponent<Recorder>();
  EXPECT_EQ(Take(), (Events{"screens.create", "loader.create", "level.create"}));
  world.Frame(0.0f);
  EXPECT_EQ(Take(), (Events{"loader.first", "screens.first", "level.first", "loader.update", "screens.update",
                            "level.update", "loader.late", "screens.late", "level.late"}));
}

/// Overrides only some callbacks, one of them privately.
class UpdateOnly : public Component {
 public:
  TB_COMPONENT(UpdateOnly)
  void OnFirstFrame() override { Record(GetGameObject().Name() + ".first"); }

 private:
  // Private here, yet still called, since the call goes through the virtual method of the base.
  void OnUpdate() override { Record(GetGameObject().Name() + ".update"); }
};

class LateOnly : public Component {
 public:
  TB_COMPONENT(LateOnly)
  void OnLateUpdate() override { Record(GetGameObject().Name() + ".late"); }
  // Does nothing, but overriding it is enough to make the type one that takes trigger callbacks.
  void OnTriggerStay(Collider&) override {}
};

// Overrides creation alone, which has no bit among the callbacks, so its expected mask is 0.
class Silent : public Component {
 public:
  TB_COMPONENT(Silent)
  void OnCreate() override { Record(GetGameObject().Name() + ".create"); }
};

/// A subclass without its own TB_COMPONENT: the base's type line cannot speak for it.
class LateOnlyWithSteps : public LateOnly {
 public:
  void OnPhysicsStep() override { Record(GetGameObject().Name() + ".step"); }
};

TEST_F(WorldTest, EachTypeIsKnownByTheCallbacksItOverrides) {
  struct Case {
    std::unique_ptr<Component> Made;
    uint32_t Expected;
  };
  // A plain array, because a vector could not take the unique_ptrs from an initializer list, whose
  // elements can only be copied. LateOnlyWithSteps must report every callback: too wide an answer
  // costs a few empty calls, while LateOnly's own mask would lose its step.
  Case cases[] = {
      {std::make_unique<Silent>(), 0u},
      {std::make_unique<UpdateOnly>(), Callbacks::FirstFrame | Callbacks::Update},
      {std::make_unique<LateOnly>(), Callbacks::LateUpdate | Callbacks::Trigger},
      {std::make_unique<Recorder>(), Callbacks::Frame},
      {std::make_unique<EarlyRecorder>(), Callbacks::Frame},
      {std::make_unique<LateOnlyWithSteps>(), Callbacks::All},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Made->OverriddenCallbacks(), c.Expected) << c.Made->TypeName();
}

TEST_F(WorldTest, OnlyTheCallbacksATypeOverridesAreCalledInTheUsualOrder) {
  World world;
  UpdateOnly& a = world.CreateObject("a").AddComponent<UpdateOnly>();
  world.CreateObject("b").AddComponent<Silent>();
  GameObject& c = world.CreateObject("c");
  c.AddComponent<LateOnly>();
  world.CreateObject("d").AddComponent<LateOnlyWithSteps>();
  world.CreateObject("e").AddComponent<Recorder>();
  world.CreateObject("f").AddComponent<EarlyRecorder>();
  EXPECT_EQ(Take(), (Events{"b.create", "e.create", "f.create"}));
  world.Frame(0.02f);
  // EarlyRecorder f leads every phase with its order of -100; the others follow in creation order.
  // Each name appears only in the phases its type records, so c shows up in late update alone.
  EXPECT_EQ(Take(), (Events{"f.first", "a.first", "e.first", "f.step", "d.step", "e.step", "f.update", "a.update",
                            "e.update", "f.late", "c.late", "d.late", "e.late"}));
  // A disabled component and an inactive object keep their places for when they are back.
  a.SetEnabled(false);
  // Two ways of dropping out: a has only its component disabled, while c is inactive as a whole
  // object.
  c.SetActive(false);
  world.Frame(0.02f);
  EXPECT_EQ(Take(), (Events{"f.step", "d.step", "e.step", "f.update", "e.update", "f.late", "d.late", "e.late"}));
  // Made while a and c are out. They must still return to their old places, so g comes last in
  // late update. The first-frame callback of a does not run again.
  world.CreateObject("g").AddComponent<LateOnly>();
  a.SetEnabled(true);
  c.SetActive(true);
  world.Frame(0.02f);
  EXPECT_EQ(Take(), (Events{"f.step", "d.step", "e.step", "f.update", "a.update", "e.update", "f.late", "c.late", "d.late",
                            "e.late", "g.late"}));
}

TEST_F(WorldTest, DestroyingTheWorldTellsEveryComponent) {
  {
    // The inner scope destroys the World before the last Take, which then sees what its
    // destruction recorded.
    World world;
    world.CreateObject("a").AddComponent<Recorder>();
    Take();
  }
  EXPECT_EQ(Take(), Events{"a.destroyed"});
}

TEST_F(WorldTest, TimeScaleSlowsStepsAndFrameTime) {
  World world;
  world.CreateObject("a").AddComponent<Recorder>();
  Time::SetTimeScale(0.5f);
  HeadlessRunner runner(world, 0.02f);
  runner.Frames(10);
  // 10 frames of 0.02 s at half speed make 0.1 s of game time, or five steps of 0.02 s. The
  // unscaled delta keeps the full 0.02 s.
  EXPECT_EQ(std::count(events.begin(), events.end(), "a.step"), 5);
  EXPECT_NEAR(Time::DeltaTime(), 0.01f, 1e-6f);
  EXPECT_NEAR(Time::UnscaledDeltaTime(), 0.02f, 1e-6f);
  EXPECT_NEAR(Time::Now(), 0.1f, 1e-5f);
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// Services that make further services from inside the frame's walk over them, as the first
// tween of a trigger callback makes the tween manager.
template <int N>
struct ChainService : WorldService {
  explicit ChainService(World& world) : _world(world) {}
  // The three overrides answer three separate walks over the services in each frame, and every one
  // of them may lengthen the chain.
  void OnFixedStep(float) override { Spawn(); }
  void OnAfterUpdate(float) override { Spawn(); }
  void OnEndOfFrame() override { Spawn(); }
  void Spawn() {
    // Service makes the next link on the first call and finds it on later ones. The compile-time
    // test ends the chain at 12; without it the template would instantiate itself without end.
    if constexpr (N < 12) _world.Service<ChainService<N + 1>>();
    ++Calls;
  }
  World& _world;
  int Calls = 0;
};

TEST(WorldServicesTest, AServiceMadeDuringTheWalkJoinsFromTheNextWalkOn) {
  World world;
  world.Service<ChainService<0>>();
  // Each frame of 0.02 s owes one fixed step, so it holds three walks. At one new link per walk,
  // the twelfth exists after four frames, well within the twenty.
  for (int i = 0; i < 20; ++i) world.Frame(0.02f);  // each walk adds one more to the chain
  ASSERT_NE(world.FindService<ChainService<12>>(), nullptr);
  EXPECT_GT(world.FindService<ChainService<12>>()->Calls, 0);
  // Exactly one call per walk, 20 * 3 = 60: the first service is neither skipped nor called twice
  // while others join.
  EXPECT_EQ(world.FindService<ChainService<0>>()->Calls, 20 * 3);
}

}  // namespace
}  // namespace tb
