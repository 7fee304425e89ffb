/*
 * Hands out vertex lists from the caller's batch list, extending only the last batch so that draw
 * order is kept.
 */
#include "render/ui/QuadBatcher.h"

#include <algorithm>

namespace tb {

QuadBatcher::~QuadBatcher() {
  const auto begin = _out.begin() + static_cast<std::ptrdiff_t>(_first);
  _out.erase(std::remove_if(begin, _out.end(), [](const QuadBatch& b) { return b.Vertices.empty(); }), _out.end());
}

std::vector<QuadVertex>& QuadBatcher::Vertices(TextureData* texture, bool alphaIsCoverage) {
  // Batches before _first were there already and are never extended.
  if (_out.size() > _first) {
    QuadBatch& last = _out.back();
    if (last.Texture.Get() == texture && last.AlphaIsCoverage == alphaIsCoverage) return last.Vertices;
  }
  // Growing the list may move its batches, so a reference returned earlier must not be used
  // afterwards.
  QuadBatch& b = _out.emplace_back();
  b.Space = _space;
  b.Texture = Handle<TextureData>(texture);
  b.AlphaIsCoverage = alphaIsCoverage;
  b.SortOrder = _sortOrder;
  return b.Vertices;
}

}  // namespace tb
