/*
 * Draws a World into an offscreen picture and, if asked, into the window. OnDraw leads: it sizes
 * the targets, picks the camera and lets Collect turn components into draw items, overlay quads
 * and combined chunks; then come shadows, sky, opaque, see-through and label passes, scaling, and
 * screen UI. Relist caches the hierarchy until the World's structure version changes, and _pass
 * and _watch divide that list into entries visited each frame and combined renderers that are only
 * polled. Passes share one instance buffer and _scratch, so each batch is uploaded and drawn
 * before the next is built.
 */
#include "render/Renderer.h"

#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "render/DriverLeakGuard.h"
#include "render/Light.h"
#include "render/LineRenderer.h"
#include "render/Material.h"
#include "render/MeshBuilder.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"
#include "render/ParticleSystem.h"
#include "render/QualitySettings.h"
#include "render/RenderSettings.h"
#include "render/Shaders.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cmath>
#include <iterator>
#include <ctime>
#include <map>
#include <tuple>
#include <typeinfo>

namespace tb {

namespace {
// Counts the floats of one Instance, 80 bytes in all; UploadInstances checks it at compile time.
constexpr size_t kInstanceFloats = 20;  // model matrix 16, colour 4
// The constructor's attribute offsets and the vertex writing in DrawOverlays both rely on this
// layout and must change with it.
constexpr size_t kOverlayFloats = 9;    // position 3, uv 2, colour 4

// With a buffer bound, glVertexAttribPointer takes its pointer argument as a byte offset into that
// buffer.
const void* ByteOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// The meshes particles are drawn with; made once, kept for the process.
const MeshData& ParticleQuad() {
  static const std::shared_ptr<MeshData> quad = MeshBuilder::Quad("ParticleQuad");
  return *quad;
}
const MeshData& ParticleCube() {
  static const std::shared_ptr<MeshData> cube = MeshBuilder::Cube("ParticleCube");
  return *cube;
}

// Gets the six planes of a view from its clip matrix. A point is inside when -w <= x, y, z <= w,
// so each plane is the fourth row plus or minus another; glm indexes by column first, hence the
// rows gathered by hand. The near plane r3 + r2 holds for a depth range of -1 to 1.
void ExtractPlanes(const Mat4& m, Vec4 planes[6]) {
  const Vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
  const Vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
  const Vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
  const Vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  planes[0] = r3 + r0;
  planes[1] = r3 - r0;
  planes[2] = r3 + r1;
  planes[3] = r3 - r1;
  planes[4] = r3 + r2;
  planes[5] = r3 - r2;
  // Dividing by the normal's length turns the plane equation into a distance in world units, which
  // SphereVisible compares with a radius.
  for (int i = 0; i < 6; ++i) {
    const float len = glm::length(Vec3(planes[i]));
    if (len > 0.0f) planes[i] /= len;
  }
}

// Rejects a sphere only when it lies wholly behind one plane: at signed distance -3 a radius of 2
// is out, at -1 it stays. A sphere just outside a corner can still pass, which costs a draw but
// loses nothing.
bool SphereVisible(const Vec4 planes[6], Vec3 centre, float radius) {
  for (int i = 0; i < 6; ++i) {
    if (glm::dot(Vec3(planes[i]), centre) + planes[i].w < -radius) return false;
  }
  return true;
}

// Takes the length of the longest axis, so a scale of (1, 3, 2) gives 3 and a bounding sphere
// grows enough for the most stretched direction.
float MaxScale(const Mat4& m) {
  return std::sqrt(std::max({glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[1]), Vec3(m[1])), glm::dot(Vec3(m[2]), Vec3(m[2]))}));
}

Vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

// This thread's processor time: what drawing costs the game's thread, without the time spent
// waiting for the picture.
double ThreadCpuMilliseconds() {
#ifdef CLOCK_THREAD_CPUTIME_ID
  timespec t{};
  // If the thread clock is missing or fails, a steady wall clock stands in. Only differences
  // between two readings mean anything.
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
#endif
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// ============================================================================================
// Batch keys
// ============================================================================================

bool Renderer::BatchKey::operator<(const BatchKey& o) const {
  // Whatever DrawBatch reads from a key has to be compared here: items whose keys compare equal
  // get one KeyId and are drawn with the first one's settings. Emission.w is left out because
  // KeyFor sets it to 0.
  const auto tie = [](const BatchKey& k) {
    return std::make_tuple(k.Blend, k.Mesh, k.Texture, k.TexST.x, k.TexST.y, k.TexST.z, k.TexST.w, k.Emission.x, k.Emission.y,
                           k.Emission.z, k.Smoothness, k.Lit, k.Fog, k.ReceiveShadows, k.CastShadows, k.Mirrored);
  };
  return tie(*this) < tie(o);
}


// ============================================================================================
// Set-up
// ============================================================================================

Renderer::Renderer(World& world) : _world(world) {
  if (!gl::Loaded()) {
    Log::Error("Renderer made without an OpenGL context: nothing will be drawn");
    return;
  }
  // Building stops at the first program that fails; the buffers below are then not made, and
  // OnDraw, WarmUp and ReadPixels return early on _ready.
  _ready = _surface.Build("surface", shaders::SurfaceVertex, shaders::SurfaceFragment) &&
           _shadow.Build("shadow", shaders::ShadowVertex, shaders::ShadowFragment) &&
           _overlay.Build("overlay", shaders::OverlayVertex, shaders::OverlayFragment) &&
           _sky.Build("sky", shaders::SkyVertex, shaders::SkyFragment);
  if (!_ready) return;
  gl::GenBuffers(1, &_instanceBuffer);
  gl::GenVertexArrays(1, &_overlayVao);
  // The sky pass reads no vertex attributes, but a core profile still needs a vertex array bound
  // for its draw.
  gl::GenVertexArrays(1, &_skyVao);
  gl::GenBuffers(1, &_overlayVertices);
  gl::GenBuffers(1, &_overlayIndices);
  // The vertex array records the buffer behind each attribute pointer and also the element buffer
  // binding, so drawing later needs only this one bind. It is unbound before other buffers are
  // touched, to keep that record intact.
  gl::BindVertexArray(_overlayVao);
  gl::BindBuffer(GL_ARRAY_BUFFER, _overlayVertices);
  const GLsizei stride = kOverlayFloats * sizeof(float);
  gl::EnableVertexAttribArray(GpuCache::Position);
  gl::VertexAttribPointer(GpuCache::Position, 3, GL_FLOAT, GL_FALSE, stride, ByteOffset(0));
  gl::EnableVertexAttribArray(GpuCache::UV);
  gl::VertexAttribPointer(GpuCache::UV, 2, GL_FLOAT, GL_FALSE, stride, ByteOffset(3 * sizeof(float)));
  gl::EnableVertexAttribArray(GpuCache::Color);
  gl::VertexAttribPointer(GpuCache::Color, 4, GL_FLOAT, GL_FALSE, stride, ByteOffset(5 * sizeof(float)));
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _overlayIndices);
  gl::BindVertexArray(0);
  gl::BindBuffer(GL_ARRAY_BUFFER, 0);
  // A shadow map always exists, so that the shadow sampler is valid even with shadows off.
  EnsureShadowMap(1);

  // Sampler units are stored in the program, so setting them once is enough: unit 0 for the
  // surface texture and unit 1 for the shadow map. OnDraw and DrawBatch bind to the same units.
  _surface.Use();
  gl::Uniform1i(_surface.Uniform("uTexture"), 0);
  gl::Uniform1i(_surface.Uniform("uShadowMap"), 1);
  _overlay.Use();
  gl::Uniform1i(_overlay.Uniform("uTexture"), 0);
  gl::UseProgram(0);
}

