#pragma once
// Small helpers for the physics tests: a World stepped in fixed steps, objects with physics
// components, a component that records every trigger and contact callback, and meshes.

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/MeshData.h"
#include "engine/World.h"
#include "physics/BoxCollider.h"
#include "physics/CapsuleCollider.h"
#include "physics/Collision.h"
#include "physics/MeshCollider.h"
#include "physics/Physics.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tb::test {

/// Records every physics callback of its object as "Kind Other" lines, and the collisions.
class EventRecorder : public Component {
 public:
  TB_COMPONENT(EventRecorder)

  struct Entry {
    std::string Kind;   // TriggerEnter, TriggerStay, TriggerExit, ContactEnter, ...
    std::string Other;  // the other collider's object
    Collision Contact;  // contact callbacks only
    Collider* OtherCollider = nullptr;
  };
  std::vector<Entry> Entries;
  /// Called after recording, to let a test act inside the callback.
  std::function<void(const Entry&)> OnEvent;

  int Count(const std::string& kind) const {
    int n = 0;
    for (const Entry& e : Entries) n += e.Kind == kind ? 1 : 0;
    return n;
  }
  /// The kinds in order, with consecutive stays folded into one "Stay*".
  std::vector<std::string> Sequence() const {
    std::vector<std::string> out;
    for (const Entry& e : Entries) {
      const bool stay = e.Kind.find("Stay") != std::string::npos;
      const std::string k = stay ? e.Kind + "*" : e.Kind;
      if (stay && !out.empty() && out.back() == k) continue;
      out.push_back(k);
    }
    return out;
  }

  void OnTriggerEnter(Collider& other) override { Add("TriggerEnter", other, nullptr); }
  void OnTriggerStay(Collider& other) override { Add("TriggerStay", other, nullptr); }
  void OnTriggerExit(Collider& other) override { Add("TriggerExit", other, nullptr); }
  void OnContactEnter(const Collision& c) override { Add("ContactEnter", *c.OtherCollider, &c); }
  void OnContactStay(const Collision& c) override { Add("ContactStay", *c.OtherCollider, &c); }
  void OnContactExit(const Collision& c) override { Add("ContactExit", *c.OtherCollider, &c); }

 private:
  void Add(const char* kind, Collider& other, const Collision* c) {
    Entry e{kind, other.GetGameObject().Name(), c ? *c : Collision{}, &other};
    Entries.push_back(e);
    if (OnEvent) OnEvent(Entries.back());
  }
};

/// A World with helpers to build physics scenes and to step them.
class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() { Log::SetEchoToConsole(false); }
  ~PhysicsTest() override { Log::SetEchoToConsole(true); }

  World& W() { return *_world; }
  PhysicsWorld& Physics() { return _world->Service<PhysicsWorld>(); }

  GameObject& Object(const std::string& name, Vec3 position = Vec3(0.0f), Transform* parent = nullptr) {
    GameObject& o = _world->CreateObject(name, parent);
    o.GetTransform().SetPosition(position);
    return o;
  }
  BoxCollider& Box(GameObject& o, Vec3 size = Vec3(1.0f), Vec3 centre = Vec3(0.0f), bool trigger = false) {
    auto& c = o.AddComponent<BoxCollider>();
    c.SetSize(size);
    c.SetCenter(centre);
    c.SetIsTrigger(trigger);
    return c;
  }
  Rigidbody& Body(GameObject& o, bool kinematic = false, float mass = 1.0f) {
    auto& rb = o.AddComponent<Rigidbody>();
    rb.SetIsKinematic(kinematic);
    rb.SetMass(mass);
    return rb;
  }
  EventRecorder& Recorder(GameObject& o) { return o.AddComponent<EventRecorder>(); }
  /// A static floor whose top is at y = `top`.
  GameObject& Floor(float top = 0.0f, Vec3 size = Vec3(40.0f, 1.0f, 40.0f)) {
    GameObject& f = Object("Floor", Vec3(0.0f, top - size.y * 0.5f, 0.0f));
    Box(f, size);
    return f;
  }

  /// Runs `steps` frames of exactly one fixed step each.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) _world->Frame(_world->GetClock().FixedDeltaTime);
  }

  /// A unit cube mesh centred on the origin, 24 vertices (one set per face) with texture
  /// coordinates; each face maps the whole 0..1 square.
  static std::shared_ptr<MeshData> CubeMesh(const std::string& name = "Cube");
  /// A square in the x-z plane (facing up), `size` wide, texture u along x and v along z.
  static std::shared_ptr<MeshData> QuadMesh(const std::string& name, float size);

 private:
  std::unique_ptr<World> _world = std::make_unique<World>();
};

inline std::shared_ptr<MeshData> PhysicsTest::CubeMesh(const std::string& name) {
  auto mesh = std::make_shared<MeshData>(name);
  // For each face: outward normal n and two in-face axes u, v with u x v = -n (so that the
  // corners run counter-clockwise seen from outside in the left-handed world).
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    const Vec3 helper = std::fabs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    Vec3 u = glm::normalize(glm::cross(helper, n));
    Vec3 v = glm::cross(n, u);
    const auto base = static_cast<uint32_t>(mesh->Positions.size());
    const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      const Vec2 t = uvs[k];
      mesh->Positions.push_back(n * 0.5f + u * (t.x - 0.5f) + v * (t.y - 0.5f));
      mesh->UVs.push_back(t);
    }
    // Order the corners so that (c - a) x (b - a) points out, the meshes' convention.
    const Vec3 a = mesh->Positions[base], b = mesh->Positions[base + 1], c = mesh->Positions[base + 2];
    const bool out = glm::dot(glm::cross(c - a, b - a), n) > 0.0f;
    if (out) {
      mesh->Indices.insert(mesh->Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    } else {
      mesh->Indices.insert(mesh->Indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
  }
  mesh->RecomputeNormals();
  return mesh;
}

inline std::shared_ptr<MeshData> PhysicsTest::QuadMesh(const std::string& name, float size) {
  auto mesh = std::make_shared<MeshData>(name);
  const float h = size * 0.5f;
  mesh->Positions = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
  mesh->UVs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Facing up: (c - a) x (b - a) = +y.
  mesh->Indices = {0, 1, 2, 0, 2, 3};
  mesh->RecomputeNormals();
  return mesh;
}

}  // namespace tb::test
