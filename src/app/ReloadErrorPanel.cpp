/*
 * Builds and drives the error box as three nested objects: a canvas root, a tinted box and a text
 * label. The first Show makes them and keeps handles to the root and the label; later calls only
 * replace the text and switch the root's active flag. Hide clears that flag and leaves the old
 * text in place.
 */
#include "app/ReloadErrorPanel.h"

#include "engine/World.h"
#include "render/ui/Canvas.h"
#include "render/ui/Image.h"
#include "render/ui/RectTransform.h"
#include "render/ui/UIText.h"

#include <fmt/format.h>

namespace tb {

// Eight problems give the headline, the first six on a line each, then "... and 2 more (see the
// log)"; six or fewer give no closing line.
std::string ReloadErrorPanel::Format(const std::vector<ContentError>& problems) {
  std::string text = fmt::format("Not reloaded: {0} problem{1} in the saved files. The old level plays on; fix and save again.",
                                 problems.size(), problems.size() == 1 ? "" : "s");
  for (size_t i = 0; i < problems.size() && i < MaxShown; ++i) text += "\n" + problems[i].ToString();
  if (problems.size() > MaxShown) text += fmt::format("\n... and {0} more (see the log)", problems.size() - MaxShown);
  return text;
}

void ReloadErrorPanel::Show(World& world, const std::vector<ContentError>& problems) {
  if (!_root) {
    GameObject& root = world.CreateObject("LiveReloadErrors");
    Canvas& canvas = root.AddComponent<Canvas>();
    canvas.SortOrder = 10000;  // above every screen of the game

    GameObject& box = world.CreateObject("Panel", &root.GetTransform());
    RectTransform& boxRect = box.AddComponent<RectTransform>();
    // The zero SizeDelta below adds nothing to the anchors, so the box spans 94% of the width and
    // 31% of the height.
    boxRect.SetAnchors({0.03f, 0.66f}, {0.97f, 0.97f});
    boxRect.SizeDelta = {0.0f, 0.0f};
    Image& background = box.AddComponent<Image>();
    background.Color = {0.45f, 0.05f, 0.05f, 0.88f};
    background.RaycastTarget = false;  // the finger still plays the level beneath

    GameObject& label = world.CreateObject("Text", &box.GetTransform());
    RectTransform& labelRect = label.AddComponent<RectTransform>();
    labelRect.Stretch();
    labelRect.SizeDelta = {-48.0f, -48.0f};
    UIText& text = label.AddComponent<UIText>();
    text.FontSize = 30.0f;
    text.Alignment = TextAlign::Left;
    text.VerticalAlignment = TextVerticalAlign::Top;
    text.Color = {1.0f, 1.0f, 1.0f, 1.0f};
    world.KeepAcrossLoads(root);
    _root = Handle<GameObject>(&root);
    _text = Handle<UIText>(&text);
  }
  if (UIText* text = _text.Get()) text->SetText(Format(problems));
  _root->SetActive(true);
}

void ReloadErrorPanel::Hide() {
  if (GameObject* root = _root.Get()) root->SetActive(false);
}

std::string ReloadErrorPanel::Text() const {
  const GameObject* root = _root.Get();
  const UIText* text = _text.Get();
  // A hidden panel still holds its last text, so the root's own flag decides whether there is text
  // to report.
  return root && text && root->ActiveSelf() ? text->GetText() : std::string();
}

}  // namespace tb
