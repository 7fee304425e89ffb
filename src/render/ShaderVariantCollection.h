#pragma once
// A named list of the renderer's shader variants, prepared ("warmed up") at start so that the
// first frame that needs one does not stall while the driver compiles it. Without a renderer
// (headless runs) warming up does nothing.

#include "engine/Asset.h"

#include <string>
#include <vector>

namespace tb {

class ShaderVariantCollection : public Asset {
 public:
  static constexpr const char* AssetTypeName = "ShaderVariantCollection";
  explicit ShaderVariantCollection(std::string name, std::vector<std::string> variants = AllVariants())
      : Asset(std::move(name)), Variants(std::move(variants)) {}

  std::vector<std::string> Variants;

  int ShaderCount() const { return static_cast<int>(Variants.size()); }
  /// Has the current World's renderer prepare every variant of the list; returns how many it
  /// prepared (0 without a renderer; unknown names are reported and skipped).
  int WarmUp() const;

  /// Every variant the renderer draws with.
  static std::vector<std::string> AllVariants();
};

}  // namespace tb
