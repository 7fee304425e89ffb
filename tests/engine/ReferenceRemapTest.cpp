// A copied tree's references: those into the original tree point at the copies, the rest keep
// their target, whatever the order the pairs were recorded in and however often one is asked.

#include "engine/ReferenceRemap.h"
#include "engine/World.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

class RemapProbe : public Component {
 public:
  TB_COMPONENT(RemapProbe)
  Handle<GameObject> Object;
  Handle<Transform> Place;
  Handle<RemapProbe> Peer;
  void VisitFields(FieldVisitor& v) override {
    v.Field("Object", Object);
    v.Field("Place", Place);
    v.Field("Peer", Peer);
  }
};

TEST(ReferenceRemapTest, PointsReferencesIntoTheTreeAtTheCopiesAndKeepsTheRest) {
  World world;
  GameObject& outside = world.CreateTemplateObject("outside");
  GameObject& a = world.CreateTemplateObject("a");
  GameObject& b = world.CreateTemplateObject("b");
  auto& probeA = a.AddComponent<RemapProbe>();
  auto& probeB = b.AddComponent<RemapProbe>();
  GameObject& copyA = world.CreateTemplateObject("a2");
  GameObject& copyB = world.CreateTemplateObject("b2");
  GameObject& later = world.CreateTemplateObject("b3");

  // Many pairs, so that the lookup has to tell neighbours in its table apart.
  std::vector<GameObject*> filler;
  for (int i = 0; i < 100; ++i) filler.push_back(&world.CreateTemplateObject("x"));

  ReferenceRemap remap;
  remap.AddObject(a, copyA);
  for (size_t i = 0; i + 1 < filler.size(); i += 2) remap.AddObject(*filler[i], *filler[i + 1]);
  auto& copyProbeA = static_cast<RemapProbe&>(copyA.Attach(probeA.Clone()));
  remap.AddComponent(probeA, copyProbeA);
  remap.AddObject(b, copyB);
  EXPECT_EQ(remap.CopyOf(&b), &copyB);
  EXPECT_EQ(remap.CopyOf(&outside), nullptr);
  // Recorded again after a lookup: the later copy counts, as the table is made afresh.
  remap.AddObject(b, later);
  auto& copyProbeB = static_cast<RemapProbe&>(later.Attach(probeB.Clone()));
  remap.AddComponent(probeB, copyProbeB);
  EXPECT_EQ(remap.CopyOf(&b), &later);
  EXPECT_EQ(remap.CopyOf(&b.GetTransform()), &later.GetTransform());

  copyProbeA.Object = Handle<GameObject>(&b);
  copyProbeA.Place = Handle<Transform>(&outside.GetTransform());
  copyProbeA.Peer = Handle<RemapProbe>(&probeB);
  copyProbeB.Object = Handle<GameObject>(&outside);
  copyProbeB.Place = Handle<Transform>(&a.GetTransform());
  copyProbeB.Peer = Handle<RemapProbe>(&probeA);
  remap.Apply();

  EXPECT_EQ(copyProbeA.Object.Get(), &later);
  EXPECT_EQ(copyProbeA.Place.Get(), &outside.GetTransform());
  EXPECT_EQ(copyProbeA.Peer.Get(), &copyProbeB);
  EXPECT_EQ(copyProbeB.Object.Get(), &outside);
  EXPECT_EQ(copyProbeB.Place.Get(), &copyA.GetTransform());
  EXPECT_EQ(copyProbeB.Peer.Get(), &copyProbeA);
  // The handles live and die with their new targets.
  world.Destroy(later);
  world.Frame(0.02f);
  EXPECT_EQ(copyProbeA.Object.Get(), nullptr);
  EXPECT_EQ(copyProbeA.Peer.Get(), nullptr);
}

class ListProbe : public Component {
 public:
  TB_COMPONENT(ListProbe)
  std::vector<Handle<GameObject>> Targets;
  void VisitFields(FieldVisitor& v) override { v.Field("Targets", Targets); }
};

TEST(ReferenceRemapTest, ATypeIsRepointedAlthoughItsFirstCopyHeldNoReference) {
  // Copies skip the types that can hold no reference, learnt from their first copy: an empty
  // list or an empty handle in that first copy must not make the type one of those.
  World world;
  GameObject& a = world.CreateTemplateObject("a");
  GameObject& b = world.CreateTemplateObject("b");
  auto& list = a.AddComponent<ListProbe>();
  auto& probe = a.AddComponent<RemapProbe>();
  GameObject& copyA = world.CreateTemplateObject("a2");
  GameObject& copyB = world.CreateTemplateObject("b2");
  auto& copyList = static_cast<ListProbe&>(copyA.Attach(list.Clone()));
  auto& copyProbe = static_cast<RemapProbe&>(copyA.Attach(probe.Clone()));

  ReferenceRemap remap;
  remap.AddObject(a, copyA);
  remap.AddObject(b, copyB);
  remap.AddComponent(list, copyList);
  remap.AddComponent(probe, copyProbe);
  remap.Apply();  // nothing to re-point yet
  EXPECT_TRUE(copyList.Targets.empty());
  EXPECT_EQ(copyProbe.Object.Get(), nullptr);

  // The same remap used again, cleared: only the pairs recorded since count.
  remap.Clear();
  EXPECT_EQ(remap.CopyOf(&a), nullptr);
  GameObject& copyA3 = world.CreateTemplateObject("a3");
  GameObject& copyB3 = world.CreateTemplateObject("b3");
  auto& list3 = static_cast<ListProbe&>(copyA3.Attach(list.Clone()));
  auto& probe3 = static_cast<RemapProbe&>(copyA3.Attach(probe.Clone()));
  list3.Targets = {Handle<GameObject>(&b), Handle<GameObject>(&a)};
  probe3.Object = Handle<GameObject>(&b);
  remap.AddObject(a, copyA3);
  remap.AddObject(b, copyB3);
  remap.AddComponent(list, list3);
  remap.AddComponent(probe, probe3);
  remap.Apply();
  ASSERT_EQ(list3.Targets.size(), 2u);
  EXPECT_EQ(list3.Targets[0].Get(), &copyB3);
  EXPECT_EQ(list3.Targets[1].Get(), &copyA3);
  EXPECT_EQ(probe3.Object.Get(), &copyB3);
}

}  // namespace
}  // namespace tb