// Deletes the GL objects the renderer holds. GL ignores the name 0, so parts that were not made,
// such as the resolve buffer without multisampling, need no test.
Renderer::~Renderer() {
  if (!gl::Loaded()) return;
  const GLuint buffers[] = {_instanceBuffer, _overlayVertices, _overlayIndices};
  gl::DeleteBuffers(3, buffers);
  gl::DeleteVertexArrays(1, &_overlayVao);
  gl::DeleteVertexArrays(1, &_skyVao);
  gl::DeleteFramebuffers(1, &_shadowFbo);
  gl::DeleteTextures(1, &_shadowMap);
  const GLuint fbos[] = {_target.Fbo, _target.ResolveFbo, _target.PresentFbo};
  gl::DeleteFramebuffers(3, fbos);
  const GLuint rbos[] = {_target.Color, _target.Depth, _target.ResolveColor, _target.PresentColor};
  gl::DeleteRenderbuffers(4, rbos);
}

// Sizes are raised to at least 1, so a window with no area still gives a valid viewport. The game
// area is stored as given and clamped where it is used.
void Renderer::SetOutput(int framebufferWidth, int framebufferHeight, Rect gameArea) {
  _fbWidth = std::max(1, framebufferWidth);
  _fbHeight = std::max(1, framebufferHeight);
  _gameArea = gameArea;
}

// Keeps up to three framebuffers: the scene at its scaled size, a single-sample copy of it when
// multisampling is on, and the present picture at the size of the game area. They are rebuilt
// together, and only when a size or the sample count changes.
void Renderer::EnsureTarget(int width, int height, int samples) {
  const int gameW = std::max(1, static_cast<int>(_gameArea.Width)), gameH = std::max(1, static_cast<int>(_gameArea.Height));
  if (samples > 0) {
    GLint most = 0;
    gl::GetIntegerv(GL_MAX_SAMPLES, &most);
    // The limit is applied before the comparison below. A request for 16 on a driver that allows 8
    // then compares as 8 with 8, and the target is not rebuilt each frame.
    samples = std::min(samples, static_cast<int>(most));
  }
  if (_target.Fbo && _target.Width == width && _target.Height == height && _target.Samples == samples &&
      _target.PresentWidth == gameW && _target.PresentHeight == gameH) {
    return;
  }
  const GLuint fbos[] = {_target.Fbo, _target.ResolveFbo, _target.PresentFbo};
  if (_target.Fbo) gl::DeleteFramebuffers(3, fbos);
  const GLuint rbos[] = {_target.Color, _target.Depth, _target.ResolveColor, _target.PresentColor};
  if (_target.Fbo) gl::DeleteRenderbuffers(4, rbos);
  // Clears the deleted names as well; otherwise ResolveFbo would keep a dead one when the new
  // target has no samples.
  _target = {};
  _target.Width = width;
  _target.Height = height;
  _target.Samples = samples;
  _target.PresentWidth = gameW;
  _target.PresentHeight = gameH;

  // Makes a framebuffer with one colour buffer and leaves both bound; a sample count of 0 gives
  // ordinary storage.
  const auto makeColor = [](GLuint& fbo, GLuint& rbo, int samplesWanted, int w, int h) {
    gl::GenFramebuffers(1, &fbo);
    gl::GenRenderbuffers(1, &rbo);
    gl::BindRenderbuffer(GL_RENDERBUFFER, rbo);
    gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, samplesWanted, GL_RGBA8, w, h);
    gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbo);
  };
  makeColor(_target.Fbo, _target.Color, samples, width, height);
  // Attaches to the scene framebuffer that makeColor has just left bound. Depth must use the same
  // sample count as colour, or the framebuffer is incomplete.
  gl::GenRenderbuffers(1, &_target.Depth);
  gl::BindRenderbuffer(GL_RENDERBUFFER, _target.Depth);
  gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _target.Depth);
  if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Log::Error("The scene's drawing target ({0}x{1}, {2} samples) is not usable", width, height, samples);
  }
  if (samples > 0) makeColor(_target.ResolveFbo, _target.ResolveColor, 0, width, height);
  makeColor(_target.PresentFbo, _target.PresentColor, 0, gameW, gameH);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
}

// A new size reallocates the storage under the same texture name, so only the first call creates
// GL objects.
void Renderer::EnsureShadowMap(int size) {
  if (_shadowMap && _shadowSize == size) return;
  if (!_shadowMap) {
    gl::GenTextures(1, &_shadowMap);
    gl::GenFramebuffers(1, &_shadowFbo);
  }
  _shadowSize = size;
  gl::BindTexture(GL_TEXTURE_2D, _shadowMap);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // In compare mode a shadow sampler returns the result of testing a reference depth against the
  // stored one, and linear filtering can blend neighbouring results.
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl::BindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadowMap, 0);
  // There is no colour attachment, so the draw and read buffers are set to none for the
  // framebuffer to count as complete.
  const GLenum none = GL_NONE;
  gl::DrawBuffers(1, &none);
  gl::ReadBuffer(GL_NONE);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::BindTexture(GL_TEXTURE_2D, 0);
}

// ============================================================================================
// Gathering what to draw
// ============================================================================================

Renderer::BatchKey Renderer::KeyFor(const GpuMesh* gpu, const Material& material, bool castShadows, bool receiveShadows,
                                    bool mirrored) {
  BatchKey k;
  k.Mesh = gpu;
  k.Texture = material.MainTexture.Get();
  k.TexST = Vec4(material.TextureScale, material.TextureOffset);
  k.Emission = Vec4(Rgb(material.Emission), 0.0f);
  k.Smoothness = material.Smoothness;
  k.Blend = static_cast<int>(material.Blend);
  k.Lit = material.Lit;
  k.Fog = material.Fog;
  // An unlit material takes no shadows, so folding the flag to false lets unlit items that differ
  // only in it share a batch.
  k.ReceiveShadows = receiveShadows && material.Lit;
  // Only opaque materials cast. AddItem relies on this flag to decide whether an item out of view
  // is still worth keeping.
  k.CastShadows = castShadows && material.Blend == BlendMode::Opaque;
  k.Mirrored = mirrored;
  return k;
}

// Sorts one mesh with its pose into the opaque or see-through list; a mesh the cache gives no GPU
// copy for adds nothing. A shadow caster outside the view is kept with Visible false, because its
// shadow may fall into view: DrawShadows uses it and DrawItems passes over it.
void Renderer::AddItem(const MeshData& mesh, const Material& material, Vec4 color, const Mat4& model, bool castShadows,
                       bool receiveShadows, const Vec3& cameraPos, uint32_t order) {
  const GpuMesh* gpu = _cache.Mesh(mesh);
  if (!gpu) return;
  DrawItem item;
  // A negative determinant means the pose mirrors the mesh and flips its winding. Scale (-1, 1, 1)
  // gives -1 and counts as mirrored; (-1, -1, 1) gives 1 and does not. DrawBatch turns the front
  // face to match.
  item.Key = KeyFor(gpu, material, castShadows, receiveShadows, glm::determinant(glm::mat3(model)) < 0.0f);
  const BatchKey& k = item.Key;
  item.Data = {model, color};
  item.Order = order;
  // Items compare by a small number from here on; the full key is compared once per item.
  item.KeyId = _keyIds.try_emplace(k, static_cast<uint32_t>(_keyIds.size())).first->second;
  const Vec3 centre = Vec3(model * Vec4(gpu->LocalBounds.Center, 1.0f));
  const float radius = glm::length(gpu->LocalBounds.Extents) * MaxScale(model);
  item.Depth = glm::length(centre - cameraPos);
  item.Visible = SphereVisible(_frustum, centre, radius);
  if (!item.Visible) ++_stats.Culled;
  if (!item.Visible && !k.CastShadows) return;
  (material.Blend == BlendMode::Opaque ? _opaque : _transparent).push_back(item);
}

