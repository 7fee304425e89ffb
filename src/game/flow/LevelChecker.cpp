/*
 * Finds mistakes in templates and scenes by building them in a World and inspecting the built
 * objects beside the JSON they came from. CheckContent starts from the errors of SceneFile's own
 * check, then hands each built template and scene object to CheckTree. There a SourceMap pairs
 * JSON with objects, and Checks walks the components and appends problems to the shared list,
 * asking the map for each problem's path. The map therefore has to be walked before the checks
 * run. ObjectAt uses the same map the other way, from a path to an object.
 */
#include "game/flow/LevelChecker.h"

#include "engine/ComponentRegistry.h"
#include "engine/ContentPaths.h"
#include "engine/GameObject.h"
#include "engine/SceneFile.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"
#include "game/core/LevelComponent.h"
#include "game/core/LevelTheme.h"
#include "game/cube/AICubeController.h"
#include "game/cube/CubeController.h"
#include "game/cube/CubeFailVolume.h"
#include "game/cube/CubeFinish.h"
#include "game/cube/CubeGuard.h"
#include "game/cube/CubeTint.h"
#include "game/flow/LevelLoader.h"
#include "physics/Collider.h"
#include "game/skate/AISkateController.h"
#include "game/core/GateComponent.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/core/Tag.h"
#include "game/skate/ObstacleComponent.h"
#include "game/skate/SkateRailsController.h"
#include "game/skate/SkateTubeController.h"
#include "game/core/PrefabHolder.h"
#include "game/marble/MagnetComponent.h"
#include "game/marble/MarbleComponent.h"
#include "game/marble/MarbleController.h"
#include "game/voxel/CannonController.h"
#include "game/voxel/CannonProjectileComponent.h"
#include "game/voxel/SkateLauncher.h"
#include "game/voxel/VoxelEnemySpawner.h"
#include "physics/SphereCollider.h"
#include "game/voxel/TrajectoryPredictor.h"
#include "game/voxel/VoxelMarker.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/BoxCollider.h"
#include "game/spline_skater/HopPreview.h"
#include "game/spline_skater/PlayerController.h"
#include "game/spline_skater/PlayerController2.h"
#include "game/voxel/TrajectoryPathDrawer.h"
#include "render/LineRenderer.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <typeinfo>
#include <unordered_set>

namespace tb {

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Where in the file an object was written
// ---------------------------------------------------------------------------------------------

/// The JSON that describes a built object: its own description (a plain object, or an
/// instance of a template) or, for a part copied from a template, the override that changes
/// it. Parts that the file does not mention point at their nearest mentioned ancestor.
struct Written {
  const Json* Object = nullptr;  // the object's own description, or the override patch
  std::string Path;
  bool Instance = false;         // Object is an instance or an override: components by type name
  bool Exact = false;            // Path is about this very object (not an ancestor)
};

// Remembers which JSON each built object came from. It keeps raw pointers to both, so the JSON and
// the objects must outlive the map and the JSON must not be changed after Walk. Objects without an
// entry are resolved through their parents in Of.
class SourceMap {
 public:
  // Pairs one JSON node with one object and then recurs into the children. An instance and a plain
  // object list their children differently, so each has its own way of matching them.
  void Walk(const Json& json, const std::string& path, GameObject& object) {
    const bool instance = json.is_object() && json.contains("instance");
    // Recorded before the shape is tested, so a node that is not a JSON object still gives its
    // object a path.
    _written[&object] = {&json, path, instance, true};
    if (!json.is_object()) return;
    const auto& children = object.GetTransform().Children();
    if (instance) {
      // The copy's own children come first, then the ones the instance adds.
      if (auto o = json.find("overrides"); o != json.end() && o->is_object()) {
        // Each key names a part inside the copy. A key that Find does not resolve records nothing.
        // The patch is marked as an instance because it too lists components by type name, which
        // FieldPath depends on.
        for (const auto& [key, patch] : o->items()) {
          if (Transform* part = object.GetTransform().Find(key)) {
            _written[&part->GetGameObject()] = {&patch, ContentJson::Member(ContentJson::Member(path, "overrides"), key), true,
                                                true};
          }
        }
      }
      // The added children stand last. With 5 built children and 2 listed ones, `first` is 3, so
      // the listed entries pair with children 3 and 4. The size test also keeps the unsigned
      // subtraction from wrapping when fewer were built than the file lists.
      if (auto c = json.find("children"); c != json.end() && c->is_array() && c->size() <= children.size()) {
        const size_t first = children.size() - c->size();
        for (size_t i = 0; i < c->size(); ++i) {
          Walk((*c)[i], ContentJson::Element(ContentJson::Member(path, "children"), i), children[first + i]->GetGameObject());
        }
      }
      // The children that come from the template are not walked, since this JSON does not describe
      // them. Unless an override names them, Of answers for them with the instance itself.
      return;
    }
    if (auto c = json.find("children"); c != json.end() && c->is_array()) {
      // Children the loader left out (an unknown template) shift the rest: pair them by name.
      size_t built = 0;
      // For entries A, B and C of which B was not built, A takes child 0, B is skipped because
      // child 1 is named C, and C takes child 1. Names are compared only when the counts differ,
      // and an entry without a name takes the next child as it comes.
      for (size_t i = 0; i < c->size() && built < children.size(); ++i) {
        const Json& child = (*c)[i];
        GameObject& candidate = children[built]->GetGameObject();
        const auto name = child.is_object() ? child.find("name") : child.end();
        if (c->size() != children.size() && name != child.end() && name->is_string() && name->get<std::string>() != candidate.Name()) {
          continue;
        }
        Walk(child, ContentJson::Element(ContentJson::Member(path, "children"), i), candidate);
        ++built;
      }
    }
  }

  /// Where `object` was written (or its nearest written ancestor).
  Written Of(const GameObject& object) const {
    // The climb starts at the object itself, so its own entry wins over an ancestor's. If nobody
    // up to the top was written, the result has a null Object and an empty path.
    for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) {
      if (auto it = _written.find(&t->GetGameObject()); it != _written.end()) {
        Written w = it->second;
        // Entries are stored as exact, which holds only for the object they were stored for, so
        // the flag is set anew for the object asked about.
        w.Exact = (t == &object.GetTransform());
        return w;
      }
    }
    return {};
  }

