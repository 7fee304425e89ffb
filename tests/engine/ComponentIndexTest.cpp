// The ComponentIndex against the World's own search: whatever happens to the objects of a
// listed type (made, shown, hidden, destroyed, kept across loads, in a second scene), Find
// gives what World::FindObjectsOfType gives, in the same order.

#include "engine/ComponentIndex.h"
#include "engine/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tb {
namespace {

// Lists and unlists itself from its own lifecycle hooks, so a test that only makes, hides or
// destroys objects exercises the index without calling it.
class Listed : public Component {
 public:
  TB_COMPONENT(Listed)
  void OnCreate() override { GetWorld().Service<ComponentIndex>().Add(*this); }
  void OnDestroyed() override { GetWorld().Service<ComponentIndex>().Remove(*this); }
};

// Names rather than pointers, so that expected lists can be written before the objects exist and a
// mismatch prints readably.
std::vector<std::string> Names(const std::vector<Listed*>& list) {
  std::vector<std::string> out;
  for (const Listed* c : list) out.push_back(c->GetGameObject().Name());
  return out;
}

// The steps build on one another in a single World: each starts from the objects the one before it
// left, so moving or dropping a step changes the expected lists after it.
TEST(ComponentIndexTest, FindsWhatTheSceneSearchFindsThroughEveryChange) {
  World world;
  // Extra brings one listed object and Main none, so after the last load of Main only the kept
  // object can remain.
  world.RegisterScene("Extra", [](World& w, const std::string&) {
    w.CreateObject("extra").AddComponent<Listed>();
    return true;
  });
  world.RegisterScene("Main", [](World&, const std::string&) { return true; });
  ASSERT_TRUE(world.LoadSceneNow("Main"));

  // Filled in by the early steps and used by later ones; the lambdas capture them by reference
  // because they are still null when the table is built.
  GameObject* a = nullptr;
  GameObject* b = nullptr;
  GameObject* hidden = nullptr;
  GameObject* kept = nullptr;
  struct Step {
    const char* What;
    std::function<void()> Do;
    std::vector<std::string> Expected;
  };
  const std::vector<Step> steps = {
      {"made in order a, b, then a child of a",
       [&] {
         a = &world.CreateObject("a");
         a->AddComponent<Listed>();
         b = &world.CreateObject("b");
         b->AddComponent<Listed>();
         // Made after b but expected before it: the order follows the hierarchy, not the order of
         // creation.
         world.CreateObject("a/child", &a->GetTransform()).AddComponent<Listed>();
       },
       {"a", "a/child", "b"}},
      {"an inactive object is not listed until it is shown",
       [&] {
         hidden = &world.CreateObject("hidden");
         // Hidden before the component is added, so the component arrives on an object that is
         // already inactive.
         hidden->SetActive(false);
         hidden->AddComponent<Listed>();
       },
       {"a", "a/child", "b"}},
      {"shown", [&] { hidden->SetActive(true); }, {"a", "a/child", "b", "hidden"}},
      {"hiding a hides its child too", [&] { a->SetActive(false); }, {"b", "hidden"}},
      {"shown again", [&] { a->SetActive(true); }, {"a", "a/child", "b", "hidden"}},
      {"b asked to go: gone at once", [&] { world.Destroy(*b); }, {"a", "a/child", "hidden"}},
      {"and after the frame", [&] { world.Frame(0.02f); }, {"a", "a/child", "hidden"}},
      {"a component removed alone",
       [&] {
         // Destroys the component and not its object: "hidden" lives on but must drop out of the
         // list.
         world.Destroy(*hidden->GetComponent<Listed>());
         world.Frame(0.02f);
       },
       {"a", "a/child"}},
      {"kept across loads: first, as the World walks it",
       [&] {
         kept = &world.CreateObject("kept");
         kept->AddComponent<Listed>();
         world.KeepAcrossLoads(*kept);
       },
       {"kept", "a", "a/child"}},
      {"a second scene comes after", [&] { ASSERT_TRUE(world.LoadSceneNow("Extra", LoadSceneMode::Additive)); }, {"kept", "a", "a/child", "extra"}},
      {"a single load keeps only what is kept", [&] { ASSERT_TRUE(world.LoadSceneNow("Main")); }, {"kept"}},
  };
  for (const Step& step : steps) {
    step.Do();
    const ComponentIndex* index = world.FindService<ComponentIndex>();
    ASSERT_NE(index, nullptr);
    const std::vector<Listed*> found = world.FindObjectsOfType<Listed>();
    // Agreement with the search alone would pass if both were wrong alike, so the next check holds
    // the index to the written list as well.
    EXPECT_EQ(Names(index->Find<Listed>()), Names(found)) << step.What;
    EXPECT_EQ(Names(index->Find<Listed>()), step.Expected) << step.What;
    EXPECT_EQ(index->FindFirst<Listed>(), found.empty() ? nullptr : found.front()) << step.What;
  }
}

// Version moves when the list changes and stays put when an Add or Remove has nothing to do.
TEST(ComponentIndexTest, CountsItsChangesAndIgnoresRepeats) {
  World world;
  ComponentIndex& index = world.Service<ComponentIndex>();
  EXPECT_EQ(index.Find<Listed>(), std::vector<Listed*>{});
  EXPECT_EQ(index.FindFirst<Listed>(), nullptr);

  GameObject& o = world.CreateObject("o");
  Listed& c = o.AddComponent<Listed>();
  // Read after AddComponent, whose OnCreate has already listed c, so the Add below is a repeat.
  const uint64_t made = index.Version();
  index.Add(c);  // listed already
  EXPECT_EQ(index.Version(), made);
  EXPECT_EQ(index.Find<Listed>().size(), 1u);

  index.Remove(c);
  EXPECT_GT(index.Version(), made);
  const uint64_t removed = index.Version();
  index.Remove(c);  // not listed
  EXPECT_EQ(index.Version(), removed);
  EXPECT_TRUE(index.Find<Listed>().empty());
}

}  // namespace
}  // namespace tb