// Returns the set of roles a component plays, as bits, so the dynamic casts run once per concrete
// type and not per component per frame. A type met under a second type_info address would just get
// another entry with the same bits.
uint8_t Renderer::KindsOf(const Component& component) {
  const std::type_info* type = &typeid(component);
  for (const TypeKinds& known : _kinds) {
    if (known.Type == type) return known.Kinds;
  }
  // A type met for the first time: what it is, asked once.
  const Component* c = &component;
  uint8_t kinds = 0;
  if (dynamic_cast<const OverlaySource*>(c)) kinds |= kOverlayKind;
  // Mesh, line and particle exclude one another, in the same order as the branches in Collect; the
  // other roles can be combined freely.
  if (dynamic_cast<const MeshRenderer*>(c)) {
    kinds |= kMeshKind;
  } else if (dynamic_cast<const LineRenderer*>(c)) {
    kinds |= kLineKind;
  } else if (dynamic_cast<const ParticleSystem*>(c)) {
    kinds |= kParticleKind;
  }
  if (dynamic_cast<const MeshFilter*>(c)) kinds |= kFilterKind;
  if (dynamic_cast<const Light*>(c)) kinds |= kLightKind;
  if (dynamic_cast<const RenderSettings*>(c)) kinds |= kSettingsKind;
  if (dynamic_cast<const Camera*>(c)) kinds |= kCameraKind;
  _kinds.push_back({type, kinds});
  return kinds;
}

const MeshFilter* Renderer::FirstMeshFilter(const GameObject& object) {
  // As GameObject::GetComponent<MeshFilter>, through the types already sorted: the walk has
  // just read these components, so this costs no trip to memory.
  for (const auto& owned : object.Components()) {
    const Component* c = owned.get();
    if (!c->IsDestroying() && (KindsOf(*c) & kFilterKind)) return static_cast<const MeshFilter*>(c);
  }
  return nullptr;
}

// Rebuilds _entries and splits their indices between _pass and _watch. Both lists end up
// ascending, which the merges in WatchCombined and PollCombined need.
void Renderer::Relist() {
  // Depth first in child order from each loaded scene's roots, as World::WalkActive goes, but
  // into inactive objects too: their activity is read each frame, so switching an object on
  // or off needs no new list.
  _entries.clear();
  std::vector<Transform*> stack;
  const std::vector<Transform*> roots = _world.LoadedRoots();
  // Pushed in reverse so that the first root is popped first. Children get the same treatment
  // below: A, B, C go on as C, B, A and come off as A, B, C.
  stack.assign(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    GameObject& o = t->GetGameObject();
    for (const auto& owned : o.Components()) {
      Component* c = owned.get();
      // A mesh filter draws nothing by itself and is reached through its renderer's entry, so its
      // bit alone does not earn a place in the list.
      const uint8_t kinds = KindsOf(*c) & ~kFilterKind;
      if (kinds == 0) continue;
      // Entries hold raw pointers, which is why MainCamera and Collect compare the structure
      // version before they read the list.
      Listed e{c, &o, kinds, nullptr, false};
      if (kinds & kMeshKind) e.Filter = FirstMeshFilter(o);
      _entries.push_back(e);
    }
    const auto& children = t->Children();
    for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i]);
  }
  _listedVersion = _world.StructureVersion();
  // Renderers already combined stay watched: a new list costs the walk, not a new look at
  // every renderer.
  _pass.clear();
  _watch.clear();
  for (uint32_t i = 0; i < _entries.size(); ++i) {
    Listed& e = _entries[i];
    // Only a component that is nothing but a mesh renderer may be watched; one with a further role
    // must be visited each frame for that role.
    e.Watched = e.Kinds == kMeshKind && e.Filter && _batcher.Combined(*static_cast<const MeshRenderer*>(e.Item));
    (e.Watched ? _watch : _pass).push_back(i);
  }
  // Stays set until a Collect with a camera has told the batcher which renderers to keep and ended
  // its frame with a sweep.
  _sweepPending = true;
}

// Moves the entries in joined from _pass to _watch. With _pass {0, 1, 2, 3} and joined {1, 3},
// _pass becomes {0, 2}. Collect fills joined while walking _pass in order, so it is already sorted
// for the merge.
void Renderer::WatchCombined(const std::vector<uint32_t>& joined) {
  // The pass keeps what must be looked at each frame; combined renderers are only watched.
  _pass.erase(std::remove_if(_pass.begin(), _pass.end(), [&](uint32_t i) { return _entries[i].Watched; }), _pass.end());
  std::vector<uint32_t> merged;
  merged.reserve(_watch.size() + joined.size());
  std::merge(_watch.begin(), _watch.end(), joined.begin(), joined.end(), std::back_inserter(merged));
  _watch.swap(merged);
}

void Renderer::PollCombined() {
  // A combined renderer goes back into the pass (at its place in the hierarchy) only when
  // something the batcher holds of it may have changed.
  std::vector<uint32_t>& changed = _changed;
  changed.clear();
  // Compacts _watch in place, with kept trailing the read position. If entry 3 of {1, 3, 5}
  // changed, _watch becomes {1, 5}, and merging 3 into a _pass of {0, 2, 4} gives {0, 2, 3, 4}.
  size_t kept = 0;
  for (const uint32_t i : _watch) {
    Listed& e = _entries[i];
    const auto& mr = *static_cast<const MeshRenderer*>(e.Item);
    const bool same = !mr.IsDestroying() && mr.Enabled() && e.Object->ActiveInHierarchy() && e.Filter &&
                      !e.Filter->IsDestroying() && _batcher.Unchanged(mr, *e.Filter);
    if (same) {
      _watch[kept++] = i;
    } else {
      e.Watched = false;
      changed.push_back(i);
    }
  }
  _watch.resize(kept);
  if (changed.empty()) return;
  std::vector<uint32_t> merged;
  merged.reserve(_pass.size() + changed.size());
  std::merge(_pass.begin(), _pass.end(), changed.begin(), changed.end(), std::back_inserter(merged));
  _pass.swap(merged);
}

Camera* Renderer::MainCamera() {
  // As Camera::Main chooses: the first active object tagged MainCamera whose first camera is
  // enabled.
  if (_world.StructureVersion() != _listedVersion) Relist();
  // Components of one object sit side by side in the list, so remembering the last object is
  // enough to consider only its first live camera. If that one is disabled, a second camera on the
  // same object is not tried.
  const GameObject* lastObject = nullptr;
  for (const Listed& e : _entries) {
    if (!(e.Kinds & kCameraKind) || e.Object == lastObject) continue;
    if (e.Item->IsDestroying() || !e.Object->ActiveInHierarchy()) continue;
    lastObject = e.Object;
    if (e.Object->CompareTag("MainCamera") && e.Item->Enabled()) return static_cast<Camera*>(e.Item);
  }
  return nullptr;
}

