// The World's searches by type and by tag skip the walk of the scene and keep what they found in
// walk order until something changes; whatever happens to the objects (made, hidden, reordered, re-parented, destroyed, kept
// across loads, in a second scene, in a template) they must give what the walk gives, in the
// same order, for a base type and for a type derived from it, few or many.

#include "engine/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tb {
namespace {

// The base type of the pair: a search for Sought must also give each SoughtKind, while a search
// for SoughtKind must leave a plain Sought out.
class Sought : public Component {
 public:
  TB_COMPONENT(Sought)
};

class SoughtKind : public Sought {
 public:
  TB_COMPONENT(SoughtKind)
};

// No step adds one, so its searches must give an empty list and null every time, however full the
// world is.
class NeverMade : public Component {
 public:
  TB_COMPONENT(NeverMade)
};

/// What the searches must give: the walk of the active objects, component by component.
template <typename T>
std::vector<T*> Walked(const World& world) {
  std::vector<T*> out;
  world.WalkActive([&](GameObject& o) {
    // An object adds one entry for each matching component, in the order GetComponents gives them,
    // so a's child with a SoughtKind and a Sought counts twice.
    for (T* t : o.GetComponents<T>()) out.push_back(t);
    return true;
  });
  return out;
}

template <typename T>
void ExpectSameAsWalk(const World& world, const std::string& what) {
  // The vectors compare pointers in order, so the right objects in the wrong order fail too. The
  // single search must give the front of the same list, or null when the list is empty.
  const std::vector<T*> walked = Walked<T>(world);
  EXPECT_EQ(world.FindObjectsOfType<T>(), walked) << what;
  EXPECT_EQ(world.FindObjectOfType<T>(), walked.empty() ? nullptr : walked.front()) << what;
}

void ExpectSameTagsAsWalk(const World& world, const std::string& tag, const std::string& what) {
  std::vector<GameObject*> walked;
  world.WalkActive([&](GameObject& o) {
    if (o.CompareTag(tag)) walked.push_back(&o);
    return true;
  });
  EXPECT_EQ(world.FindObjectsWithTag(tag), walked) << what << " (" << tag << ")";
  EXPECT_EQ(world.FindWithTag(tag), walked.empty() ? nullptr : walked.front()) << what << " (" << tag << ")";
}

TEST(WorldSearchTest, SearchesByTypeGiveWhatTheWalkGivesThroughEveryChange) {
  World world;
  world.RegisterScene("Extra", [](World& w, const std::string&) {
    w.CreateObject("extra").AddComponent<SoughtKind>();
    return true;
  });
  world.RegisterScene("Main", [](World&, const std::string&) { return true; });
  ASSERT_TRUE(world.LoadSceneNow("Main"));

  // The steps are written before any object exists, so they capture these by reference and read
  // them only when run. They must therefore run in the order listed.
  GameObject* a = nullptr;
  GameObject* b = nullptr;
  GameObject* hidden = nullptr;
  std::vector<GameObject*> crowd;
  struct Step {
    const char* What;
    std::function<void()> Do;
    size_t Found;  ///< how many Sought the walk finds after the step
  };
  // The steps build on one another: each starts from the world the one before left, and Found
  // counts everything visible by then.
  const std::vector<Step> steps = {
      {"nothing made yet", [] {}, 0},
      {"a template holds one: never found",
       [&] { world.CreateTemplateObject("template").AddComponent<Sought>(); },
       0},
      {"b, then a, then a child of a with two",
       [&] {
         b = &world.CreateObject("b");
         b->AddComponent<SoughtKind>();
         b->SetTag("Finish");
         a = &world.CreateObject("a");
         a->AddComponent<Sought>();
         // The total becomes 4: one on b, one on a and two on this child.
         GameObject& child = world.CreateObject("a/child", &a->GetTransform());
         child.AddComponent<SoughtKind>();
         child.AddComponent<Sought>();
         child.SetTag("Finish");
       },
       4},
      {"a copy of a", [&] { world.Instantiate(*a); }, 7},
      {"the copy's child untagged, the copy tagged",
       [&] {
         // The copy of a brought three more, 4 + 3 = 7. Moving the Finish tag from its child to
         // the copy itself changes what the tag search must give, while the count by type stays at
         // 7.
         GameObject& copy = *world.Find("a(Clone)");
         copy.GetTransform().GetChild(0).GetGameObject().SetTag("Untagged");
         copy.SetTag("Finish");
       },
       7},
      {"the copy goes", [&] {
         world.Destroy(*world.Find("a(Clone)"));
         world.Frame(0.02f);
       },
       4},
      {"a moved first among the roots", [&] { a->GetTransform().SetSiblingIndex(0); }, 4},
      {"b moved under a's child", [&] { b->GetTransform().SetParent(&a->GetTransform().GetChild(0)); }, 4},
      {"hidden made inactive", [&] {
         // The component joins an object that is already inactive, so the count stays at 4 until
         // the next step shows it and makes 5. Hiding a then leaves only this one, because b sits
         // below a's child by that time: 5 - 1 - 2 - 1 = 1.
         hidden = &world.CreateObject("hidden");
         hidden->SetActive(false);
         hidden->AddComponent<Sought>();
       },
       4},
      {"shown", [&] { hidden->SetActive(true); }, 5},
      {"a hidden with its children", [&] { a->SetActive(false); }, 1},
      {"a shown", [&] { a->SetActive(true); }, 5},
      {"a crowd of twenty: more than a few",
       [&] {
         // 5 + 20 = 25. Each also carries the Finish tag, so the search by tag gets a long list as
         // well.
         for (int i = 0; i < 20; ++i) {
           crowd.push_back(&world.CreateObject("crowd"));
           crowd.back()->AddComponent<SoughtKind>();
           crowd.back()->SetTag("Finish");
         }
       },
       25},
      {"the last of the crowd moved first", [&] { crowd.back()->GetTransform().SetSiblingIndex(0); }, 25},
      {"one of the crowd moved under a's child",
       [&] { crowd[3]->GetTransform().SetParent(&a->GetTransform().GetChild(0)); },
       25},
      {"one of the crowd hidden", [&] { crowd[7]->SetActive(false); }, 24},
      {"one of the crowd moved into the kept scene, another tagged", [&] {
         // Neither change alters the count of 24, but one object changes its place and another
         // changes its tag. The Respawn search has something to find here for the first time.
         world.KeepAcrossLoads(*crowd[9]);
         crowd[11]->SetTag("Respawn");
       },
       24},
      {"the crowd asked to go: gone at once", [&] {
         // The walk must find no Sought on these before any frame has run, which leaves the 5 from
         // before the crowd.
         for (GameObject* o : crowd) world.Destroy(*o);
       },
       5},
      {"and after the frame", [&] { world.Frame(0.02f); }, 5},
      {"one component removed alone",
       [&] {
         // Only the component goes and the object stays active, so 5 becomes 4.
         world.Destroy(*hidden->GetComponent<Sought>());
         world.Frame(0.02f);
       },
       4},
      {"kept across loads: first, as the World walks it",
       [&] {
         // 4 + 1 = 5, and the additive scene's one makes 6. The single load at the end clears the
         // rest, so this object alone gives the final 1.
         GameObject& kept = world.CreateObject("kept");
         kept.AddComponent<SoughtKind>();
         kept.SetTag("Finish");
         world.KeepAcrossLoads(kept);
       },
       5},
      {"a second scene comes after", [&] { ASSERT_TRUE(world.LoadSceneNow("Extra", LoadSceneMode::Additive)); }, 6},
      {"a single load keeps only what is kept", [&] { ASSERT_TRUE(world.LoadSceneNow("Main")); }, 1},
  };
  // Searching after every step means the answer kept from the step before is there to go stale if
  // a change is missed.
  for (const Step& step : steps) {
    step.Do();
    ExpectSameAsWalk<Sought>(world, step.What);
    ExpectSameAsWalk<SoughtKind>(world, step.What);
    ExpectSameAsWalk<NeverMade>(world, step.What);
    ExpectSameTagsAsWalk(world, "Finish", step.What);
    ExpectSameTagsAsWalk(world, "Respawn", step.What);
    // Pins the walk itself to a number, since a walk and a search that both missed an object would
    // still agree.
    EXPECT_EQ(Walked<Sought>(world).size(), step.Found) << step.What;
  }
}

}  // namespace
}  // namespace tb