  /// The path of `field` of `component` on `object`, as precise as the file allows.
  std::string FieldPath(const GameObject& object, const Component& component, std::string_view field) const {
    const Written w = Of(object);
    // When only an ancestor was written, its path is returned without the field, because the field
    // does not occur in that ancestor's JSON.
    if (!w.Object || !w.Exact) return w.Path;
    const std::string type = component.TypeName();
    std::string at;
    if (w.Instance) {
      at = w.Object->contains(type) ? ContentJson::Member(w.Path, type) : w.Path;
    } else {
      // The n-th component of this type on the object is the n-th of that type in the file.
      int nth = 0;
      // Counts the components of the same type that stand before this one. For the second
      // BoxCollider `nth` is 1.
      for (const auto& c : object.Components()) {
        if (c.get() == &component) break;
        if (type == c->TypeName()) ++nth;
      }
      at = w.Path;
      if (auto cs = w.Object->find("components"); cs != w.Object->end() && cs->is_array()) {
        for (size_t i = 0; i < cs->size(); ++i) {
          const Json& c = (*cs)[i];
          // `nth` goes down only on entries of the right type, because the type is compared first.
          // Starting at 1, the first match finds 1 and lowers it to 0, and the second match finds
          // 0 and is taken.
          if (c.is_object() && c.value("type", std::string()) == type && nth-- == 0) {
            at = ContentJson::Element(ContentJson::Member(w.Path, "components"), i);
            break;
          }
        }
      }
      // The component is not in the file's list, so the object's path is as precise as the answer
      // gets.
      if (at == w.Path) return at;
    }
    return WithField(at, field);
  }

 private:
  /// "at.Field", or "at.List[3]" for an entry of a list field.
  static std::string WithField(const std::string& at, std::string_view field) {
    if (field.empty()) return at;
    // A field such as "VoxelObjects[2]" is split at the bracket, so that only the name goes
    // through Member and the index is appended as it is.
    const size_t bracket = field.find('[');
    if (bracket == std::string_view::npos) return ContentJson::Member(at, field);
    return ContentJson::Member(at, field.substr(0, bracket)) + std::string(field.substr(bracket));
  }

 public:
  /// The object written at the longest leading part of `path` (cut at a member or an element).
  const GameObject* At(const std::string& path) const {
    // Goes over every entry and keeps the longest path that leads `path`. A null result means that
    // no written object's path fits.
    const GameObject* best = nullptr;
    size_t bestLength = 0;
    for (const auto& [object, w] : _written) {
      const std::string& p = w.Path;
      // Drops what cannot win: a path shorter than the best so far, one longer than the path asked
      // about, and one that is not its beginning.
      if (p.size() < bestLength || p.size() > path.size() || path.compare(0, p.size(), p) != 0) continue;
      // The match must end where a name ends. Otherwise "root.overrides.Arm" would claim a problem
      // at "root.overrides.Armor.Name", which belongs to another part.
      if (p.size() < path.size() && path[p.size()] != '.' && path[p.size()] != '[') continue;
      if (best && p.size() == bestLength) continue;  // an override and its part: keep the first
      best = object;
      bestLength = p.size();
    }
    return best;
  }

 private:
  std::map<const GameObject*, Written> _written;
};

// ---------------------------------------------------------------------------------------------
// The game's checks
// ---------------------------------------------------------------------------------------------

class Checks {
 public:
  // Keeps references to all three arguments, so they must live as long as the checks do.
  Checks(const std::string& file, const SourceMap& map, std::vector<ContentError>& out) : _file(file), _map(map), _out(out) {}

  // Goes depth first, an object's components before its children, and does not ask whether an
  // object is active, so mistakes in switched-off parts are reported too.
  void Object(GameObject& object) {
    for (const auto& c : object.Components()) Component(object, *c);
    for (const Transform* child : object.GetTransform().Children()) Object(child->GetGameObject());
  }

  /// Checks that need the whole level: a rails section needs a rider who can grind, a cube
  /// level needs a finish (its cubes end nothing by themselves).
  void Level(GameObject& root) {
    // Runs when Component meets a LevelComponent, with that component's object as the root. Riders
    // and triggers are gathered first because a trigger may stand before or after the riders in
    // the tree.
    std::vector<SkateTubeController*> riders;
    std::vector<LimitsTriggerComponent*> triggers;
    Collect(root, riders, triggers);
    if (root.GetComponentInChildren<CubeController>() && !root.GetComponentInChildren<CubeFinish>()) {
      // The dereference relies on the caller, which has just found a LevelComponent on this
      // object. The level component also lends the error its path, since no single cube is at
      // fault.
      const LevelComponent& level = *root.GetComponent<LevelComponent>();
      Add(root, level, "", "expected a CubeFinish in a cube level: nothing else completes it");
    }
    if (root.GetComponentInChildren<MarbleController>()) MarbleLevel(root);
    for (LimitsTriggerComponent* t : triggers) {
      if (!t->RailsEnter) continue;
      // Each pair is reported by itself: two rails triggers and three riders without the rails
      // controller give six errors, all placed at the triggers and naming the rider.
      for (SkateTubeController* r : riders) {
        if (!r->GetGameObject().GetComponent<SkateRailsController>()) {
          Add(t->GetGameObject(), *t, "RailsEnter",
              fmt::format("starts the rails, but rider {0} has no SkateRailsController", r->GetGameObject().Name()));
        }
      }
    }
  }

 private:
  static void Collect(GameObject& o, std::vector<SkateTubeController*>& riders, std::vector<LimitsTriggerComponent*>& triggers) {
    if (auto* r = o.GetComponent<SkateTubeController>()) riders.push_back(r);
    if (auto* t = o.GetComponent<LimitsTriggerComponent>()) triggers.push_back(t);
    for (const Transform* child : o.GetTransform().Children()) Collect(child->GetGameObject(), riders, triggers);
  }

  // The one way most checks report. The field serves twice, for the path in the file and for the
  // text: "Curve" on a CannonController gives "CannonController.Curve: ...". An empty field means
  // the component as a whole, and the text then starts with the type name alone.
  void Add(const GameObject& object, const tb::Component& c, std::string_view field, std::string message) {
    const std::string what = field.empty() ? std::string(c.TypeName()) : fmt::format("{0}.{1}", c.TypeName(), field);
    _out.push_back({_file, _map.FieldPath(object, c, field), fmt::format("{0}: {1}", what, message), false});
  }

