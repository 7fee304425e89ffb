#pragma once
// The big cube that waits across the track near a cube level's finish, showing its number.
// The player cube that meets it with a number at least the guard's absorbs it (Grow by the
// guard's number; the guard goes); a smaller player cube is stopped there and the run fails.
// Its collider spans the track so that no angle rides past it. Only the player counts.

#include "engine/Component.h"
#include "render/TextLabel.h"

namespace tb {

class CubeGuard : public Component {
 public:
  TB_COMPONENT(CubeGuard)

  int Number = 500;               ///< what the player must reach to get past
  Handle<TextLabel> NumberText;   ///< shows Number; may be empty

  void VisitFields(FieldVisitor& v) override;

  void OnCreate() override;
  void OnTriggerEnter(Collider& other) override;
  void OnContactEnter(const Collision& collision) override;

  bool Met() const { return _met; }

 private:
  void Meet(const Collider& other);

  bool _met = false;
};

}  // namespace tb
