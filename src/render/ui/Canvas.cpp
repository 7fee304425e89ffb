#include "render/ui/Canvas.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "render/ui/Graphic.h"
#include "render/ui/QuadBatcher.h"
#include "render/ui/RectTransform.h"
#include "render/ui/UiEventSystem.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace tb {

void Canvas::VisitFields(FieldVisitor& v) {
  v.Field("SortOrder", SortOrder);
  v.Field("WorldCamera", WorldCamera);
  v.Field("PlaneDistance", PlaneDistance);
  v.Enum("ScaleMode", ScaleMode, {"ConstantPixelSize", "ScaleWithScreenSize"});
  v.Field("ReferenceResolution", ReferenceResolution);
  v.Field("MatchWidthOrHeight", MatchWidthOrHeight);
  v.Field("ScaleFactor", ScaleFactor);
}

void Canvas::OnCreate() {
  // Screen points convert into the canvas's own rectangle (the hand cursor), so it has one.
  // One made here fills the parent (what a nested canvas without a rectangle does anyway).
  if (!GetGameObject().GetComponent<RectTransform>()) GetGameObject().AddComponent<RectTransform>().Stretch();
  GetWorld().Service<UiEventSystem>().Register(*this);
  UpdateLayout();
}

void Canvas::OnDestroyed() {
  if (auto* events = GetWorld().FindService<UiEventSystem>()) events->Unregister(*this);
}

bool Canvas::IsRootCanvas() const {
  for (const Transform* p = GetTransform().Parent(); p; p = p->Parent()) {
    if (p->GetGameObject().GetComponent<Canvas>()) return false;
  }
  return true;
}

Canvas& Canvas::RootCanvas() const {
  Canvas* root = nullptr;
  for (const Transform* p = GetTransform().Parent(); p; p = p->Parent()) {
    if (Canvas* c = p->GetGameObject().GetComponent<Canvas>()) root = c;
  }
  return root ? *root : *const_cast<Canvas*>(this);
}

float Canvas::CurrentScaleFactor() const {
  if (!IsRootCanvas()) return RootCanvas().CurrentScaleFactor();
  if (ScaleMode == CanvasScaleMode::ConstantPixelSize) return ScaleFactor > 1e-4f ? ScaleFactor : 1e-4f;
  const Rect px = PixelRect();
  if (px.Width <= 0.0f || px.Height <= 0.0f || ReferenceResolution.x <= 0.0f || ReferenceResolution.y <= 0.0f) {
    return 1.0f;
  }
  // Blending in log space treats doubling and halving alike, whichever way the screen differs.
  const float logW = std::log2(px.Width / ReferenceResolution.x);
  const float logH = std::log2(px.Height / ReferenceResolution.y);
  return std::exp2(Lerp(logW, logH, MatchWidthOrHeight));
}

Rect Canvas::PixelRect() const {
  const ScreenState& s = GetWorld().GetScreen();
  return {0.0f, 0.0f, static_cast<float>(s.Width), static_cast<float>(s.Height)};
}

Rect Canvas::LocalRect() const {
  if (!IsRootCanvas()) return RectTransform::RectOf(GetGameObject());
  const Rect px = PixelRect();
  const float sf = CurrentScaleFactor();
  const float w = px.Width / sf, h = px.Height / sf;
  return {-w * 0.5f, -h * 0.5f, w, h};
}

const Camera* Canvas::EventCamera() const {
  if (!IsRootCanvas()) return RootCanvas().EventCamera();
  return WorldCamera.Get();
}

namespace {
// Every object below a root canvas, in the order the layout walks them (none of them is a
// root canvas): what each is laid out by and inside which one's rectangle.
void GatherLayout(const GameObject& object, int parent, std::vector<Canvas::LayoutNode>& out) {
  for (const Transform* t : object.GetTransform().Children()) {
    const GameObject& child = t->GetGameObject();
    Canvas::LayoutNode node;
    node.Parent = parent;
    if (RectTransform* rt = child.GetComponent<RectTransform>()) {
      node.Rect = Handle<RectTransform>(rt);
    } else if (Canvas* nested = child.GetComponent<Canvas>()) {
      node.Nested = Handle<Canvas>(nested);  // a nested canvas without a rectangle fills its parent
    }
    out.push_back(node);
    GatherLayout(child, static_cast<int>(out.size()) - 1, out);
  }
}

void SetIfChanged(Transform& t, Vec3 position, Quat rotation, Vec3 localScale) {
  if (t.Position() != position || t.Rotation() != rotation) t.SetPositionAndRotation(position, rotation);
  if (t.LocalScale() != localScale) t.SetLocalScale(localScale);
}
}  // namespace

