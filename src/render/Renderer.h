#pragma once
// Draws the World through the main camera: a forward renderer with one directional light and
// its shadow map, hemisphere ambient, fog, instanced meshes, lines and particles, then the
// quads of every OverlaySource (world labels with depth, screen UI on top, in pixels).
//
// It exists only where there is a GL context: the app shell makes it after loading GL
// (gl::Load). Headless runs never make it; components simulate without it.
//
// Frame: the 3D scene is drawn into an off-screen target at the quality level's resolution
// scale (multisampled when the level asks), scaled into the game's area of the window, and
// the screen quads are drawn over it at full resolution.

#include "engine/Input.h"
#include "engine/WorldService.h"
#include "render/GlProgram.h"
#include "render/GpuCache.h"
#include "render/QuadBatch.h"
#include "render/StaticBatcher.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace tb {

class World;
class Camera;
class Component;
class GameObject;
class Light;
class Material;
class MeshFilter;
class RenderSettings;

/// What the last drawn frame cost.
struct RenderStats {
  int DrawCalls = 0;        ///< every draw call, shadow pass included
  int ShadowDrawCalls = 0;
  int Instances = 0;        ///< objects, particles and lines drawn in the main pass (combined ones included)
  int Culled = 0;           ///< renderers outside the view
  int64_t Triangles = 0;
  int OverlayQuads = 0;
  double GatherMilliseconds = 0.0;  ///< CPU time spent finding and sorting what to draw
  double CpuMilliseconds = 0.0;     ///< processor time of the drawing thread for the frame (not the waits)
};

class Renderer : public WorldService {
 public:
  explicit Renderer(World& world);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// After every other service's drawing work.
  int Order() const override { return 1000; }
  void OnDraw() override;

  /// The framebuffer's size and the game's area in it (pixels, origin bottom-left).
  void SetOutput(int framebufferWidth, int framebufferHeight, Rect gameArea);
  /// True when the shaders built (false: nothing can be drawn; an error line said why).
  bool Ready() const { return _ready; }
  /// True when the last frame was drawn (the rendering interval skips frames).
  bool DrewThisFrame() const { return _drew; }
  /// Draws the next frame even if the rendering interval would skip it (screenshots).
  void ForceNextFrame() { _force = true; }
  /// Leaves the next frame undrawn (a frame of play that another drawn frame follows at once).
  void SkipNextFrame() { _skip = true; }
  /// False when frames are only read back (screenshots): the game's area is then not copied
  /// into the window, which nobody sees. True by default.
  void SetPresentToWindow(bool present) { _presentToWindow = present; }
  const RenderStats& Stats() const { return _stats; }
  /// Names of the pipeline states the renderer draws with ("Surface/Opaque", "Shadow" ...).
  static std::vector<std::string> VariantNames();
  /// Draws each named state once into a scratch target so the driver compiles it now; returns
  /// how many were drawn. Unknown names are reported (one error line each) and skipped.
  int WarmUp(const std::vector<std::string>& variants);

  /// The game's area of the last drawn frame, as RGBA bytes bottom row first.
  std::vector<uint8_t> ReadPixels(int& width, int& height) const;

 private:
  struct Instance {
    Mat4 Model;
    Vec4 Color;
  };
  struct BatchKey {
    const GpuMesh* Mesh = nullptr;
    const TextureData* Texture = nullptr;
    Vec4 TexST{1, 1, 0, 0};
    Vec4 Emission{0.0f};
    float Smoothness = 0.0f;
    int Blend = 0;
    bool Lit = true, Fog = true, ReceiveShadows = true, CastShadows = true, Mirrored = false;
    bool operator<(const BatchKey& o) const;
  };
  struct DrawItem {
    BatchKey Key;
    Instance Data;
    float Depth = 0.0f;  // distance from the camera, for sorting see-through items
    uint32_t Order = 0;  // keeps a particle system's particles together
    uint32_t KeyId = 0;  // the same number for the same key within one frame
    bool Visible = true; // in the camera's view (items outside it may still cast shadows)
  };
  struct Target {
    GLuint Fbo = 0, Color = 0, Depth = 0;  // renderbuffers
    GLuint ResolveFbo = 0, ResolveColor = 0;      // single-sample copy of a multisampled scene
    GLuint PresentFbo = 0, PresentColor = 0;      // the game's area at full size, UI included
    int Width = 0, Height = 0, Samples = 0;
    int PresentWidth = 0, PresentHeight = 0;
  };

