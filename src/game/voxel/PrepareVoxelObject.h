#pragma once
// Authoring: sets up every cube of a voxelized model as a voxel of the creature target (tag,
// layer, shadows, motion vectors, an optional box collider, an optional kinematic rigid body
// with the given mass and drag). Run by the authors on a creature model (tools/prepare_voxels),
// never during play; removed components go at once.
//
// The cubes: with PrepareAllChildrens every direct child of the root in child order, otherwise
// the object of every active voxel marker in the root and below it.

#include "engine/Component.h"

#include <string>
#include <vector>

namespace tb {

class PrepareVoxelObject : public Component {
 public:
  TB_COMPONENT(PrepareVoxelObject)

  std::string Tag = "Voxel";    ///< given to every cube
  float Mass = 1.0f;
  float Drag = 0.1f;
  float AngularDrag = 0.5f;
  bool ReceiveShadows = false;
  bool CastShadows = false;
  bool AddRigidBody = false;     ///< give cubes a kinematic rigid body (else remove theirs)
  bool AddCollider = false;      ///< give cubes without one a box collider
  bool PrepareAllChildrens = false;  ///< the direct children instead of the voxel markers

  void VisitFields(FieldVisitor& v) override;
  bool Call(std::string_view method) override;

  /// Sets up every cube that has a mesh renderer; logs "CUBE COUNT: " and how many.
  void PrepareCubes();
  /// Gives every cube without a rigid body a kinematic one; logs "Added rigidbodies: " and how many.
  void AddRigidBodies();
  /// Removes every cube's rigid body; logs "Removed rigidbodies: " and how many.
  void RemoveRigidBodies();

 private:
  std::vector<GameObject*> Cubes() const;
};

}  // namespace tb
