#pragma once
// Private to the physics layer: where each followed pair of colliders stands in the event
// scan's list, found by the pair's key. The scan looks a pair up for every touching manifold
// of every step; an open table of keys probed in a row costs a multiply and a cache line or
// two, where a node-based map costs a division and a pointer chase per look.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb::detail {

class PairIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  /// The place stored for `key`, or kNone. Key 0 is never stored.
  uint32_t Find(uint64_t key) const;
  /// Stores `place` for `key` (new or not).
  void Set(uint64_t key, uint32_t place);
  /// Forgets `key` (nothing if absent).
  void Erase(uint64_t key);
  void Clear();
  std::size_t Size() const { return _count; }

 private:
  struct Slot {
    uint64_t Key = 0;  // 0: empty (a pair's key holds a serial, which starts at one)
    uint32_t Place = 0;
  };
  std::size_t Home(uint64_t key) const;
  void Grow();

  std::vector<Slot> _slots;  // a power of two long, at most half full
  std::size_t _count = 0;
  int _shift = 64;
};

}  // namespace tb::detail