// Fills this frame's draw items, overlay quads, light and settings from the cached list. Without a
// camera the light, settings and quads are still gathered, so screen UI can be drawn, but no draw
// items are made and the batcher is left alone.
void Renderer::Collect(const Camera* camera) {
  _opaque.clear();
  _transparent.clear();
  _keyIds.clear();
  _batches.clear();
  _batchSource.clear();
  uint32_t sources = 0;
  const Vec3 cameraPos = camera ? camera->GetTransform().Position() : Vec3(0.0f);
  const Quat cameraRot = camera ? camera->GetTransform().Rotation() : IdentityQuat();
  uint32_t order = 0;
  _light = nullptr;
  _settings = nullptr;
  if (_world.StructureVersion() != _listedVersion) Relist();
  if (camera) {
    _batcher.BeginFrame();
    // The renderers the sweep at the end of this frame must keep: the listed combined ones.
    if (_sweepPending) {
      for (const uint32_t i : _watch) _batcher.Keep(*static_cast<const MeshRenderer*>(_entries[i].Item));
    }
    // Must come before the pass below, so that a renderer that has changed is offered to the
    // batcher again in this same frame.
    PollCombined();
  }
  const GameObject* settingsObject = nullptr;
  std::vector<uint32_t>& joined = _joined;
  joined.clear();
  for (const uint32_t index : _pass) {
    Listed& e = _entries[index];
    Component* c = e.Item;
    const uint8_t kinds = e.Kinds;
    // Only mesh renderers are dropped here for being disabled. Other components go on, because a
    // disabled RenderSettings still has to claim its object below.
    if (c->IsDestroying() || !e.Object->ActiveInHierarchy() || ((kinds & kMeshKind) && !c->Enabled())) {
      // A mesh renderer not drawn gives up its place (in a chunk too).
      if (camera && (kinds & kMeshKind)) _batcher.Forget(*static_cast<MeshRenderer*>(c));
      continue;
    }
    GameObject& o = *e.Object;
    // As Light::Main and RenderSettings::Current choose, found on this pass instead of two
    // walks more: the first enabled light, the first object's settings if they are enabled.
    if ((kinds & kSettingsKind) && settingsObject != &o) {
      settingsObject = &o;
      if (!_settings && c->Enabled()) _settings = dynamic_cast<RenderSettings*>(c);
    }
      // Stands after the settings block on purpose: a disabled first RenderSettings marks its
      // object there, which keeps a second one on that object from being taken.
      if (!c->Enabled()) continue;
      if ((kinds & kLightKind) && !_light) _light = dynamic_cast<Light*>(c);
      if (kinds & kOverlayKind) {
        dynamic_cast<OverlaySource*>(c)->EmitQuads(_batches);
        // Tags just the batches this source has added. Growing from 3 to 5 fills slots 3 and 4
        // with its number, by which DrawOverlays later groups them.
        _batchSource.resize(_batches.size(), sources++);
      }
      if (!camera) continue;
      if (kinds & kMeshKind) {
        auto* mr = static_cast<MeshRenderer*>(c);
        // Still renderers are drawn by their combined chunk; the batcher says which are not.
        StaticBatcher::Shown shown;
        if (e.Filter && e.Filter->IsDestroying()) e.Filter = FirstMeshFilter(o);
        if (!_batcher.Offer(*mr, e.Filter, shown)) {
          // Only a renderer that has really joined a chunk is moved to the watch list; one that is
          // merely not shown stays in the pass and is offered again next frame.
          if (e.Filter && kinds == kMeshKind && _batcher.Combined(*mr)) {
            e.Watched = true;
            joined.push_back(index);
          }
          continue;
        }
        AddItem(*shown.Mesh, *shown.SurfaceMaterial, shown.Color, shown.Model, shown.CastShadows, shown.ReceiveShadows, cameraPos,
                order++);
      } else if (kinds & kLineKind) {
        auto* line = static_cast<LineRenderer*>(c);
        const MeshData& ribbon = line->BuildRibbon(cameraPos);
        // The identity matrix means that the ribbon's vertices are taken as world positions.
        AddItem(ribbon, line->DrawnMaterial(), line->DrawnColor().ToVec4(), Mat4(1.0f), line->CastShadows, line->ReceiveShadows,
                cameraPos, order++);
      } else if (kinds & kParticleKind) {
        auto* ps = static_cast<ParticleSystem*>(c);
        const bool meshes = ps->RenderMode == ParticleRenderMode::Mesh;
        const MeshData& mesh = meshes ? (ps->Mesh ? *ps->Mesh.Get() : ParticleCube()) : ParticleQuad();
        const Material& material = ps->DrawnMaterial();
        const Color tint = ps->DrawnColor();
        const Mat4 space = ps->WorldSpace ? Mat4(1.0f) : o.GetTransform().LocalToWorldMatrix();
        // The whole system shares one order number. With the shared depth set below, its particles
        // have equal sort keys, and a different item at the very same distance still cannot fall
        // between them.
        const uint32_t systemOrder = order++;
        const size_t first = _transparent.size();
        for (const Particle& p : ps->Particles()) {
          const Vec3 at = Vec3(space * Vec4(p.Position, 1.0f));
          const float size = ps->CurrentSize(p);
          // Quads take the camera's rotation so that they face it, while mesh particles keep their
          // own. The product scales first, then turns, then moves.
          const Mat4 model = glm::translate(Mat4(1.0f), at) * glm::mat4_cast(meshes ? p.Rotation : cameraRot) *
                             glm::scale(Mat4(1.0f), Vec3(size));
          const Color pc = ps->CurrentColor(p);
          AddItem(mesh, material, Vec4(pc.r * tint.r, pc.g * tint.g, pc.b * tint.b, pc.a * tint.a), model, ps->CastShadows,
                  ps->ReceiveShadows, cameraPos, systemOrder);
        }
        // See-through particles sort as one by the system's distance and draw together.
        const float depth = glm::length(o.GetTransform().Position() - cameraPos);
        // Starts at the size noted before the loop, so only this system's items are changed.
        // Particles with an opaque material went to the other list and keep their own depth.
        for (size_t i = first; i < _transparent.size(); ++i) _transparent[i].Depth = depth;
      }
  }
  if (camera) {
    // Done after the loop, because it erases from _pass, which the loop walks.
    if (!joined.empty()) WatchCombined(joined);
    // After a new list the renderers it no longer holds are let go; between lists, the pass
    // gives up the places of those it does not draw.
    _batcher.EndFrame(_sweepPending);
    _sweepPending = false;
  }
}

// ============================================================================================
// Shadows
// ============================================================================================

Mat4 Renderer::FitShadow(const Camera& camera, Vec3 lightDir, float distance, int size) const {
  // A sphere round the part of the view that gets shadows keeps the map's footprint the same
  // whichever way the camera turns, so shadow edges do not crawl.
  const Transform& t = camera.GetTransform();
  // The shadowed range reaches at least one unit past the near plane unless the far plane is
  // closer. Near 0.3 and far 1000 with a distance of 50 gives 50; a distance of 0 gives 1.3.
  const float nearD = camera.NearClip, farD = std::min(camera.FarClip, std::max(distance, camera.NearClip + 1.0f));
  const float tanHalf = std::tan(camera.FieldOfView * Deg2Rad * 0.5f), aspect = camera.Aspect();
  Vec3 corners[8];
  int n = 0;
  for (float d : {nearD, farD}) {
    for (float sy : {-1.0f, 1.0f}) {
      for (float sx : {-1.0f, 1.0f}) {
        // The view looks along +z, and half its height at depth d is d times the tangent of half
        // the vertical angle: at 90 degrees and d = 10 that is 10, widened by the aspect for x.
        const Vec3 local(sx * d * tanHalf * aspect, sy * d * tanHalf, d);
        corners[n++] = t.Position() + t.Rotation() * local;
      }
    }
  }
  Vec3 centre(0.0f);
  for (const Vec3& c : corners) centre += c / 8.0f;
  float radius = 0.0f;
  for (const Vec3& c : corners) radius = std::max(radius, glm::length(c - centre));
  // Rounding up, say 41.3 to 42, hides small float differences between frames, which would
  // otherwise change the texel size and undo the snapping below.
  radius = std::ceil(radius);

  // A light shining almost straight up or down is nearly parallel to the up axis, which cannot
  // then fix the roll, so forward is used instead.
  const Quat rotation = LookRotation(lightDir, std::abs(lightDir.y) > 0.99f ? Axis::Forward : Axis::Up);
  // Snap the centre to whole texels in the light's view.
  const float texel = 2.0f * radius / static_cast<float>(size);
  // Works in the light's own axes, where map texels line up with x and y. With radius 32 and size
  // 1024 a texel is 0.0625, so x = 5.10 becomes 81 texels, or 5.0625.
  Vec3 inLight = glm::inverse(rotation) * centre;
  inLight.x = std::floor(inLight.x / texel) * texel;
  inLight.y = std::floor(inLight.y / texel) * texel;
  centre = rotation * inLight;
  const float back = radius * 3.0f;  // casters behind the view still throw shadows into it
  const Mat4 world = glm::translate(Mat4(1.0f), centre - lightDir * back) * glm::mat4_cast(rotation);
  const Mat4 view = glm::inverse(world);
  // The light's eye stands three radii before the centre, so a depth of four radii just reaches
  // the far side of the sphere. The -1 to 1 depth range is the one ExtractPlanes expects.
  const Mat4 projection = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.0f, back + radius);
  return projection * view;
}