  void Collect(const Camera* camera);
  /// Lists again what the renderer draws (see _entries).
  void Relist();
  /// Moves the renderers combined this frame from the pass to the watched.
  void WatchCombined(const std::vector<uint32_t>& joined);
  /// Takes back into the pass the watched renderers that may have changed.
  void PollCombined();
  /// What Camera::Main gives, found in the list.
  Camera* MainCamera();
  /// What the renderer does with components of `component`'s type (kind bits below).
  uint8_t KindsOf(const Component& component);
  /// The object's first mesh filter not being destroyed, or null.
  const MeshFilter* FirstMeshFilter(const GameObject& object);
  void AddItem(const MeshData& mesh, const Material& material, Vec4 color, const Mat4& model, bool castShadows,
               bool receiveShadows, const Vec3& cameraPos, uint32_t order);
  void EnsureTarget(int width, int height, int samples);
  void EnsureShadowMap(int size);
  Mat4 FitShadow(const Camera& camera, Vec3 lightDir, float distance, int size) const;
  void DrawShadows(const Mat4& lightViewProj);
  void DrawItems(std::vector<DrawItem>& items, bool transparent);
  /// The combined chunks of still renderers (opaque, after the opaque items).
  void DrawChunks();
  static BatchKey KeyFor(const GpuMesh* gpu, const Material& material, bool castShadows, bool receiveShadows, bool mirrored);
  void DrawBatch(const BatchKey& key, const Instance* instances, size_t count);
  /// Screen batches by sort order; world batches far to near by their source's centre (a
  /// source's own batches, outline then letters, keep their order).
  void DrawOverlays(QuadSpace space, const Mat4& matrix, Vec3 eye = Vec3(0.0f));
  /// Fills the instance buffer and points `mesh`'s vertex array (left bound) at it.
  void UploadInstances(const GpuMesh& mesh, const Instance* instances, size_t count);

  World& _world;
  bool _ready = false;
  bool _drew = false;
  bool _force = false;
  bool _skip = false;
  bool _presentToWindow = true;
  int _fbWidth = 540, _fbHeight = 1170;
  Rect _gameArea{0, 0, 540, 1170};

  GlProgram _surface, _shadow, _overlay, _sky;
  GpuCache _cache;
  StaticBatcher _batcher;
  Target _target;
  GLuint _shadowFbo = 0, _shadowMap = 0;
  int _shadowSize = 0;
  GLuint _instanceBuffer = 0;
  size_t _instanceCapacity = 0;
  GLuint _overlayVao = 0, _overlayVertices = 0, _overlayIndices = 0;
  GLuint _skyVao = 0;  // no attributes: the sky's triangle comes from the vertex index
  size_t _overlayIndexCapacity = 0;

  // Component types by what the renderer does with them: found once per type, so that the
  // walk over every object costs no casts for the many that draw nothing.
  static constexpr uint8_t kOverlayKind = 1, kMeshKind = 2, kLineKind = 4, kParticleKind = 8, kLightKind = 16,
                           kSettingsKind = 32, kFilterKind = 64, kCameraKind = 128;
  struct TypeKinds {
    const std::type_info* Type;
    uint8_t Kinds;
  };
  std::vector<TypeKinds> _kinds;
  // Every component the renderer does something with, of the loaded scenes' objects (active
  // or not) in hierarchy order: listed again only when the World's structure changed, so a
  // frame looks at these and not at every object.
  struct Listed {
    Component* Item;
    GameObject* Object;
    uint8_t Kinds;
    const MeshFilter* Filter;  // a mesh renderer's: its object's first mesh filter
    bool Watched;              // combined in a chunk: polled for changes instead of drawn
  };
  std::vector<Listed> _entries;
  uint64_t _listedVersion = 0;
  // Indices into _entries, ascending (hierarchy order): what the frame looks at, and the
  // combined renderers only checked for a change.
  std::vector<uint32_t> _pass, _watch, _changed, _joined;
  bool _sweepPending = false;
  const Light* _light = nullptr;             // this frame's, found on the walk
  const RenderSettings* _settings = nullptr;

  std::vector<DrawItem> _opaque, _transparent;
  std::map<BatchKey, uint32_t> _keyIds;  // this frame's distinct keys
  std::vector<QuadBatch> _batches;
  std::vector<uint32_t> _batchSource;  // which overlay source emitted each batch
  std::vector<Instance> _scratch;
  Mat4 _viewProj{1.0f};
  bool _shadowsOn = false;
  int _fogMode = 0;
  Vec3 _fogColor{0.0f};
  Vec4 _frustum[6];
  RenderStats _stats;
  int _frameCounter = 0;
};

}  // namespace tb
