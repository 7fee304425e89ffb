#pragma once
// A gate in the tube: a signed value on a big label. The player's rider applies it once as he
// rides through (his number or board changes, the whole gate piece — the gate's parent — is
// destroyed). Marble gates copy or destroy the marbles that pass.

#include "engine/Component.h"
#include "engine/OwnerTimers.h"
#include "render/TextLabel.h"

#include <string>

namespace tb {

class GateComponent : public Component {
 public:
  TB_COMPONENT(GateComponent)

  Handle<TextLabel> Text;
  bool DoNotUpdateText = true;  ///< leave the label as authored
  bool MarbleGate = false;
  int Addition = 10;            ///< its sign decides what the gate does

  bool Triggered() const { return _triggered; }
  void SetTriggered(bool triggered) { _triggered = triggered; }

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnDestroyed() override;
  void OnTriggerEnter(Collider& other) override;

  /// The label a gate of value `addition` shows: "+7", "-4", "0".
  static std::string LabelFor(int addition);

 private:
  void DuplicateMarble(Collider& other);
  void DestroyMarble(Collider& other);

  bool _triggered = false;
};

}  // namespace tb