// Renders the depth of casters as seen from the light. It leaves its own framebuffer and viewport
// set and culling off, so OnDraw has to restore these before drawing the scene.
void Renderer::DrawShadows(const Mat4& lightViewProj) {
  gl::BindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
  gl::Viewport(0, 0, _shadowSize, _shadowSize);
  gl::DepthMask(GL_TRUE);
  gl::Clear(GL_DEPTH_BUFFER_BIT);
  gl::Disable(GL_CULL_FACE);  // thin and open meshes (the tube) must cast from both sides
  gl::Enable(GL_POLYGON_OFFSET_FILL);
  // Pushes stored depth slightly away from the light, more on steep slopes, so that lit surfaces
  // do not shade themselves.
  gl::PolygonOffset(1.5f, 3.0f);
  _shadow.Use();
  gl::UniformMatrix4fv(_shadow.Uniform("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
  Vec4 planes[6];
  ExtractPlanes(lightViewProj, planes);

  std::vector<const DrawItem*> casters;
  casters.reserve(_opaque.size());
  for (const DrawItem& item : _opaque) {
    if (!item.Key.CastShadows) continue;
    // The sphere is centred on the object's origin, not its bounds, so the offset of the bounds is
    // added to the radius: extents of length 2, offset 1 and scale 3 give 9.
    const Vec3 centre(item.Data.Model[3]);
    const float radius = glm::length(item.Key.Mesh->LocalBounds.Extents) * MaxScale(item.Data.Model) +
                         glm::length(item.Key.Mesh->LocalBounds.Center) * MaxScale(item.Data.Model);
    if (SphereVisible(planes, centre, radius)) casters.push_back(&item);
  }
  // Grouped by mesh alone, since this pass sets no material state; items that need separate draws
  // in DrawItems can share one here.
  std::sort(casters.begin(), casters.end(), [](const DrawItem* a, const DrawItem* b) { return a->Key.Mesh < b->Key.Mesh; });
  for (size_t i = 0; i < casters.size();) {
    size_t j = i;
    _scratch.clear();
    while (j < casters.size() && casters[j]->Key.Mesh == casters[i]->Key.Mesh) _scratch.push_back(casters[j++]->Data);
    const GpuMesh& mesh = *casters[i]->Key.Mesh;
    UploadInstances(mesh, _scratch.data(), _scratch.size());
    gl::DrawElementsInstanced(GL_TRIANGLES, mesh.IndexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(_scratch.size()));
    ++_stats.DrawCalls;
    ++_stats.ShadowDrawCalls;
    i = j;
  }
  // Chunk vertices already carry their members' poses, so one instance with an identity matrix is
  // enough.
  const Instance identity{Mat4(1.0f), Vec4(1.0f)};
  for (const StaticBatcher::Chunk& chunk : _batcher.Chunks()) {
    if (chunk.Members.empty() || !chunk.CastShadows) continue;
    if (!SphereVisible(planes, chunk.WorldBounds.Center, glm::length(chunk.WorldBounds.Extents))) continue;
    const GpuMesh* mesh = _cache.Mesh(*chunk.Mesh);
    if (!mesh) continue;
    UploadInstances(*mesh, &identity, 1);
    gl::DrawElementsInstanced(GL_TRIANGLES, mesh->IndexCount, GL_UNSIGNED_INT, nullptr, 1);
    ++_stats.DrawCalls;
    ++_stats.ShadowDrawCalls;
  }
  gl::BindVertexArray(0);
  gl::Disable(GL_POLYGON_OFFSET_FILL);
}

// ============================================================================================
// Drawing
// ============================================================================================

void Renderer::UploadInstances(const GpuMesh& mesh, const Instance* instances, size_t count) {
  // Breaks the build if Instance gains a field or padding, because the attribute offsets below
  // assume tightly packed floats.
  static_assert(sizeof(Instance) == kInstanceFloats * sizeof(float));
  gl::BindVertexArray(mesh.Vao);
  gl::BindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
  const size_t bytes = count * sizeof(Instance);
  // Capacity is in bytes and at least doubles when it grows: 800 with 880 needed becomes 1600, so
  // slowly rising counts do not enlarge it each time.
  if (bytes > _instanceCapacity) {
    _instanceCapacity = std::max(bytes, _instanceCapacity * 2);
  }
  // Orphan the old storage so that the driver need not wait for the previous draw.
  gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_instanceCapacity), nullptr, GL_STREAM_DRAW);
  gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances);
  // The mesh's vertex array reads each instance's matrix and colour from the buffer.
  const GLsizei stride = sizeof(Instance);
  // A matrix attribute takes four consecutive locations, one column each, so i = 2 starts at byte
  // 32. The divisor of 1 advances them per instance instead of per vertex. The mesh's vertex array
  // stays bound for the draw that follows.
  for (GLuint i = 0; i < 4; ++i) {
    gl::EnableVertexAttribArray(GpuCache::InstanceModel + i);
    gl::VertexAttribPointer(GpuCache::InstanceModel + i, 4, GL_FLOAT, GL_FALSE, stride, ByteOffset(i * 4 * sizeof(float)));
    gl::VertexAttribDivisor(GpuCache::InstanceModel + i, 1);
  }
  gl::EnableVertexAttribArray(GpuCache::InstanceColor);
  gl::VertexAttribPointer(GpuCache::InstanceColor, 4, GL_FLOAT, GL_FALSE, stride, ByteOffset(16 * sizeof(float)));
  gl::VertexAttribDivisor(GpuCache::InstanceColor, 1);
}

