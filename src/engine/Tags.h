#pragma once
// The project's tag names and layer names, as content files and SetTag accept them.
// The engine knows its standard names; the game registers its own at start-up.

#include <string>
#include <string_view>
#include <vector>

namespace tb {

class TagList {
 public:
  /// The engine's standard tags, in order.
  static const std::vector<std::string>& StandardTags();
  /// Adds tag names after the known ones (a name already known is not added twice).
  static void Add(const std::vector<std::string>& names);
  static bool IsKnown(std::string_view name);
  static const std::vector<std::string>& All();
};

class LayerNames {
 public:
  /// Names layer `index` (0..31).
  static void Set(int index, std::string name);
  /// The layer named `name`, or -1.
  static int ByName(std::string_view name);
  /// The name of layer `index` ("" when unnamed).
  static const std::string& Name(int index);
};

}  // namespace tb