  /// A problem at a field inside a record field of `c` ("Fog.End").
  void AddNested(const GameObject& object, const tb::Component& c, const std::string& field, std::string message) {
    // "Fog.End" is split into the head "Fog", which FieldPath can resolve, and the tail ".End". A
    // field without a dot is all head, and no tail is added.
    const size_t dot = field.find('.');
    const std::string head = field.substr(0, dot);
    std::string path = _map.FieldPath(object, c, head);
    // FieldPath may have fallen back to an object's or an ancestor's path. Only a path that ends
    // in the head gets the tail, so that ".End" is not attached to something that has no such
    // member.
    const bool exact = path.size() >= head.size() && path.compare(path.size() - head.size(), head.size(), head) == 0;
    if (dot != std::string::npos && exact) path += field.substr(dot);
    _out.push_back({_file, path, fmt::format("{0}.{1}: {2}", c.TypeName(), field, message), false});
  }

  // Works for a handle of whatever type, as it asks only whether the handle is set. `why` finishes
  // the message, so it is written as a phrase that says what the reference is for.
  template <typename H>
  void Need(const GameObject& o, const tb::Component& c, const char* field, const H& handle, const char* why) {
    if (!handle) Add(o, c, field, fmt::format("expected a reference: {0}", why));
  }

  // Shared by the players and AI riders that ride on a follower. The child is tested only once the
  // follower is known to be there, so a missing follower gives one error and not two.
  void Follower(const GameObject& o, const tb::Component& c, const Handle<Transform>& follower) {
    if (!follower) {
      Add(o, c, "TubeFollower", "expected a reference: the rider rides on his follower");
    } else if (follower->Children().empty()) {
      Add(o, c, "TubeFollower", fmt::format("follower {0} has no child: its first child is the rotator", follower->GetGameObject().Name()));
    }
  }

  /// A marble level ends at its cannon: the finish hands it the balls, and it completes the level.
  void MarbleLevel(GameObject& root) {
    // Like Level, this relies on being called with the object that holds the LevelComponent.
    const LevelComponent& level = *root.GetComponent<LevelComponent>();
    if (!root.GetComponentInChildren<CannonController>()) {
      Add(root, level, "", "expected a CannonController in a marble level: the balls are handed to it and it completes the level");
    }
    if (!HasFinish(root)) Add(root, level, "", "expected a collider tagged Finish in a marble level: the player stops there");
  }

  // The tag and the collider must be on the same object. A tagged object without a collider does
  // not end the search, which goes on through its children.
  static bool HasFinish(const GameObject& o) {
    if (o.CompareTag(R::Tag::Finish) && o.GetComponent<Collider>()) return true;
    for (const Transform* child : o.GetTransform().Children()) {
      if (HasFinish(child->GetGameObject())) return true;
    }
    return false;
  }

  void MarblePlayer(const GameObject& o, const MarbleController& p) {
    Follower(o, p, p.TubeFollower);
    Need(o, p, "PlayerModel", p.PlayerModel, "the visible ball, whose colour is the first ball's");
    Need(o, p, "SplineCamera", p.SplineCamera, "the camera that follows the ball");
    Limits(o, p, "RotationLimits", p.RotationLimits);
    if (!o.GetComponent<Rigidbody>()) Add(o, p, "", "expected a Rigidbody on the same object: marbles are collected by touching its body");
    if (!o.GetComponent<Collider>()) Add(o, p, "", "expected a collider on the same object: it meets the marbles, gates and the finish");
  }

  // A marble is valid in two forms: with a body, and then also with a sphere, or without a body as
  // a direct child of the player. The first branch returns early, so the parent is not asked about
  // for a marble that has a body.
  void Marble(const GameObject& o, const MarbleComponent& m) {
    if (o.GetComponent<Rigidbody>()) {
      if (!o.GetComponent<SphereCollider>()) Add(o, m, "", "expected a SphereCollider on the same object: a marble rolls on its sphere");
      return;
    }
    // Only the player's own marble goes without a body: it rides with the player.
    const Transform* parent = o.GetTransform().Parent();
    if (!parent || !parent->GetGameObject().GetComponent<MarbleController>()) {
      Add(o, m, "", "expected a Rigidbody on the same object: a marble without one never moves (only the player's own marble, "
                    "a child of the MarbleController, goes without)");
    }
  }

  void Cannon(const GameObject& o, const CannonController& c) {
    Need(o, c, "CannonCam", c.CannonCam, "the view switched on when the cannon takes over");
    Need(o, c, "LaunchPoint", c.LaunchPoint, "where the balls start");
    Need(o, c, "CannonRotator", c.CannonRotator, "the barrel that turns along the shot");
    Need(o, c, "TrajectoryPredictor", c.TrajectoryPredictor, "the row of markers that shows the aim");
    // A layer value of 0 selects no layer at all, so the aiming ray would have nothing to meet.
    if (c.VoxelLayer.Value == 0) Add(o, c, "VoxelLayer", "expected the creature's layer: the aiming ray hits nothing else");
    if (c.Curve <= 0.0f) Add(o, c, "Curve", fmt::format("expected a number above 0 (the arc bends down), got {0}", c.Curve));
    // The delay matters only for continuous shooting; a cannon that fires single shots may leave
    // it at 0.
    if (c.ContinuousShooting && c.ShootDelay <= 0.0f) {
      Add(o, c, "ShootDelay", fmt::format("expected a delay above 0 between continuous shots, got {0}", c.ShootDelay));
    }
  }

  // An empty list gets one error for the list, and a bad entry gets one at its own index. A target
  // that is switched off inside the template counts here (the `true` below), whereas Launcher asks
  // for an active one.
  void Spawner(const GameObject& o, const VoxelEnemySpawner& s) {
    if (s.VoxelObjects.empty()) Add(o, s, "VoxelObjects", "expected at least one creature template, got none");
    for (size_t i = 0; i < s.VoxelObjects.size(); ++i) {
      const GameObject* creature = s.VoxelObjects[i].Get();
      if (!creature) {
        Add(o, s, fmt::format("VoxelObjects[{0}]", i), "expected a creature template, got none");
      } else if (!HoldsTarget(s.GetGameObject().GetWorld(), *creature, true)) {
        Add(o, s, fmt::format("VoxelObjects[{0}]", i), fmt::format("expected a VoxelObjectComponent in {0}: the cannon fights it", creature->Name()));
      }
    }
  }