// Draws count copies of one mesh with one set of surface settings. The caller must have the
// surface program in use and the blend state set, as neither is touched here.
void Renderer::DrawBatch(const BatchKey& key, const Instance* instances, size_t count) {
  const GpuMesh& mesh = *key.Mesh;
  UploadInstances(mesh, instances, count);

  const bool textured = key.Texture != nullptr;
  if (textured) {
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, _cache.Texture(*key.Texture));
  }
  // Untextured batches leave the previous texture bound on unit 0; this flag tells the shader
  // whether to use it.
  gl::Uniform1i(_surface.Uniform("uHasTexture"), textured ? 1 : 0);
  gl::Uniform4f(_surface.Uniform("uTexST"), key.TexST.x, key.TexST.y, key.TexST.z, key.TexST.w);
  gl::Uniform1i(_surface.Uniform("uLit"), key.Lit ? 1 : 0);
  gl::Uniform1f(_surface.Uniform("uSmoothness"), key.Smoothness);
  gl::Uniform3f(_surface.Uniform("uEmission"), key.Emission.x, key.Emission.y, key.Emission.z);
  gl::Uniform1i(_surface.Uniform("uShadows"), _shadowsOn && key.ReceiveShadows ? 1 : 0);
  gl::Uniform1i(_surface.Uniform("uFogMode"), key.Fog ? _fogMode : 0);
  const bool additive = key.Blend == static_cast<int>(BlendMode::Additive);
  // Added light fades to nothing in the fog, not to the fog's colour.
  const Vec3 fog = additive ? Vec3(0.0f) : _fogColor;
  gl::Uniform3f(_surface.Uniform("uFogColor"), fog.x, fog.y, fog.z);
  gl::FrontFace(key.Mirrored ? GL_CW : GL_CCW);
  gl::DrawElementsInstanced(GL_TRIANGLES, mesh.IndexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(count));
  ++_stats.DrawCalls;
  _stats.Instances += static_cast<int>(count);
  // A mesh of 36 indices drawn 10 times counts 12 * 10 = 120 triangles.
  _stats.Triangles += static_cast<int64_t>(mesh.IndexCount / 3) * static_cast<int64_t>(count);
}

void Renderer::DrawItems(std::vector<DrawItem>& items, bool transparent) {
  if (transparent) {
    // Far to near; a particle system's particles stay together in one draw.
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
      if (a.Depth != b.Depth) return a.Depth > b.Depth;
      return a.Order < b.Order;
    });
  } else {
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
      if (a.KeyId != b.KeyId) return a.KeyId < b.KeyId;
      return a.Order < b.Order;
    });
  }
  // Joins neighbouring items with the same KeyId into one instanced draw. After the opaque sort
  // that means one draw per key. See-through items in the order A, A, B, A need three, because
  // merging across B would break the far to near order.
  for (size_t i = 0; i < items.size();) {
    // A run starts only at a visible item, so _scratch holds at least one instance when it is
    // drawn; hidden casters inside the run are left out.
    if (!items[i].Visible) {
      ++i;
      continue;
    }
    size_t j = i;
    _scratch.clear();
    while (j < items.size() && items[j].KeyId == items[i].KeyId) {
      if (items[j].Visible) _scratch.push_back(items[j].Data);
      ++j;
    }
    const BatchKey& key = items[i].Key;
    if (transparent) {
      gl::BlendFunc(GL_SRC_ALPHA, key.Blend == static_cast<int>(BlendMode::Additive) ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
    DrawBatch(key, _scratch.data(), _scratch.size());
    i = j;
  }
}

void Renderer::DrawChunks() {
  const Instance identity{Mat4(1.0f), Vec4(1.0f)};
  for (const StaticBatcher::Chunk& chunk : _batcher.Chunks()) {
    if (chunk.Members.empty()) continue;
    const int members = static_cast<int>(chunk.Members.size());
    if (!SphereVisible(_frustum, chunk.WorldBounds.Center, glm::length(chunk.WorldBounds.Extents))) {
      _stats.Culled += members;
      continue;
    }
    const GpuMesh* mesh = _cache.Mesh(*chunk.Mesh);
    if (!mesh) continue;
    // The members' colours and poses are in the chunk's vertices; the material gives the rest.
    DrawBatch(KeyFor(mesh, *chunk.SurfaceMaterial, chunk.CastShadows, chunk.ReceiveShadows, false), &identity, 1);
    // DrawBatch has counted one instance, so a chunk of 12 members adds 11 here and the total
    // speaks of renderers, not chunks.
    _stats.Instances += members - 1;
  }
}

// Sorts and draws the quads of one space. The caller sets blending and depth testing; eye matters
// only for world quads.
void Renderer::DrawOverlays(QuadSpace space, const Mat4& matrix, Vec3 eye) {
  struct Entry {
    const QuadBatch* Batch;
    uint32_t Source;
    float Key;  // sort order, or distance of the source's centre
  };
  std::vector<Entry> batches;
  for (size_t i = 0; i < _batches.size(); ++i) {
    const QuadBatch& b = _batches[i];
    // A batch without four vertices holds no quad. WarmUp fills _batches directly, so an index
    // past the end of _batchSource falls back to source 0.
    if (b.Space == space && b.Vertices.size() >= 4) batches.push_back({&b, i < _batchSource.size() ? _batchSource[i] : 0u, 0.0f});
  }
  if (batches.empty()) return;
  if (space == QuadSpace::Screen) {
    for (Entry& e : batches) e.Key = static_cast<float>(e.Batch->SortOrder);
    // Being stable, the sort leaves batches of equal sort order in the order they were emitted,
    // which follows the hierarchy.
    std::stable_sort(batches.begin(), batches.end(), [](const Entry& a, const Entry& b) { return a.Key < b.Key; });
  } else {
    // See-through letters must be drawn over what lies behind them: far sources first.
    std::map<uint32_t, std::pair<Vec3, size_t>> centres;
    for (const Entry& e : batches) {
      auto& [sum, count] = centres[e.Source];
      // The centre is the mean of all vertices a source emitted, over all its batches, so layers
      // of one label get the same distance. Each entry has at least four vertices, so the count is
      // not zero.
      for (const QuadVertex& v : e.Batch->Vertices) sum += v.Position;
      count += e.Batch->Vertices.size();
    }
    for (Entry& e : batches) {
      const auto& [sum, count] = centres[e.Source];
      e.Key = glm::length(sum / static_cast<float>(count) - eye);
    }
    // One source's batches share one key, so the stable sort keeps their order.
    std::stable_sort(batches.begin(), batches.end(), [](const Entry& a, const Entry& b) { return a.Key > b.Key; });
  }

  _overlay.Use();
  gl::UniformMatrix4fv(_overlay.Uniform("uMatrix"), 1, GL_FALSE, glm::value_ptr(matrix));
  gl::BindVertexArray(_overlayVao);
  std::vector<float> vertices;
  for (const Entry& entry : batches) {
    const QuadBatch* b = entry.Batch;
    // Whole division drops leftover vertices: 10 vertices make 2 quads.
    const size_t quads = b->Vertices.size() / 4;
    // The index pattern is the same for all batches, so the buffer only grows and a smaller batch
    // uses its beginning. Quad 1 gets 4, 5, 6, 4, 6, 7. The capacity counts indices, not bytes.
    if (quads * 6 > _overlayIndexCapacity) {
      _overlayIndexCapacity = std::max(quads * 6, _overlayIndexCapacity * 2);
      std::vector<uint32_t> indices(_overlayIndexCapacity);
      for (size_t q = 0; q * 6 < indices.size(); ++q) {
        const uint32_t v = static_cast<uint32_t>(q * 4);
        const uint32_t quad[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
      }
      gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _overlayIndices);
      gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                     GL_STATIC_DRAW);
    }
    vertices.clear();
    vertices.reserve(quads * 4 * kOverlayFloats);
    for (size_t i = 0; i < quads * 4; ++i) {
      const QuadVertex& v = b->Vertices[i];
      // Screen quads are flattened to 0, inside the projection's -1 to 1 range, so a stray z
      // cannot clip them.
      const float z = space == QuadSpace::Screen ? 0.0f : v.Position.z;
      vertices.insert(vertices.end(), {v.Position.x, v.Position.y, z, v.UV.x, v.UV.y, v.Tint.r, v.Tint.g, v.Tint.b, v.Tint.a});
    }
    gl::BindBuffer(GL_ARRAY_BUFFER, _overlayVertices);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STREAM_DRAW);
    const TextureData* texture = b->Texture.Get();
    if (texture) {
      gl::ActiveTexture(GL_TEXTURE0);
      gl::BindTexture(GL_TEXTURE_2D, _cache.Texture(*texture));
    }
    gl::Uniform1i(_overlay.Uniform("uHasTexture"), texture ? 1 : 0);
    gl::Uniform1i(_overlay.Uniform("uCoverage"), b->AlphaIsCoverage ? 1 : 0);
    gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
    ++_stats.DrawCalls;
    _stats.OverlayQuads += static_cast<int>(quads);
  }
  gl::BindVertexArray(0);
}

