#include "physics/internal/PairIndex.h"

namespace tb::detail {

std::size_t PairIndex::Home(uint64_t key) const {
  // Fibonacci hashing: the key's two serials spread over the high bits.
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> _shift);
}

uint32_t PairIndex::Find(uint64_t key) const {
  if (_count == 0) return kNone;
  const std::size_t mask = _slots.size() - 1;
  for (std::size_t i = Home(key);; i = (i + 1) & mask) {
    const Slot& s = _slots[i];
    if (s.Key == key) return s.Place;
    if (s.Key == 0) return kNone;
  }
}

void PairIndex::Set(uint64_t key, uint32_t place) {
  if ((_count + 1) * 2 > _slots.size()) Grow();
  const std::size_t mask = _slots.size() - 1;
  for (std::size_t i = Home(key);; i = (i + 1) & mask) {
    Slot& s = _slots[i];
    if (s.Key == key) {
      s.Place = place;
      return;
    }
    if (s.Key == 0) {
      s = {key, place};
      ++_count;
      return;
    }
  }
}

void PairIndex::Erase(uint64_t key) {
  if (_count == 0) return;
  const std::size_t mask = _slots.size() - 1;
  std::size_t i = Home(key);
  while (_slots[i].Key != key) {
    if (_slots[i].Key == 0) return;
    i = (i + 1) & mask;
  }
  // Shift the run after it back, so that no probe meets a hole before its key.
  for (std::size_t j = (i + 1) & mask; _slots[j].Key != 0; j = (j + 1) & mask) {
    const std::size_t home = Home(_slots[j].Key);
    // The entry at j may fill the hole at i when its home is not in (i, j] (cyclically).
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    _slots[i] = _slots[j];
    i = j;
  }
  _slots[i] = Slot{};
  --_count;
}

void PairIndex::Clear() {
  _slots.clear();
  _count = 0;
  _shift = 64;
}

void PairIndex::Grow() {
  std::vector<Slot> old;
  old.swap(_slots);
  const std::size_t size = old.empty() ? 64 : old.size() * 2;
  _slots.assign(size, Slot{});
  int bits = 0;
  while ((std::size_t{1} << bits) < size) ++bits;
  _shift = 64 - bits;
  _count = 0;
  for (const Slot& s : old) {
    if (s.Key != 0) Set(s.Key, s.Place);
  }
}

}  // namespace tb::detail