  /// Whether creature template `creature` holds a VoxelObjectComponent (an active one unless
  /// `includeInactive`). A creature's template is built on its first use, and a level fights one
  /// of its list: a template whose file gives its root the component is known to hold it without
  /// building the others, any other one is built here and looked into.
  static bool HoldsTarget(World& world, const GameObject& creature, bool includeInactive) {
    // The outline can only prove that a target is there. A target on a child, or an inactive root
    // when an active one is asked for, does not show in it as a yes, so those cases fall through
    // to the build below.
    if (const TemplateLibrary::RootOutline* outline = world.Service<TemplateLibrary>().WaitingOutline(creature)) {
      const auto& types = outline->ComponentTypes;
      // The build makes every component of a known type that the file lists.
      if ((includeInactive || outline->Active) && ComponentRegistry::IsKnown(VoxelObjectComponent::StaticTypeName) &&
          std::find(types.begin(), types.end(), VoxelObjectComponent::StaticTypeName) != types.end()) {
        return true;
      }
    }
    // Has to come before the search: until the template is built, its components and children are
    // not there to be found.
    world.PrepareTemplate(creature);
    return !creature.GetComponentsInChildren<VoxelObjectComponent>(includeInactive).empty();
  }

  // Both templates are optional, so an empty handle is no error; only a template that is given
  // must have the right components.
  void Holder(const GameObject& o, const PrefabHolder& h) {
    if (const GameObject* m = h.Marble.Get()) {
      if (!m->GetComponent<MarbleComponent>() || !m->GetComponent<Rigidbody>()) {
        Add(o, h, "Marble", fmt::format("expected a MarbleComponent and a Rigidbody on {0}: gates and merges make marbles of it", m->Name()));
      }
    }
    if (const GameObject* b = h.CannonProjectile.Get()) {
      if (!b->GetComponent<Rigidbody>() || !b->GetComponent<CannonProjectileComponent>()) {
        Add(o, h, "CannonProjectile",
            fmt::format("expected a Rigidbody and a CannonProjectileComponent on {0}: the cannon fires it at the creature", b->Name()));
      }
    }
    // The merge tables are asked for only when there is a marble template, because nothing can
    // merge without one. Each empty table gets its own error.
    if (h.Marble && h.MergeColors.empty()) Add(o, h, "MergeColors", "expected a colour for each merge index, got none");
    if (h.Marble && h.MergeSizeMultipliers.empty()) Add(o, h, "MergeSizeMultipliers", "expected a size for each merge index, got none");
  }

  void Component(GameObject& o, tb::Component& c) {
    // Which check applies depends on the component's type alone: a type that none is about
    // (a mesh, a renderer, a collider ...) is not asked about again down the whole list.
    if (_unchecked.count(&typeid(c))) return;
    // The theme examines its own values and names fields inside records, such as "Fog.End", so its
    // problems go through AddNested and not Add.
    if (auto* theme = dynamic_cast<LevelTheme*>(&c)) {
      for (const SceneLighting::Problem& p : theme->Problems()) AddNested(o, *theme, p.Field, p.Message);
      return;
    }
    if (auto* marble = dynamic_cast<MarbleController*>(&c)) return MarblePlayer(o, *marble);
    if (auto* m = dynamic_cast<MarbleComponent*>(&c)) return Marble(o, *m);
    if (auto* magnet = dynamic_cast<MagnetComponent*>(&c)) {
      if (magnet->MagnetLayer.Value == 0) Add(o, *magnet, "MagnetLayer", "expected the marbles' layer: the magnet finds nothing else");
      return;
    }
    if (auto* cannon = dynamic_cast<CannonController*>(&c)) return Cannon(o, *cannon);
    if (auto* spawner = dynamic_cast<VoxelEnemySpawner*>(&c)) return Spawner(o, *spawner);
    if (auto* holder = dynamic_cast<PrefabHolder*>(&c)) return Holder(o, *holder);
    if (auto* p = dynamic_cast<SkateTubeController*>(&c)) return Rider(o, *p);
    if (auto* ai = dynamic_cast<AISkateController*>(&c)) return Ai(o, *ai);
    if (auto* t = dynamic_cast<LimitsTriggerComponent*>(&c)) return Trigger(o, *t);
    if (auto* g = dynamic_cast<GateComponent*>(&c)) return Gate(o, *g);
    if (auto* ob = dynamic_cast<ObstacleComponent*>(&c)) {
      if (!o.GetComponent<Rigidbody>()) Add(o, *ob, "", "expected a Rigidbody on the obstacle: its crash is a contact of two bodies");
      return;
    }
    if (auto* rails = dynamic_cast<SkateRailsController*>(&c)) {
      return Need(o, *rails, "RailSparksPrefab", rails->RailSparksPrefab, "the sparks shown where the board grinds");
    }
    if (auto* cube = dynamic_cast<CubeController*>(&c)) return Cube(o, *cube);
    if (auto* ai = dynamic_cast<AICubeController*>(&c)) return AiCube(o, *ai);
    if (auto* tint = dynamic_cast<CubeTint*>(&c)) return Tint(o, *tint);
    // The two guard checks are independent: a guard with number 0 and no collider gets both
    // errors.
    if (auto* guard = dynamic_cast<CubeGuard*>(&c)) {
      if (guard->Number <= 0) Add(o, *guard, "Number", fmt::format("expected a number above 0, got {0}", guard->Number));
      return NeedCollider(o, *guard, "the player cube meets the guard through its collider");
    }
    if (auto* finish = dynamic_cast<CubeFinish*>(&c)) return NeedCollider(o, *finish, "the player cube enters the finish through it");
    if (auto* fail = dynamic_cast<CubeFailVolume*>(&c)) return NeedCollider(o, *fail, "the player cube enters the volume through it");
    if (auto* skater = dynamic_cast<PlayerController2*>(&c)) return Skater(o, *skater);
    if (auto* first = dynamic_cast<PlayerController*>(&c)) return FirstSkater(o, *first);
    if (auto* preview = dynamic_cast<HopPreview*>(&c)) {
      Need(o, *preview, "Skater", preview->Skater, "the skater whose hops are shown");
      return Need(o, *preview, "Path", preview->Path, "the path drawer that draws the glide");
    }
    if (auto* path = dynamic_cast<TrajectoryPathDrawer*>(&c)) {
      if (!o.GetComponent<LineRenderer>()) Add(o, *path, "", "expected a LineRenderer on the same object: the path is drawn into it");
      if (path->StepMultiplier < 1) Add(o, *path, "StepMultiplier", fmt::format("expected 1 or more, got {0}", path->StepMultiplier));
      return;
    }
    if (auto* loader = dynamic_cast<LevelLoader*>(&c)) return Loader(o, *loader);
    // Recognised by its type name, as in HasTarget, and passed on as a plain component, because
    // VoxelTarget reads the cut planes through the field description and needs no more of the
    // type.
    if (std::string_view(c.TypeName()) == "VoxelObjectComponent") return VoxelTarget(o, c);
    if (auto* launcher = dynamic_cast<SkateLauncher*>(&c)) return Launcher(o, *launcher);
    if (auto* predictor = dynamic_cast<TrajectoryPredictor*>(&c)) {
      return Need(o, *predictor, "MarkerPrefab", predictor->MarkerPrefab, "the template every aim marker is a copy of");
    }
    if (auto* level = dynamic_cast<LevelComponent*>(&c)) {
      Need(o, *level, "Spline", level->Spline, "the level's track, which every rider takes at level load");
      // The checks of the whole level hang on meeting its LevelComponent, so a template without
      // one, such as a single gate piece, is not asked for a finish or a cannon.
      Level(o);
    } else {
      // Reached only when every test above has failed, so a type with a check does not get in
      // here. Remembering a type inside one of the branches would leave its later components
      // unchecked. Should one type have two type_info objects, the cost is just another pass down
      // the list.
      _unchecked.insert(&typeid(c));
    }
  }

