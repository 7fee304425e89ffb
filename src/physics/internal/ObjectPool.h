#pragma once
// Private to the physics layer: storage for many objects of one type, side by side in the
// order they are made. Bullet walks every body each step; bodies scattered among the scene's
// other allocations cost it cache misses that bodies kept together do not.

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tb::detail {

template <typename T, size_t BlockSize = 64>
class ObjectPool {
 public:
  using Cell = std::optional<T>;

  /// Makes an object in the first free cell (freed cells are used again first).
  template <typename... Args>
  Cell& Make(Args&&... args) {
    Cell* cell = nullptr;
    if (!_free.empty()) {
      cell = _free.back();
      _free.pop_back();
    } else {
      if (_blocks.empty() || _used == BlockSize) {
        _blocks.push_back(std::make_unique<Block>());
        _used = 0;
      }
      cell = &(*_blocks.back())[_used++];
    }
    cell->emplace(std::forward<Args>(args)...);
    return *cell;
  }

  /// Destroys the object of `cell` and keeps the cell for the next one.
  void Free(Cell& cell) {
    if (!cell) return;
    cell.reset();
    _free.push_back(&cell);
  }

 private:
  using Block = std::array<Cell, BlockSize>;
  std::vector<std::unique_ptr<Block>> _blocks;
  size_t _used = 0;
  std::vector<Cell*> _free;
};

}  // namespace tb::detail