void Renderer::OnDraw() {
  _drew = false;
  ++_frameCounter;
  const int interval = QualitySettings::RenderingInterval();
  // The skip flag is cleared even when a forced draw overrides it, so one request drops at most
  // one call.
  if (std::exchange(_skip, false) && !_force) return;
  // The counter also advances on calls that draw nothing. An interval of 3 draws at counts 1, 4
  // and 7.
  if (!_force && interval > 1 && (_frameCounter - 1) % interval != 0) return;
  _force = false;
  if (!_ready || !gl::Loaded()) return;
  // Reset only once a draw is certain, so skipped calls leave the last picture's figures readable.
  _stats = {};
  const double cpuStart = ThreadCpuMilliseconds();

  const QualityLevel& quality = QualitySettings::Current();
  const int gameW = std::max(1, static_cast<int>(_gameArea.Width)), gameH = std::max(1, static_cast<int>(_gameArea.Height));
  const float scale = std::clamp(quality.ResolutionScale, 0.1f, 1.0f);
  // Scene size follows the quality level: a width of 1280 at scale 0.75 gives 960, and very small
  // areas still get one pixel.
  const int sceneW = std::max(1, static_cast<int>(std::lround(static_cast<float>(gameW) * scale)));
  const int sceneH = std::max(1, static_cast<int>(std::lround(static_cast<float>(gameH) * scale)));
  EnsureTarget(sceneW, sceneH, quality.AntiAliasing);

  const auto gatherStart = std::chrono::steady_clock::now();
  Camera* camera = MainCamera();
  if (camera) {
    // The frustum has to be ready before Collect, because AddItem tests each item against it.
    _viewProj = camera->ProjectionMatrix() * camera->ViewMatrix();
    ExtractPlanes(_viewProj, _frustum);
  }
  Collect(camera);
  _stats.GatherMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gatherStart).count();
  // The driver compiles shader variants on first use and keeps part of that for good.
  const DriverLeakGuard guard;

  // --- The 3D scene, into the scaled target ---------------------------------------------------
  gl::BindFramebuffer(GL_FRAMEBUFFER, _target.Fbo);
  gl::Viewport(0, 0, sceneW, sceneH);
  const Color background = camera ? camera->Background : Color(0, 0, 0, 1);
  gl::ClearColor(background.r, background.g, background.b, 1.0f);
  // Clearing depth obeys the depth mask, so writing must be switched on first.
  gl::DepthMask(GL_TRUE);
  gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (camera) {
    const Light* light = _light;
    const RenderSettings* settings = _settings;
    const RenderSettings defaults;
    // Without settings in the scene, the component's own field defaults supply the ambient light
    // and leave fog and sky off.
    const RenderSettings& env = settings ? *settings : defaults;
    _shadowsOn = quality.Shadows && light && light->Shadows != LightShadows::None && light->ShadowStrength > 0.0f;
    const Vec3 lightDir = light ? SafeNormalize(light->Direction()) : Vec3(0, -1, 0);
    Mat4 lightViewProj(1.0f);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    if (_shadowsOn) {
      EnsureShadowMap(std::max(256, quality.ShadowMapSize));
      lightViewProj = FitShadow(*camera, lightDir, light->ShadowDistance, _shadowSize);
      DrawShadows(lightViewProj);
      // DrawShadows has left the shadow map's framebuffer and viewport in place.
      gl::BindFramebuffer(GL_FRAMEBUFFER, _target.Fbo);
      gl::Viewport(0, 0, sceneW, sceneH);
    }
    if (env.Sky) {
      // Behind everything: drawn first, at the far plane, leaving the depth buffer as cleared.
      const Mat4 inverse = glm::inverse(_viewProj);
      _sky.Use();
      gl::UniformMatrix4fv(_sky.Uniform("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inverse));
      const Vec3 top = Rgb(env.SkyTop), horizon = Rgb(env.SkyHorizon);
      gl::Uniform3f(_sky.Uniform("uSkyTop"), top.x, top.y, top.z);
      gl::Uniform3f(_sky.Uniform("uSkyHorizon"), horizon.x, horizon.y, horizon.z);
      gl::Disable(GL_DEPTH_TEST);
      gl::Disable(GL_BLEND);
      gl::Disable(GL_CULL_FACE);
      gl::DepthMask(GL_FALSE);
      gl::BindVertexArray(_skyVao);
      // No vertex data is bound, so the sky's vertex shader has to produce the three corners
      // itself.
      gl::DrawArrays(GL_TRIANGLES, 0, 3);
      gl::BindVertexArray(0);
      ++_stats.DrawCalls;
      gl::DepthMask(GL_TRUE);
      gl::Enable(GL_DEPTH_TEST);
    }
    // Adding 1 keeps 0 free for no fog: Linear is 1, Exponential 2 and ExponentialSquared 3.
    _fogMode = env.Fog ? static_cast<int>(env.Mode) + 1 : 0;
    _fogColor = Rgb(env.FogColor);

    _surface.Use();
    gl::UniformMatrix4fv(_surface.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(_viewProj));
    gl::UniformMatrix4fv(_surface.Uniform("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
    gl::Uniform3f(_surface.Uniform("uLightDir"), lightDir.x, lightDir.y, lightDir.z);
    const Vec3 lightColor = light ? Rgb(light->Color) * light->Intensity : Vec3(0.0f);
    gl::Uniform3f(_surface.Uniform("uLightColor"), lightColor.x, lightColor.y, lightColor.z);
    const Vec3 sky = Rgb(env.AmbientSky) * env.AmbientIntensity, ground = Rgb(env.AmbientGround) * env.AmbientIntensity;
    gl::Uniform3f(_surface.Uniform("uAmbientSky"), sky.x, sky.y, sky.z);
    gl::Uniform3f(_surface.Uniform("uAmbientGround"), ground.x, ground.y, ground.z);
    const Vec3 eye = camera->GetTransform().Position();
    gl::Uniform3f(_surface.Uniform("uCameraPos"), eye.x, eye.y, eye.z);
    gl::Uniform3f(_surface.Uniform("uFogParams"), env.FogStart, env.FogEnd, env.FogDensity);
    gl::Uniform1f(_surface.Uniform("uShadowStrength"), light ? std::clamp(light->ShadowStrength, 0.0f, 1.0f) : 0.0f);
    gl::Uniform1f(_surface.Uniform("uShadowBias"), light ? light->ShadowBias : 0.0f);
    // Soft shadows get the size of one texel in texture units, 1/1024 for a map of 1024; other
    // modes get 0.
    const float texel = light && light->Shadows == LightShadows::Soft ? 1.0f / static_cast<float>(_shadowSize) : 0.0f;
    gl::Uniform2f(_surface.Uniform("uShadowTexel"), texel, texel);
    gl::ActiveTexture(GL_TEXTURE1);
    gl::BindTexture(GL_TEXTURE_2D, _shadowMap);
    gl::ActiveTexture(GL_TEXTURE0);

    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
    gl::Disable(GL_BLEND);
    gl::DepthMask(GL_TRUE);
    DrawItems(_opaque, false);
    DrawChunks();
    gl::Enable(GL_BLEND);
    // See-through surfaces are still tested against the depth of the opaque ones but do not write
    // their own, so none of them hides another.
    gl::DepthMask(GL_FALSE);
    DrawItems(_transparent, true);
    // The last batch may have been a mirrored one, which leaves clockwise as the front face.
    gl::FrontFace(GL_CCW);

    // World labels: tested against the scene's depth, never hiding what is behind them.
    gl::Disable(GL_CULL_FACE);
    gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawOverlays(QuadSpace::World, _viewProj, eye);
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_DEPTH_TEST);
  }

  // --- Scale the scene into the game's area, then the screen UI on top ------------------------
  GLuint source = _target.Fbo;
  // A multisampled buffer can only be copied at equal size, so it is resolved first and scaled in
  // the next step.
  if (_target.Samples > 0) {
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, _target.Fbo);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, _target.ResolveFbo);
    gl::BlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, sceneW, sceneH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = _target.ResolveFbo;
  }
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, source);
  gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, _target.PresentFbo);
  gl::BlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, gameW, gameH, GL_COLOR_BUFFER_BIT,
                      sceneW == gameW && sceneH == gameH ? GL_NEAREST : GL_LINEAR);

  gl::BindFramebuffer(GL_FRAMEBUFFER, _target.PresentFbo);
  gl::Viewport(0, 0, gameW, gameH);
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_CULL_FACE);
  gl::Enable(GL_BLEND);
  // The alpha channel uses its own factors so that the picture stays opaque under half-transparent
  // UI: 0.5 over 1 gives 0.5 + 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  DrawOverlays(QuadSpace::Screen, glm::ortho(0.0f, static_cast<float>(gameW), 0.0f, static_cast<float>(gameH), -1.0f, 1.0f));
  gl::Disable(GL_BLEND);

  // --- Into the window: black bars round the game's area --------------------------------------
  if (_presentToWindow) {
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Viewport(0, 0, _fbWidth, _fbHeight);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, _target.PresentFbo);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const GLint x = static_cast<GLint>(_gameArea.X), y = static_cast<GLint>(_gameArea.Y);
    gl::BlitFramebuffer(0, 0, gameW, gameH, x, y, x + gameW, y + gameH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::BindVertexArray(0);
  gl::UseProgram(0);

  if (_frameCounter % 120 == 0) _cache.Collect();
  _drew = true;
  _stats.CpuMilliseconds = ThreadCpuMilliseconds() - cpuStart;
}