  // References are asked for in both number modes and in none; the tables depend on the mode.
  void Rider(const GameObject& o, const SkateTubeController& p) {
    Follower(o, p, p.TubeFollower);
    Need(o, p, "PlayerModel", p.PlayerModel, "the live model that turns with the track");
    Need(o, p, "RagdollModel", p.RagdollModel, "the ragdoll shown when the rider falls");
    Need(o, p, "ModelCharacterRoot", p.ModelCharacterRoot, "the pose the ragdoll copies");
    Need(o, p, "SkateBoard", p.SkateBoard, "the board that gates and obstacles lengthen and shorten");
    Need(o, p, "SplineCamera", p.SplineCamera, "the camera that follows the rider");
    if (p.UseSkaterSize && p.Use2048) Add(o, p, "Use2048", "expected one number mode, got both UseSkaterSize and Use2048");
    if ((p.UseSkaterSize || p.Use2048) && !p.NumberText) Add(o, p, "NumberText", "expected a reference: the label that shows the number");
    // The lengths are compared even when Use2048 is off. A rider without 2048 colours passes,
    // since three empty tables are of one length.
    const size_t players = p.PlayerMatList.size(), numbers = p.NumberMatList.size(), skates = p.SkateMatList.size();
    if (players != numbers || players != skates) {
      Add(o, p, "PlayerMatList",
          fmt::format("expected the 2048 colour tables to be of one length, got PlayerMatList {0}, NumberMatList {1}, SkateMatList {2}",
                      players, numbers, skates));
    }
    // One test for missing colours is enough for the three material tables, because a difference
    // in their lengths has already been reported. The two size tables are not held to that length
    // and need only have entries.
    if (p.Use2048) {
      if (p.PlayerSizes.empty()) Add(o, p, "PlayerSizes", "expected a size for each 2048 step, got none");
      if (p.SkateSizes.empty()) Add(o, p, "SkateSizes", "expected a board length for each 2048 step, got none");
      if (players == 0) Add(o, p, "PlayerMatList", "expected a colour for each 2048 step, got none");
    }
  }

  void Skater(const GameObject& o, const PlayerController2& p) {
    Follower(o, p, p.TubeFollower);
    Need(o, p, "PlayerModel", p.PlayerModel, "the model that turns with the track");
    Need(o, p, "SkateBoard", p.SkateBoard, "the board that gates lengthen and the rails turn across");
    Need(o, p, "SplineCamera", p.SplineCamera, "the camera on the track and the rails");
    Need(o, p, "AirCamera", p.AirCamera, "the camera that takes over in the air");
    if (!o.GetComponent<Rigidbody>()) Add(o, p, "", "expected a Rigidbody on the skater: landings and rails are contacts of his body");
    bool skate = false;
    // The tag may be on a collider anywhere below the skater, usually on the board. Once one is
    // found `skate` stays true for the rest of the loop.
    for (const Collider* c : o.GetComponentsInChildren<Collider>()) skate = skate || c->GetGameObject().CompareTag(R::Tag::Skate);
    if (!skate) Add(o, p, "", "expected a collider tagged Skate on the skater: the rails feel the board through it");
    // Stricter than Limits: equal ends are refused here too, as they would leave the skater no
    // room to turn.
    if (p.RotationLimits.x >= p.RotationLimits.y) {
      Add(o, p, "RotationLimits", fmt::format("expected the lower limit below the upper one, got {0} and {1}", p.RotationLimits.x, p.RotationLimits.y));
    }
    // The width is used for sideways movement, so it may stay at 0 while that is off.
    if (p.LeftRightMovement && p.LeftRightSplineWidth <= 0.0f) {
      Add(o, p, "LeftRightSplineWidth", fmt::format("expected a track wider than 0, got {0}", p.LeftRightSplineWidth));
    }
  }

  void FirstSkater(const GameObject& o, const PlayerController& p) {
    Need(o, p, "Spline", p.Spline, "the spline he rides (no level provides one)");
    Need(o, p, "SplineCenter", p.SplineCenter, "the point on the spline he hangs below");
  }

  // An AI rider needs no camera and no number label, unlike the player's rider, but he needs the
  // same model, ragdoll and board.
  void Ai(const GameObject& o, const AISkateController& ai) {
    Follower(o, ai, ai.TubeFollower);
    Need(o, ai, "PlayerModel", ai.PlayerModel, "the live model that turns with the track");
    Need(o, ai, "RagdollModel", ai.RagdollModel, "the ragdoll shown when the rider is knocked off");
    Need(o, ai, "ModelCharacterRoot", ai.ModelCharacterRoot, "the pose the ragdoll copies");
    Need(o, ai, "SkateBoard", ai.SkateBoard, "the board thrown off when the rider falls");
  }

  // Equal ends pass, so [5, 5] is a valid way to fix a value; [6, 5] is an error.
  void Limits(const GameObject& o, const tb::Component& c, const char* field, Vec2 range) {
    if (range.x > range.y) Add(o, c, field, fmt::format("expected the lower end first, got [{0}, {1}]", range.x, range.y));
  }