void Canvas::UpdateLayout() {
  if (!IsRootCanvas()) {
    RootCanvas().UpdateLayout();
    return;
  }
  const Rect px = PixelRect();
  const float sf = CurrentScaleFactor();
  Transform& t = GetTransform();
  Vec3 position(px.X + px.Width * 0.5f, px.Y + px.Height * 0.5f, 0.0f);
  Quat rotation = IdentityQuat();
  float worldPerUnit = sf;
  if (const Camera* cam = EventCamera()) {
    const Transform& ct = cam->GetTransform();
    const float viewHeight = cam->Orthographic ? 2.0f * cam->OrthographicSize
                                               : 2.0f * PlaneDistance * std::tan(cam->FieldOfView * Deg2Rad * 0.5f);
    const float unitsHigh = px.Height / sf;
    worldPerUnit = unitsHigh > 0.0f ? viewHeight / unitsHigh : 1.0f;
    position = ct.Position() + ct.Forward() * PlaneDistance;
    rotation = ct.Rotation();
  }
  Vec3 parentScale(1.0f);
  if (const Transform* p = t.Parent()) parentScale = p->LossyScale();
  const Vec3 local(parentScale.x != 0.0f ? worldPerUnit / parentScale.x : worldPerUnit,
                   parentScale.y != 0.0f ? worldPerUnit / parentScale.y : worldPerUnit,
                   parentScale.z != 0.0f ? worldPerUnit / parentScale.z : worldPerUnit);
  SetIfChanged(t, position, rotation, local);

  // The elements are walked again only when the hierarchy or its components changed; a
  // rectangle or canvas on its way out is left out as a search would leave it.
  bool stale = !_laidOut || _layoutVersion != GetWorld().StructureVersion();
  for (size_t i = 0; i < _layout.size() && !stale; ++i) {
    const LayoutNode& node = _layout[i];
    const RectTransform* rt = node.Rect.Get();
    const Canvas* nested = node.Nested.Get();
    stale = (node.Rect && (!rt || rt->IsDestroying())) || (node.Nested && (!nested || nested->IsDestroying()));
  }
  if (stale) {
    _layout.clear();
    GatherLayout(GetGameObject(), -1, _layout);
    _layoutVersion = GetWorld().StructureVersion();
    _laidOut = true;
  }
  const Rect own = LocalRect();
  _rects.resize(_layout.size());
  for (size_t i = 0; i < _layout.size(); ++i) {
    const LayoutNode& node = _layout[i];
    const Rect& parent = node.Parent < 0 ? own : _rects[static_cast<size_t>(node.Parent)];
    Rect rect;  // a plain object: an empty rectangle at its origin
    if (RectTransform* rt = node.Rect.Get()) {
      rt->ApplyLayoutBelowCanvas(parent);
      rect = rt->LocalRectIn(parent);
    } else if (node.Nested) {
      rect = parent;
    }
    _rects[i] = rect;
  }
}

Vec2 Canvas::WorldToScreen(Vec3 world) const {
  const Canvas& root = RootCanvas();
  const Vec3 local = root.GetTransform().InverseTransformPoint(world);
  const Rect px = root.PixelRect();
  const float sf = root.CurrentScaleFactor();
  return {px.X + px.Width * 0.5f + local.x * sf, px.Y + px.Height * 0.5f + local.y * sf};
}

Mat4 Canvas::LocalToScreenMatrix(const GameObject& object) const {
  const Canvas& root = RootCanvas();
  const Rect px = root.PixelRect();
  const float sf = root.CurrentScaleFactor();
  // Canvas units to pixels, about the screen's centre; the canvas plane projects onto the
  // screen without distortion, with or without a camera.
  const Mat4 toScreen = glm::scale(glm::translate(Mat4(1.0f), Vec3(px.X + px.Width * 0.5f, px.Y + px.Height * 0.5f, 0.0f)),
                                   Vec3(sf, sf, 1.0f));
  return toScreen * root.GetTransform().WorldToLocalMatrix() * object.GetTransform().LocalToWorldMatrix();
}

namespace {
void CollectGraphics(const GameObject& object, std::vector<Graphic*>& out) {
  if (!object.ActiveInHierarchy() || object.IsDestroying()) return;
  for (const auto& c : object.Components()) {
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (g && g->Enabled() && !g->IsDestroying()) out.push_back(g);
  }
  for (const Transform* t : object.GetTransform().Children()) CollectGraphics(t->GetGameObject(), out);
}
}  // namespace

std::vector<Graphic*> Canvas::GraphicsInDrawOrder() const {
  std::vector<Graphic*> out;
  CollectGraphics(GetGameObject(), out);
  return out;
}

void Canvas::EmitQuads(std::vector<QuadBatch>& out) {
  if (!IsActiveAndEnabled() || !IsRootCanvas()) return;
  UpdateLayout();
  QuadBatcher batcher(out, QuadSpace::Screen, SortOrder);
  for (Graphic* g : GraphicsInDrawOrder()) g->AppendQuads(batcher, LocalToScreenMatrix(g->GetGameObject()));
}

}  // namespace tb