// These are the names WarmUp accepts; a new one also needs its case there, or it is drawn as a lit
// opaque surface.
std::vector<std::string> Renderer::VariantNames() {
  return {"Surface/Opaque", "Surface/Unlit", "Surface/Textured", "Surface/Transparent", "Surface/Additive", "Shadow", "Overlay"};
}

// Draws each named variant once into a 4 by 4 target, so that the driver's first-use work happens
// now and not during play. Unknown names are logged and skipped; the result counts the variants
// drawn, and a name given twice counts twice.
int Renderer::WarmUp(const std::vector<std::string>& variants) {
  if (!_ready || !gl::Loaded()) return 0;
  const DriverLeakGuard guard;
  static const std::shared_ptr<TextureData> white = std::make_shared<TextureData>("WarmUpWhite", 2, 2);
  const MeshData& cube = ParticleCube();
  const GpuMesh* gpu = _cache.Mesh(cube);
  if (!gpu) return 0;
  // A tiny target of its own: nothing on screen changes.
  GLuint fbo = 0, color = 0, depth = 0;
  gl::GenFramebuffers(1, &fbo);
  gl::GenRenderbuffers(1, &color);
  gl::GenRenderbuffers(1, &depth);
  gl::BindRenderbuffer(GL_RENDERBUFFER, color);
  gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, 4, 4);
  gl::BindRenderbuffer(GL_RENDERBUFFER, depth);
  gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_DEPTH_COMPONENT24, 4, 4);
  gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  gl::Viewport(0, 0, 4, 4);
  gl::Enable(GL_DEPTH_TEST);

  const Instance one{Mat4(1.0f), Vec4(1.0f)};
  const std::vector<std::string> known = VariantNames();
  int warmed = 0;
  for (const std::string& name : variants) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      Log::Error("Shader variant {0} is not one the renderer draws with", name);
      continue;
    }
    if (name == "Shadow") {
      _shadow.Use();
      UploadInstances(*gpu, &one, 1);
      gl::DrawElementsInstanced(GL_TRIANGLES, gpu->IndexCount, GL_UNSIGNED_INT, nullptr, 1);
    } else if (name == "Overlay") {
      QuadBatch batch;
      const Color c(1, 1, 1, 1);
      batch.Vertices = {{{0, 0, 0}, {0, 0}, c}, {{1, 0, 0}, {1, 0}, c}, {{1, 1, 0}, {1, 1}, c}, {{0, 1, 0}, {0, 1}, c}};
      batch.Texture = Handle<TextureData>(white.get());
      // DrawOverlays reads its quads from the member, so the test quad replaces the last frame's
      // batches; Collect fills them afresh for the next picture.
      _batches = {batch};
      gl::Enable(GL_BLEND);
      DrawOverlays(QuadSpace::Screen, Mat4(1.0f));
      _batches.clear();
    } else {
      BatchKey key;
      key.Mesh = gpu;
      // Every surface variant other than the unlit one is drawn lit, the transparent and additive
      // ones included.
      key.Lit = name != "Surface/Unlit";
      key.Texture = name == "Surface/Textured" ? white.get() : nullptr;
      key.Blend = static_cast<int>(name == "Surface/Transparent" ? BlendMode::Transparent
                                   : name == "Surface/Additive"  ? BlendMode::Additive
                                                                  : BlendMode::Opaque);
      _surface.Use();
      gl::ActiveTexture(GL_TEXTURE1);
      gl::BindTexture(GL_TEXTURE_2D, _shadowMap);
      gl::ActiveTexture(GL_TEXTURE0);
      if (key.Blend != static_cast<int>(BlendMode::Opaque)) {
        gl::Enable(GL_BLEND);
        gl::BlendFunc(GL_SRC_ALPHA, key.Blend == static_cast<int>(BlendMode::Additive) ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      } else {
        gl::Disable(GL_BLEND);
      }
      DrawBatch(key, &one, 1);
    }
    ++warmed;
  }
  // Waits until the GPU has carried out the draws, so their cost is paid before this returns.
  gl::Finish();
  gl::Disable(GL_BLEND);
  gl::BindVertexArray(0);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::DeleteFramebuffers(1, &fbo);
  const GLuint rbos[] = {color, depth};
  gl::DeleteRenderbuffers(2, rbos);
  // Warm-up draws went through the normal counters and must not show up as a frame's figures.
  _stats = {};
  return warmed;
}

// Returns the present picture, screen UI included, as four bytes per pixel with the bottom row
// first, as GL delivers it. Before the first draw there is no present framebuffer, and the result
// is empty with width and height set to 0.
std::vector<uint8_t> Renderer::ReadPixels(int& width, int& height) const {
  width = _target.PresentWidth;
  height = _target.PresentHeight;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  if (!_ready || !gl::Loaded() || !_target.PresentFbo || pixels.empty()) {
    width = height = 0;
    return {};
  }
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, _target.PresentFbo);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return pixels;
}

}  // namespace tb