  /// The cubes meet through the body of the other side: each needs a body and a collider.
  void Body(const GameObject& o, const tb::Component& c, const char* who) {
    // The body must be on this very object, while the collider may be on a child, since the
    // visible cube usually carries it. `who` tells which side needs the body.
    if (!o.GetComponent<Rigidbody>()) Add(o, c, "", fmt::format("expected a Rigidbody on the same object: {0}", who));
    if (!o.GetComponentInChildren<Collider>()) Add(o, c, "", "expected a collider on the cube or its model: nothing meets it otherwise");
  }

  /// The voxel ending: what the launch needs, creatures that are creatures, tables that match.
  void Launcher(const GameObject& o, const SkateLauncher& l) {
    Need(o, l, "LaunchPoint", l.LaunchPoint, "where the launched rider starts");
    Need(o, l, "TrajectoryPredictor", l.TrajectoryPredictor, "the row of markers that shows the aim");
    Need(o, l, "EndCam", l.EndCam, "the camera that watches the flight");
    Need(o, l, "VoxelObjectPosition", l.VoxelObjectPosition, "where the creature stands");
    Need(o, l, "ExplosionFXPrefab", l.ExplosionFXPrefab, "the effect at the impact");
    // The second test looks through the handle, so it is made only when the handle is set.
    if (!l.BulletProxy) {
      Add(o, l, "BulletProxy", "expected a reference: the body the rider is launched on");
    } else if (!l.BulletProxy->GetComponent<Rigidbody>()) {
      Add(o, l, "BulletProxy", fmt::format("expected a Rigidbody on {0}: the launch sets its velocity", l.BulletProxy->Name()));
    }
    if (l.VoxelLayer.Value == 0) Add(o, l, "VoxelLayer", "expected the creature's layer: the aim search hits nothing else");
    if (l.VoxelObjects.empty()) Add(o, l, "VoxelObjects", "expected at least one creature template, got none");
    for (size_t i = 0; i < l.VoxelObjects.size(); ++i) {
      const GameObject* creature = l.VoxelObjects[i].Get();
      if (!creature) {
        Add(o, l, fmt::format("VoxelObjects[{0}]", i), "expected a creature template, got none");
      } else if (!HoldsTarget(l.GetGameObject().GetWorld(), *creature, false)) {
        Add(o, l, fmt::format("VoxelObjects[{0}]", i), fmt::format("expected a VoxelObjectComponent in {0}: the launcher fights it", creature->Name()));
      }
    }
    if (l.ExplosionDestroyRadius.empty()) Add(o, l, "ExplosionDestroyRadius", "expected an impact radius for each number, got none");
    // The impact uses one index for both tables. With 5 radii and 3 effect sizes, indexes 3 and 4
    // would have a radius but no size. Extra sizes do no harm, and two empty tables give only the
    // error above, since 0 is not less than 0.
    if (l.ExplosionFXSize.size() < l.ExplosionDestroyRadius.size()) {
      Add(o, l, "ExplosionFXSize",
          fmt::format("expected at least as many entries as ExplosionDestroyRadius ({0}), got {1}: the impact reads both at the rider's number",
                      l.ExplosionDestroyRadius.size(), l.ExplosionFXSize.size()));
    }
  }

  // Unlike Body, this does not accept a collider on a child: the one on the object itself is what
  // the player meets.
  void NeedCollider(const GameObject& o, const tb::Component& c, const char* why) {
    if (!o.GetComponent<Collider>()) Add(o, c, "", fmt::format("expected a collider on the same object: {0}", why));
  }

  void Cube(const GameObject& o, const CubeController& p) {
    Follower(o, p, p.TubeFollower);
    Need(o, p, "PlayerModel", p.PlayerModel, "the cube that grows with the number");
    Need(o, p, "SplineCamera", p.SplineCamera, "the camera that follows the cube");
    Limits(o, p, "RotationLimits", p.RotationLimits);
    // A start number of 0 is allowed; only a negative one is refused.
    if (p.StartSize < 0) Add(o, p, "StartSize", fmt::format("expected a start number of 0 or more, got {0}", p.StartSize));
    Body(o, p, "the AI cubes know the player cube by the body they touch");
  }

  void AiCube(const GameObject& o, const AICubeController& ai) {
    Follower(o, ai, ai.TubeFollower);
    Need(o, ai, "PlayerModel", ai.PlayerModel, "the cube whose size the player's is compared with");
    Limits(o, ai, "RotationLimits", ai.RotationLimits);
    Limits(o, ai, "StartSizeRange", ai.StartSizeRange);
    // Tested apart from the order of the ends, so [-1, -2] gets two errors, one from Limits and
    // one from here.
    if (ai.StartSizeRange.x < 0.0f) {
      Add(o, ai, "StartSizeRange", fmt::format("expected a range of 0 or more (in hundreds), got [{0}, {1}]", ai.StartSizeRange.x,
                                               ai.StartSizeRange.y));
    }
    // The gradient matters only when a random colour is picked from it.
    if (ai.RandomColor && ai.ColorGradient.ColorKeys.empty()) Add(o, ai, "ColorGradient", "expected colours to pick from, got none");
    Body(o, ai, "another cube's touch is heard through it");
  }

  void Tint(const GameObject& o, const CubeTint& t) {
    Need(o, t, "Renderer", t.Renderer, "the mesh that takes the colour");
    if (t.Colors.ColorKeys.empty()) Add(o, t, "Colors", "expected colours, got none");
    // The two numbers span the colour range, so equal ones are refused as well. A tint that
    // compares with the player does not use them and is not asked.
    if (!t.CompareWithPlayer && t.HighNumber <= t.LowNumber) {
      Add(o, t, "HighNumber", fmt::format("expected HighNumber above LowNumber ({0}), got {1}", t.LowNumber, t.HighNumber));
    }
    // Either controller will do, but it must be on this object and not on its parent or a child.
    if (!o.GetComponent<CubeController>() && !o.GetComponent<AICubeController>()) {
      Add(o, t, "", "expected a CubeController or an AICubeController on the same object: the tint reads its number");
    }
  }

