#pragma once
// Collects the quads of one overlay into as few batches as draw order allows: consecutive
// quads that sample the same texture share a batch.

#include "render/QuadBatch.h"

#include <vector>

namespace tb {

class QuadBatcher {
 public:
  QuadBatcher(std::vector<QuadBatch>& out, QuadSpace space, int sortOrder)
      : _out(out), _first(out.size()), _space(space), _sortOrder(sortOrder) {}
  QuadBatcher(const QuadBatcher&) = delete;
  QuadBatcher& operator=(const QuadBatcher&) = delete;
  /// Drops batches that received no vertices.
  ~QuadBatcher();

  /// The vertex list to append quads to, drawn with `texture` (null: tint only). A new batch
  /// starts when the texture or its coverage flag differs from the last batch's.
  std::vector<QuadVertex>& Vertices(TextureData* texture, bool alphaIsCoverage);

 private:
  std::vector<QuadBatch>& _out;
  size_t _first;
  QuadSpace _space;
  int _sortOrder;
};

}  // namespace tb
