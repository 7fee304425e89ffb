/*
 * Holds the project's tag names and its 32 layer names in function-local statics, each built on
 * first use, so a call during static initialisation finds them ready. TagList::Add extends the
 * list that GameObject::SetTag checks against, so a name has to be added before an object can take
 * it through SetTag.
 */
#include "engine/Tags.h"

#include "engine/GameObject.h"
#include "engine/Log.h"

#include <algorithm>
#include <array>

namespace tb {

namespace {
std::vector<std::string>& Known() {
  static std::vector<std::string> tags = TagList::StandardTags();
  return tags;
}
std::array<std::string, 32>& Layers() {
  static std::array<std::string, 32> layers = [] {
    std::array<std::string, 32> l;
    l[0] = "Default";
    l[1] = "TransparentFX";
    l[2] = "Ignore Raycast";
    l[4] = "Water";
    l[5] = "UI";
    return l;
  }();
  return layers;
}
}  // namespace

const std::vector<std::string>& TagList::StandardTags() {
  static const std::vector<std::string> tags{"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"};
  return tags;
}

void TagList::Add(const std::vector<std::string>& names) {
  for (const auto& n : names) {
    // Checked against the growing list, so a name repeated within `names` is also added once.
    if (!IsKnown(n)) Known().push_back(n);
  }
}

bool TagList::IsKnown(std::string_view name) {
  const auto& k = Known();
  return std::find(k.begin(), k.end(), name) != k.end();
}

const std::vector<std::string>& TagList::All() { return Known(); }

void LayerNames::Set(int index, std::string name) {
  if (index >= 0 && index < 32) Layers()[static_cast<size_t>(index)] = std::move(name);
}

int LayerNames::ByName(std::string_view name) {
  const auto& l = Layers();
  for (size_t i = 0; i < l.size(); ++i) {
    // Unnamed layers hold empty strings; without the first test, ByName("") would return 3, the
    // first index the defaults leave unnamed, instead of -1.
    if (!l[i].empty() && l[i] == name) return static_cast<int>(i);
  }
  return -1;
}

const std::string& LayerNames::Name(int index) {
  static const std::string none;
  return index >= 0 && index < 32 ? Layers()[static_cast<size_t>(index)] : none;
}

void GameObject::SetTag(const std::string& tag) {
  if (!TagList::IsKnown(tag)) {
    Log::Error("Tag {0} is not defined; {1} keeps the tag {2}", tag, _name, _tag);
    return;
  }
  SetTagUnchecked(tag);
}

}  // namespace tb