  void Trigger(const GameObject& o, const LimitsTriggerComponent& t) {
    if (!o.GetComponent<Rigidbody>()) {
      Add(o, t, "", "expected a Rigidbody on the same object: riders find the trigger through the body of its collider");
    }
    if (t.RailsSwitch) Need(o, t, "SwithcSpline", t.SwithcSpline, "RailsSwitch moves the riders onto this spline");
    // An empty list is an error only for a trigger that wakes AI riders. The entries of a list
    // that is filled are checked below whether or not `activateAI` is on.
    if (t.activateAI && t.ActivateSkaters.empty()) Add(o, t, "ActivateSkaters", "expected the AI riders to wake, got none");
    for (size_t i = 0; i < t.ActivateSkaters.size(); ++i) {
      // The handle is tested first, so an empty entry is reported without being looked into.
      if (!t.ActivateSkaters[i] || !t.ActivateSkaters[i]->GetComponent<AISkateController>()) {
        Add(o, t, fmt::format("ActivateSkaters[{0}]", i), "expected an AI rider (an object with an AISkateController), got none");
      }
    }
  }

  void Gate(const GameObject& o, const GateComponent& g) {
    Need(o, g, "Text", g.Text, "the label that shows the gate's value");
    // Only the direct parent matters, as that is what goes when the gate is taken. A gate in a
    // piece of its own below the level is right; the same gate directly under the level would take
    // the level with it.
    const Transform* parent = o.GetTransform().Parent();
    if (!parent) {
      Add(o, g, "", "expected the gate below its gate piece: taking the gate destroys its parent");
    } else if (parent->GetGameObject().GetComponent<LevelComponent>()) {
      Add(o, g, "", "expected the gate below its gate piece, got it straight below the level: taking it would destroy the level");
    }
  }

  void Loader(const GameObject& o, const LevelLoader& l) {
    for (size_t i = 0; i < l.LevelPrefabs.size(); ++i) {
      if (!l.LevelPrefabs[i]) Add(o, l, fmt::format("LevelPrefabs[{0}]", i), "expected a level template, got none");
    }
    // Kept as an int so that it compares with the signed start level. With 12 templates the valid
    // indexes are 0 to 11. With none there is no valid index, so the list's own error stands
    // alone.
    const int count = static_cast<int>(l.LevelPrefabs.size());
    if (count == 0) {
      Add(o, l, "LevelPrefabs", "expected at least one level template");
    } else if (l.LevelLoopStartLevel < 0 || l.LevelLoopStartLevel >= count) {
      Add(o, l, "LevelLoopStartLevel",
          fmt::format("expected a level index from 0 to {0}, got {1}", count - 1, l.LevelLoopStartLevel));
    }
  }

  // --- Voxel creatures ---------------------------------------------------------------------

 public:
  /// Voxels (objects with a voxel marker) that no creature target above them counts. A voxel
  /// piece template (the marker on its own root) is a voxel, not a creature.
  void VoxelsWithoutTarget(GameObject& root) {
    // The search starts at the children, which is how a marker on the root itself stays out of the
    // count. The whole tree gives one error with the number of voxels and the path of the first,
    // not one error per voxel.
    std::vector<GameObject*> orphans;
    for (const Transform* child : root.GetTransform().Children()) CollectOrphanVoxels(child->GetGameObject(), orphans);
    // A target on the root counts every voxel below it, so whatever was collected is then no
    // orphan.
    if (orphans.empty() || HasTarget(root)) return;
    _out.push_back({_file, _map.Of(root).Path,
                    fmt::format("{0} voxel{1} ({2} first) without a VoxelObjectComponent above them: a creature's root needs one",
                                orphans.size(), orphans.size() == 1 ? "" : "s", ObjectPath(*orphans.front(), root)),
                    false});
  }

 private:
  static bool HasTarget(const GameObject& o) {
    for (const auto& c : o.Components()) {
      if (std::string_view(c->TypeName()) == "VoxelObjectComponent") return true;
    }
    return false;
  }

  // Stops at an object that has a target, since the target accounts for all that lies below it.
  // The remaining markers are collected in tree order, so the first one named is the first in the
  // tree.
  static void CollectOrphanVoxels(GameObject& o, std::vector<GameObject*>& out) {
    if (HasTarget(o)) return;
    if (o.GetComponent<VoxelMarker>()) out.push_back(&o);
    for (const Transform* child : o.GetTransform().Children()) CollectOrphanVoxels(child->GetGameObject(), out);
  }

  static std::string ObjectPath(const GameObject& o, const GameObject& root) {
    std::string path;
    // Builds the path from the leaf upwards and leaves out the root's name: a voxel v12 in Arm in
    // Body gives "Body/Arm/v12". The root itself gives ".". The climb also ends at an object
    // without a parent.
    for (const GameObject* p = &o; p && p != &root; p = p->GetTransform().Parent() ? &p->GetTransform().Parent()->GetGameObject() : nullptr) {
      path = path.empty() ? p->Name() : p->Name() + "/" + path;
    }
    return path.empty() ? "." : path;
  }

  // The cut planes of a creature target, read through its field description.
  struct PlaneFields final : NullFieldVisitor {
    // One entry per cut plane, in list order, and null where the plane has no object, so the index
    // here is the index of the plane in the file.
    std::vector<const Transform*> Objects;
    bool InPlanes = false;
    void OnList(const char* name, ListAccess& list) override {
      if (std::string_view(name) != "SliceDestroyPlanes") return;
      InPlanes = true;
      // `InPlanes` is on only while the elements are visited. It tells the two methods below that
      // a record or reference belongs to a plane and not to some other field of the target.
      for (size_t i = 0; i < list.Size(); ++i) list.VisitElement(i, name, *this);
      InPlanes = false;
    }
    void OnRecord(const char*, RecordAccess& record) override {
      if (!InPlanes) return;
      // The null goes in before the record's fields are visited, and OnReference then fills it. A
      // plane whose reference is missing therefore keeps its place, and the planes after it keep
      // their numbers.
      Objects.push_back(nullptr);
      record.VisitFields(*this);
    }
    void OnReference(const char* name, HandleBase& handle, const RefDescription& desc) override {
      // Raw gives an untyped pointer, so the kind has to be Transform before the cast below is
      // valid. The test for an empty list guards `back`, which needs an entry to return.
      if (!InPlanes || std::string_view(name) != "Object" || desc.Kind != RefKind::Transform || Objects.empty()) return;
      Objects.back() = static_cast<const Transform*>(handle.Raw());
    }
  };

