#pragma once
// The panel a level author sees when saved content could not be loaded: a dark red box over
// the top of the screen listing the problems (file, JSON path, what is wrong). It lives across
// scene loads, so a restart of the old level does not hide it; the next good save does.

#include "engine/ContentError.h"
#include "engine/GameObject.h"

#include <string>
#include <vector>

namespace tb {

class UIText;
class World;

class ReloadErrorPanel {
 public:
  /// Problems listed on the panel; the rest are counted ("and 3 more").
  static constexpr size_t MaxShown = 6;

  /// Shows `problems` (made on first use, in the scene that survives loads).
  void Show(World& world, const std::vector<ContentError>& problems);
  /// Hides the panel if it is shown.
  void Hide();
  /// The panel's text; "" when it is hidden or was never made.
  std::string Text() const;
  /// The panel's text for `problems`.
  static std::string Format(const std::vector<ContentError>& problems);

 private:
  Handle<GameObject> _root;
  Handle<UIText> _text;
};

}  // namespace tb
