/*
 * Stores each object's pose relative to its parent and works out the world pose only when it is
 * read. Setters change the local values and call MarkChanged, which marks the subtree stale;
 * getters go through ComputeWorld, which refreshes stale ancestors first. World-space setters
 * convert into the parent's space and end in the local ones. Even const getters write the cached
 * matrices, so reading a stale transform is not a pure read.
 */
#include "engine/Transform.h"

#include "engine/GameObject.h"
#include "engine/ObjectObserver.h"
#include "engine/World.h"

#include <algorithm>
#include <cassert>

namespace tb {

namespace {
// One counter for all transforms, so that a version never repeats for an observer.
uint64_t g_changeCounter = 1;
}  // namespace

const std::shared_ptr<LifeToken>& Transform::LifeOf() const { return _gameObject->LifeOf(); }

void Transform::MarkChanged() {
  // A dirty transform's subtree is dirty too and nobody has read it since it became so (any
  // read cleans the transform and its ancestors), so its versions are already newer than
  // anything an observer holds: the walk can stop there.
  if (_worldDirty) return;
  // Set before the observer is called, so an observer that reads the pose at once gets the new
  // one.
  _worldDirty = true;
  _version = ++g_changeCounter;
  // An observer hears of each stale pose once: it reads the pose (making it fresh) before it
  // needs to hear again.
  if (_observer) _observer->OnTransformChanged(*this);
  for (Transform* c : _children) c->MarkChanged();
}

void Transform::ComputeWorld() const {
  if (!_worldDirty) return;
  // Read from right to left: a point is scaled, then rotated, then moved.
  Mat4 local = glm::translate(Mat4(1.0f), _localPosition) * glm::mat4_cast(_localRotation) *
               glm::scale(Mat4(1.0f), _localScale);
  if (_parent) {
    _world = _parent->LocalToWorldMatrix() * local;
    // Combined from quaternions because a matrix with uneven scale no longer holds a clean
    // rotation; normalizing stops rounding errors from building up down the tree.
    _worldRotation = glm::normalize(_parent->Rotation() * _localRotation);
  } else {
    _world = local;
    _worldRotation = _localRotation;
  }
  _worldDirty = false;
  // The inverse is only flagged here and computed when WorldToLocalMatrix asks for it.
  _inverseDirty = true;
}

const Mat4& Transform::LocalToWorldMatrix() const {
  ComputeWorld();
  return _world;
}

const Mat4& Transform::WorldToLocalMatrix() const {
  ComputeWorld();
  if (_inverseDirty) {
    _worldInverse = glm::inverse(_world);
    _inverseDirty = false;
  }
  return _worldInverse;
}

Vec3 Transform::Position() const { return Vec3(LocalToWorldMatrix()[3]); }

Quat Transform::Rotation() const {
  ComputeWorld();
  return _worldRotation;
}

// Multiplies the scales axis by axis and ignores rotations, so it is only approximate below a
// rotated parent with uneven scale.
Vec3 Transform::LossyScale() const {
  Vec3 s = _localScale;
  for (Transform* p = _parent; p; p = p->_parent) s *= p->_localScale;
  return s;
}

void Transform::SetPosition(Vec3 position) {
  SetLocalPosition(_parent ? _parent->InverseTransformPoint(position) : position);
}

void Transform::SetRotation(Quat rotation) {
  // The world rotation is parent times local, so the local one is the parent's inverse times the
  // world rotation.
  SetLocalRotation(_parent ? glm::normalize(glm::inverse(_parent->Rotation()) * rotation) : rotation);
}

void Transform::SetPositionAndRotation(Vec3 position, Quat rotation) {
  SetPosition(position);
  SetRotation(rotation);
}

void Transform::SetLocalPosition(Vec3 position) {
  _localPosition = position;
  MarkChanged();
}

void Transform::SetLocalRotation(Quat rotation) {
  _localRotation = glm::normalize(rotation);
  MarkChanged();
}

void Transform::SetLocalScale(Vec3 scale) {
  _localScale = scale;
  MarkChanged();
}

void Transform::Rotate(Vec3 degrees, Space space) {
  const Quat q = Euler(degrees);
  if (space == Space::Self) {
    // Multiplying on the right turns about the object's own axes; the world branch multiplies on
    // the left to turn about the world's.
    SetLocalRotation(_localRotation * q);
  } else {
    SetRotation(q * Rotation());
  }
}

void Transform::Translate(Vec3 offset, Space space) {
  SetPosition(Position() + (space == Space::Self ? TransformDirection(offset) : offset));
}

bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->_parent) {
    if (t == &other) return true;
  }
  return false;
}

Transform& Transform::Root() {
  Transform* t = this;
  while (t->_parent) t = t->_parent;
  return *t;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == _parent) return true;
  // IsChildOf counts the transform itself, so this refuses both itself and its descendants as
  // parent, which would close a loop.
  if (parent && parent->IsChildOf(*this)) return false;
  // Must be read before Reparent, while the old parent still defines the world pose.
  const Vec3 worldPos = Position();
  const Quat worldRot = Rotation();
  const Vec3 worldScale = LossyScale();

  _gameObject->GetWorld().Reparent(*_gameObject, parent ? &parent->GetGameObject() : nullptr);

  // Without this step the local values stay as they are, and the object moves along into the new
  // parent's space.
  if (worldPositionStays) {
    const Vec3 parentScale = parent ? parent->LossyScale() : Vec3(1.0f);
    // A world scale of 6 under a parent of scale 2 becomes 3; an axis where the parent is 0 keeps
    // the world value to avoid dividing by zero.
    _localScale = Vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                       parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                       parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z);
    _localRotation = parent ? glm::normalize(glm::inverse(parent->Rotation()) * worldRot) : worldRot;
    _localPosition = parent ? parent->InverseTransformPoint(worldPos) : worldPos;
  }
  _worldDirty = false;  // force the walk below to renew every version in the subtree
  MarkChanged();
  return true;
}

int Transform::SiblingIndex() const {
  // A transform without a parent is looked up in the World's list of roots; -1 means it is not in
  // the list.
  const auto& list = _parent ? _parent->_children : _gameObject->GetWorld().RootTransforms(*_gameObject);
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void Transform::SetSiblingIndex(int index) { _gameObject->GetWorld().SetSiblingIndex(*_gameObject, index); }

// Takes one name off the path per turn and follows the first child that bears it, without going
// back: for "Arm/Hand" with two children named Arm, only the first is searched. An empty path
// gives this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    const Transform* next = nullptr;
    for (Transform* c : t->_children) {
      if (c->GetGameObject().Name() == name) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    t = next;
  }
  return const_cast<Transform*>(t);
}

}  // namespace tb