  /// A creature target: its voxels' ids are unique, and each cut plane has its slab.
  void VoxelTarget(GameObject& o, tb::Component& target) {
    // The voxels as the target collects them: the active markers, else the root's children.
    std::vector<GameObject*> voxels;
    for (VoxelMarker* m : o.GetComponentsInChildren<VoxelMarker>()) voxels.push_back(&m->GetGameObject());
    // Used only when no marker was found at all; a single marker is enough to leave the plain
    // children out.
    if (voxels.empty()) {
      for (Transform* child : o.GetTransform().Children()) voxels.push_back(&child->GetGameObject());
    }
    std::map<int, const GameObject*> ids;
    int duplicates = 0;
    std::string first;
    for (const GameObject* v : voxels) {
      const int id = VoxelObjectComponent::GetId(v->GetTransform());
      // emplace keeps the entry that is already there, so later voxels are compared with the first
      // holder of the id. Three voxels with id 7 give 2 duplicates, and the message names the
      // first and the second of them.
      auto [it, added] = ids.emplace(id, v);
      if (added) continue;
      if (duplicates++ == 0) {
        first = fmt::format("{0} is the id of {1} and of {2}", id, ObjectPath(*it->second, o), ObjectPath(*v, o));
      }
    }
    if (duplicates > 0) {
      Add(o, target, "", fmt::format("expected every voxel id to be unique, got {0} shared ({1}); a part holds at most 9,999 voxels, "
                                     "and parts that hold voxels must not share a parent index",
                                     duplicates, first));
    }
    PlaneFields planes;
    target.VisitFields(planes);
    for (size_t i = 0; i < planes.Objects.size(); ++i) {
      // The field has its index in the middle; WithField splits it at the bracket, and ".Object"
      // stays attached behind the index.
      const std::string field = fmt::format("SliceDestroyPlanes[{0}].Object", i);
      const Transform* plane = planes.Objects[i];
      if (!plane) {
        Add(o, target, field, "expected the plane's object, whose box collider is the slab, got none");
      } else if (!plane->GetGameObject().GetComponent<BoxCollider>()) {
        Add(o, target, field, fmt::format("expected a BoxCollider on {0}: the collider is the plane's slab", plane->GetGameObject().Name()));
      }
    }
  }

  const std::string& _file;
  const SourceMap& _map;
  std::vector<ContentError>& _out;
  std::unordered_set<const std::type_info*> _unchecked;  // types no check is about
};

// Gives the plain JSON, which the source paths are worked out from. A file that cannot be read or
// parsed comes back empty, and the callers pass over it.
std::optional<Json> ReadJson(const fs::path& file) {
  std::vector<ContentError> ignored;  // the loader's own check reports these
  const ContentErrorSink sink{"", &ignored};
  std::optional<std::string> text = ContentJson::ReadFile(file, sink);
  if (!text) return std::nullopt;
  return ContentJson::Parse(*text, sink);
}

}  // namespace

void LevelChecker::CheckTree(const std::string& fileName, const Json& json, const std::string& path, GameObject& root,
                             std::vector<ContentError>& out) {
  SourceMap map;
  // `path` is where `json` stands in its file ("root" or "objects[2]"), and every path in the map
  // is built on it.
  map.Walk(json, path, root);
  Checks checks(fileName, map, out);
  checks.Object(root);
  checks.VoxelsWithoutTarget(root);
}

// Does not return null: a path that matches no written object leads to the root, so a caller has
// something to show.
const GameObject* LevelChecker::ObjectAt(const Json& json, const std::string& path, GameObject& root, const std::string& problemPath) {
  SourceMap map;
  map.Walk(json, path, root);
  const GameObject* at = map.At(problemPath);
  return at ? at : &root;
}

std::vector<ContentError> LevelChecker::CheckContent(const fs::path& contentDir) {
  std::vector<ContentError> errors = SceneFile::CheckContent(contentDir);

  World scratch;  // never runs a frame: every object in it is inert
  TemplateLibrary& templates = scratch.Service<TemplateLibrary>();
  // Every template folder is loaded before the first template is looked up.
  templates.LoadDirectories(ContentPaths::TemplateDirs(contentDir), contentDir);
  for (const fs::path& dir : ContentPaths::TemplateDirs(contentDir)) {
    for (const fs::path& file : ContentPaths::JsonFilesUnder(dir)) {
      std::optional<Json> doc = ReadJson(file);
      if (!doc || !doc->is_object()) continue;
      auto name = doc->find("template");
      auto root = doc->find("root");
      // Only files with a template name and a root can be paired with a built object. Others are
      // left to the check that ran first.
      if (name == doc->end() || !name->is_string() || root == doc->end()) continue;
      // A template that the library does not return has nothing to inspect, so it is skipped.
      if (GameObject* built = templates.Find(name->get<std::string>())) {
        CheckTree(ContentPaths::DisplayName(file, contentDir), *root, "root", *built, errors);
      }
    }
  }
  for (const fs::path& file : ContentPaths::JsonFilesUnder(contentDir / "scenes")) {
    std::optional<Json> doc = ReadJson(file);
    if (!doc || !doc->is_object()) continue;
    // Each scene is built into the same World as the templates, and the roots stay there until the
    // function returns, so the pointers in `Roots` are valid during the checks.
    SceneFileResult built = SceneFile::LoadFile(scratch, file, SceneFile::Build::Inert, contentDir);
    auto objects = doc->find("objects");
    if (!built.Loaded || objects == doc->end() || !objects->is_array()) continue;
    CheckSceneObjects(ContentPaths::DisplayName(file, contentDir), *objects, built.Roots, errors);
  }
  return errors;
}

void LevelChecker::CheckSceneObjects(const std::string& fileName, const Json& objects, const std::vector<GameObject*>& roots,
                                     std::vector<ContentError>& out) {
  size_t at = 0;
  for (size_t i = 0; i < objects.size() && at < roots.size(); ++i) {
    const Json& o = objects[i];
    GameObject& candidate = *roots[at];
    // Objects that were not built leave `roots` shorter than the file's list, so entries are then
    // matched by name, as SourceMap::Walk does for children. If entry 1 of 3 is missing, entry 2
    // pairs with root 1 but is still reported as "objects[2]", its place in the file.
    if (objects.size() != roots.size() && o.is_object() && o.contains("name") && o["name"].is_string() &&
        o["name"].get<std::string>() != candidate.Name()) {
      continue;
    }
    CheckTree(fileName, o, ContentJson::Element("objects", i), candidate, out);
    ++at;
  }
}

}  // namespace tb
