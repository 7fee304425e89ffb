/*
 * Builds the whole demo scene in code: track, lighting, tube, cubes, rider, camera, effects and
 * screen elements, with small helpers for the repeated kinds of object. The track comes first
 * because the rails, cubes and gate labels are placed from it. Follower, Rotator and Rider form a
 * chain in which DemoRide moves the first along the track and turns the second round the axis,
 * carrying rider and camera along. DemoRide is added last, when the parts it drives exist and can
 * be handed to it.
 */
#include "app/DemoScene.h"

#include "app/DemoRide.h"
#include "engine/Camera.h"
#include "engine/World.h"
#include "render/Light.h"
#include "render/LineRenderer.h"
#include "render/Material.h"
#include "render/MeshBuilder.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"
#include "render/ParticleSystem.h"
#include "render/RenderSettings.h"
#include "render/SplineMesh.h"
#include "render/TextLabel.h"
#include "render/ui/Button.h"
#include "render/ui/Canvas.h"
#include "render/ui/Image.h"
#include "render/ui/RectTransform.h"
#include "render/ui/SafeArea.h"
#include "render/ui/UIText.h"

#include <array>
#include <cmath>

namespace tb {

namespace {
constexpr float kTubeRadius = 6.0f;

// Returns the renderer so that a caller can go on to adjust it, as WallCube does with its colour.
MeshRenderer& AddMesh(GameObject& o, MeshData* mesh, const char* material) {
  o.AddComponent<MeshFilter>().SetSharedMesh(mesh);
  auto& r = o.AddComponent<MeshRenderer>();
  r.SetSharedMaterial(Material::Find(material));
  return r;
}

GameObject& Part(World& world, const char* name, Transform& parent, const char* mesh, const char* material, Vec3 at,
                 Vec3 scale, Vec3 euler = Vec3(0.0f)) {
  GameObject& o = world.CreateObject(name, &parent);
  o.GetTransform().SetLocalPosition(at);
  o.GetTransform().SetLocalScale(scale);
  o.GetTransform().SetLocalEulerAngles(euler);
  AddMesh(o, Assets::Find<MeshData>(mesh), material);
  return o;
}

// A UI element under `parent` with its rectangle.
RectTransform& Element(World& world, const char* name, Transform& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                       Vec2 position, Vec2 size) {
  GameObject& o = world.CreateObject(name, &parent);
  auto& r = o.AddComponent<RectTransform>();
  r.SetAnchors(anchorMin, anchorMax);
  r.Pivot = pivot;
  r.AnchoredPosition = position;
  r.SizeDelta = size;
  return r;
}

UIText& Text(GameObject& o, const char* text, float size, Color color) {
  auto& t = o.AddComponent<UIText>();
  t.Text = text;
  t.FontSize = size;
  t.Color = color;
  return t;
}

// A label floating in the world, facing the camera.
TextLabel& Label(World& world, const char* name, Transform& parent, Vec3 at, const char* text, float size) {
  GameObject& o = world.CreateObject(name, &parent);
  o.GetTransform().SetLocalPosition(at);
  auto& label = o.AddComponent<TextLabel>();
  label.Text = text;
  label.FontSize = size;
  label.EffectDistance = 0.08f;
  return label;
}

// A cube standing on the tube's wall `distance` along the track at `angle` round it.
void WallCube(World& world, Transform& parent, const SplineComponent& track, float distance, float angle, float size, Color color) {
  // The centre sits half an edge in from the wall, so the cube's base rests on it: a size of 1.1
  // gives a radius of 6 - 0.55 = 5.45. The colour is an override on the renderer, which lets all
  // cubes share the DemoCube material.
  const SplineComponent::Placement at = track.PlaceAt(distance / track.Length(), angle, kTubeRadius - size * 0.5f);
  GameObject& cube = world.CreateObject("Cube", &parent);
  cube.GetTransform().SetPositionAndRotation(at.Position, at.Rotation);
  cube.GetTransform().SetLocalScale(Vec3(size));
  AddMesh(cube, Assets::Find<MeshData>("Cube"), "DemoCube").SetColorOverride(color);
}
}  // namespace

void RegisterDemoScene(World& world) { world.RegisterScene("demo", &BuildDemoScene); }

bool BuildDemoScene(World& world, const std::string&) {
  GameObject& trackObject = world.CreateObject("Track");
  auto& track = trackObject.AddComponent<SplineComponent>();
  std::vector<SplineComponent::ControlPoint> points;
  for (Vec3 p : {Vec3{0, 0, -10}, Vec3{0, 0, 20}, Vec3{6, -3, 55}, Vec3{18, -7, 90}, Vec3{22, -10, 125}, Vec3{12, -12, 160},
                 Vec3{-2, -13, 195}, Vec3{-8, -14, 230}, Vec3{-4, -15, 260}}) {
    points.push_back({p, Axis::Up, 0.0f});
  }
  // Must come before anything that asks the track for its length or a placement, which the gates
  // and cubes below do.
  track.SetPoints(std::move(points));

  // --- Light, fog and the tube ------------------------------------------------------------
  const Color sky(0.64f, 0.82f, 0.95f, 1.0f);
  GameObject& environment = world.CreateObject("Environment");
  auto& settings = environment.AddComponent<RenderSettings>();
  settings.Fog = true;
  // The camera's background uses this same colour, so the far end of the tube fades into it. Fog
  // is complete at 80 units, well inside the camera's far clip of 200.
  settings.FogColor = sky;
  settings.FogStart = 10.0f;
  settings.FogEnd = 80.0f;
  settings.AmbientSky = Color(0.58f, 0.64f, 0.76f, 1.0f);
  settings.AmbientGround = Color(0.36f, 0.32f, 0.34f, 1.0f);

  GameObject& sun = world.CreateObject("Sun");
  sun.GetTransform().SetEulerAngles(Vec3(58.0f, 28.0f, 0.0f));
  auto& light = sun.AddComponent<Light>();
  light.Intensity = 0.7f;
  light.ShadowStrength = 0.7f;
  light.ShadowDistance = 45.0f;

  // The tube, ridden inside; light from outside never reaches in, so it casts no shadow.
  trackObject.AddComponent<MeshFilter>();
  // Sits on the track's own object and leaves Spline unset; the rails are separate objects and
  // have to be given the track.
  auto& tube = trackObject.AddComponent<SplineMesh>();
  tube.Radius = kTubeRadius;
  tube.Segments = 64;
  tube.TextureLength = 6.0f;
  auto& tubeRenderer = trackObject.AddComponent<MeshRenderer>();
  tubeRenderer.SetSharedMaterial(Material::Find("DemoTube"));
  tubeRenderer.CastShadows = false;

  // Two rails along the floor: thin strips of the same sweep.
  for (float side : {-1.0f, 1.0f}) {
    GameObject& rail = world.CreateObject(side < 0 ? "RailLeft" : "RailRight", &trackObject.GetTransform());
    rail.AddComponent<MeshFilter>();
    auto& strip = rail.AddComponent<SplineMesh>();
    strip.Spline = Handle<SplineComponent>(&track);
    // Slightly inside the tube's radius, so the strip doesn't lie in the same surface as the wall
    // and flicker against it.
    strip.Radius = kTubeRadius - 0.02f;
    strip.Segments = 2;
    // Each strip is 5 degrees wide and FromAngle stays the smaller on both sides: -54.5 to -49.5
    // on the left, 49.5 to 54.5 on the right. That leaves the gates, whose cubes are centred
    // within 36 degrees of the floor's middle, between the rails.
    strip.FromAngle = 52.0f * side - 2.5f;
    strip.ToAngle = 52.0f * side + 2.5f;
    strip.TextureLength = 0.0f;
    auto& r = rail.AddComponent<MeshRenderer>();
    r.SetSharedMaterial(Material::Find("DemoTubeRim"));
    r.CastShadows = false;
  }

  // --- Cubes: gates of five across the floor, and blocks scattered on the walls ------------
  GameObject& cubes = world.CreateObject("Cubes");
  const std::array<Color, 5> palette = {Color(1.0f, 0.33f, 0.45f), Color(1.0f, 0.74f, 0.18f), Color(0.3f, 0.8f, 0.45f),
                                        Color(0.3f, 0.6f, 1.0f), Color(0.72f, 0.42f, 1.0f)};
  for (int gate = 0; gate < 8; ++gate) {
    for (int i = 0; i < 5; ++i) {
      // Gates stand at 26, 48 and so on up to 180 units, each with cubes at -36, -18, 0, 18 and 36
      // degrees. Adding the gate number to the colour index shifts the palette by one from gate to
      // gate, so gate 1 starts with the second colour.
      WallCube(world, cubes.GetTransform(), track, 26.0f + 22.0f * static_cast<float>(gate), -36.0f + 18.0f * static_cast<float>(i), 1.1f,
               palette[static_cast<size_t>((gate + i) % 5)]);
    }
  }
  // Each gate carries its value above it.
  for (int gate = 0; gate < 3; ++gate) {
    // Only the first three gates, at 26, 48 and 70 units, get a label. The loop's bound has to
    // match the length of the values array below. The holder takes the frame on the tube's axis,
    // so the label's height of -6 + 2.6 = -3.4 puts it 2.6 above the floor.
    const SplineSample f = track.Evaluate((26.0f + 22.0f * static_cast<float>(gate)) / track.Length());
    GameObject& holder = world.CreateObject("GateValue", &cubes.GetTransform());
    holder.GetTransform().SetPositionAndRotation(f.Position, f.Rotation);
    const char* values[] = {"x2", "+50", "x3"};
    Label(world, "Value", holder.GetTransform(), {0, -kTubeRadius + 2.6f, 0}, values[gate], 1.3f).Color = Color(1.0f, 0.95f, 0.55f, 1);
  }
  for (int i = 0; i < 60; ++i) {
    const float d = 14.0f + 3.3f * static_cast<float>(i);
    // Even cubes go to one side and odd ones to the other, 70 to just under 150 degrees from the
    // floor's middle, clear of gates and rails. For i = 3, 111 mod 80 is 31, so the angle is -101.
    // Plain arithmetic instead of random numbers gives the same layout on every run.
    const float a = (i % 2 == 0 ? 1.0f : -1.0f) * (70.0f + std::fmod(static_cast<float>(i) * 37.0f, 80.0f));
    // Sizes run from 0.7 to just under 1.1; i = 3 gives 0.7 + 0.4 * 0.854, about 1.04.
    WallCube(world, cubes.GetTransform(), track, d, a, 0.7f + 0.4f * std::fmod(static_cast<float>(i) * 0.618f, 1.0f),
             palette[static_cast<size_t>(i % 5)]);
  }

  // --- The rider, his camera, his path and his effects -------------------------------------
  GameObject& follower = world.CreateObject("Follower");
  GameObject& rotator = world.CreateObject("Rotator", &follower.GetTransform());
  GameObject& rider = world.CreateObject("Rider", &rotator.GetTransform());
  // The rider's origin is at his feet, 5.98 below the axis, and the parts under him are placed by
  // their height above it. DemoRide's RiderRadius doesn't move him; it places the path and the
  // confetti.
  rider.GetTransform().SetLocalPosition(Vec3(0, -(kTubeRadius - 0.02f), 0));
  Part(world, "Board", rider.GetTransform(), "Cube", "DemoBoard", {0, 0.1f, 0}, {0.75f, 0.1f, 1.7f});
  Part(world, "Body", rider.GetTransform(), "Capsule", "DemoRider", {0, 1.05f, 0}, {0.62f, 0.55f, 0.5f});
  Part(world, "Head", rider.GetTransform(), "Sphere", "DemoSkin", {0, 1.95f, 0.05f}, Vec3(0.5f));
  Part(world, "Cap", rider.GetTransform(), "Sphere", "DemoBoard", {0, 2.08f, 0.0f}, {0.52f, 0.28f, 0.52f});

  Label(world, "Number", rider.GetTransform(), {0, 2.75f, 0}, "100", 0.6f);

  GameObject& camera = world.CreateObject("Main Camera", &rotator.GetTransform());
  camera.SetTag("MainCamera");
  // Being under the rotator, the camera turns with the rider, so he keeps his place on the screen
  // while the tube seems to roll. It hangs 1.4 below the axis and 8.5 behind him.
  camera.GetTransform().SetLocalPosition(Vec3(0, -kTubeRadius + 4.6f, -8.5f));
  camera.GetTransform().SetLocalEulerAngles(Vec3(19.0f, 0, 0));
  auto& cam = camera.AddComponent<Camera>();
  cam.FieldOfView = 62.0f;
  cam.Background = sky;
  cam.FarClip = 200.0f;

  // Stays outside the rider's chain, like the confetti, because DemoRide places both from track
  // positions. Only the look is set here; the number of points and their positions come from
  // DemoRide, which also scrolls the tiled texture.
  GameObject& path = world.CreateObject("Path");
  auto& line = path.AddComponent<LineRenderer>();
  line.SetSharedMaterial(Material::Find("DemoPath"));
  line.SetWidth(1.0f);
  line.EndWidth = 0.5f;
  line.TextureMode = LineTextureMode::Tile;
  line.EndColor = Color(1, 1, 1, 0.15f);

  GameObject& confetti = world.CreateObject("Confetti");
  auto& burst = confetti.AddComponent<ParticleSystem>();
  burst.SetSharedMaterial(Material::Find("DemoConfetti"));
  burst.RenderMode = ParticleRenderMode::Mesh;
  // With no looping, no play on awake and an emission rate of zero, confetti appears only when
  // DemoRide plays the system, and then from Bursts alone.
  burst.Looping = false;
  burst.PlayOnAwake = false;
  burst.Duration = 1.0f;
  burst.EmissionRate = 0.0f;
  burst.Bursts = {{0.0f, 70, 1, 0.1f}};
  burst.Shape = ParticleShape::Sphere;
  burst.ShapeRadius = 0.6f;
  burst.StartSpeed = 7.5f;
  burst.SpeedVariation = 0.6f;
  burst.StartLifetime = 1.8f;
  burst.LifetimeVariation = 0.3f;
  burst.StartSize = 0.28f;
  burst.SizeVariation = 0.4f;
  burst.EndSize = 0.4f;
  burst.GravityModifier = 1.1f;
  burst.AngularSpeed = 400.0f;
  burst.StartColor = Color(1.0f, 0.85f, 0.25f);
  burst.CastShadows = true;

  GameObject& sparkles = world.CreateObject("Sparkles", &rotator.GetTransform());
  sparkles.GetTransform().SetLocalPosition(Vec3(0, -2.0f, 22.0f));
  // Turned round to blow back at the rider from 22 units ahead. At a speed of 26 for 0.9 seconds a
  // sparkle covers about 23.4 units, enough to just pass him before it ends.
  sparkles.GetTransform().SetLocalEulerAngles(Vec3(0, 180.0f, 0));
  auto& speed = sparkles.AddComponent<ParticleSystem>();
  speed.SetSharedMaterial(Material::Find("DemoSparkle"));
  speed.EmissionRate = 40.0f;
  speed.Shape = ParticleShape::Cone;
  speed.ShapeRadius = 4.0f;
  speed.ShapeAngle = 4.0f;
  speed.StartSpeed = 26.0f;
  speed.StartLifetime = 0.9f;
  speed.StartSize = 0.18f;
  speed.EndSize = 0.2f;
  // Fades in over the first fifth of a sparkle's life and out over the rest, so none pops in or
  // out of view.
  speed.ColorOverLifetime.AlphaKeys = {{0.0f, 0.0f}, {0.2f, 1.0f}, {1.0f, 0.0f}};

  // --- The screen: level, boost bar and the boost button, inside the safe area -------------
  GameObject& canvasObject = world.CreateObject("Canvas");
  canvasObject.AddComponent<Canvas>();
  RectTransform& safe = Element(world, "SafeArea", canvasObject.GetTransform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // Fitted while building, so the ride's own SafeArea handle is left unset and its first frame
  // skips the fitting.
  SafeArea::Fit(safe);
  RectTransform& panel = Element(world, "TopPanel", safe.GetTransform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {-80, 260});
  panel.GetGameObject().AddComponent<Image>().Color = Color(0.08f, 0.1f, 0.24f, 0.55f);
  RectTransform& level = Element(world, "Level", panel.GetTransform(), {0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  Text(level.GetGameObject(), "LEVEL 1", 80.0f, Color(1, 1, 1, 1));
  RectTransform& back = Element(world, "BoostBack", panel.GetTransform(), {0.1f, 0.16f}, {0.9f, 0.42f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  back.GetGameObject().AddComponent<Image>().Color = Color(0.13f, 0.14f, 0.26f, 1.0f);
  RectTransform& fill = Element(world, "BoostFill", back.GetTransform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto& bar = fill.GetGameObject().AddComponent<Image>();
  bar.Color = Color(0.3f, 0.92f, 0.45f, 1.0f);
  // Starts empty to match DemoRide's charge, which begins at zero and is written to this bar on
  // each update.
  bar.FillAmount = 0.0f;
  bar.RaycastTarget = false;

  RectTransform& button = Element(world, "BoostButton", safe.GetTransform(), {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 150}, {600, 180});
  button.GetGameObject().AddComponent<Image>().Color = Color(1.0f, 0.5f, 0.16f, 1.0f);
  auto& press = button.GetGameObject().AddComponent<Button>();
  RectTransform& caption = Element(world, "Caption", button.GetTransform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  Text(caption.GetGameObject(), "BOOST", 86.0f, Color(1, 1, 1, 1)).Effect = TextEffect::Shadow;

  // Goes on the follower because DemoRide moves the object it sits on. Track is the one handle it
  // can't do without: its update returns at once when that is unset, whereas the other parts are
  // skipped one by one.
  auto& ride = follower.AddComponent<DemoRide>();
  ride.BoostBar = Handle<Image>(&bar);
  // The name must match the one DemoRide::Call compares with; for any other it returns false and
  // no boost starts.
  press.OnClick.push_back({Handle<Component>(&ride), "Boost"});
  ride.Track = Handle<SplineComponent>(&track);
  ride.Rotator = Handle<Transform>(&rotator.GetTransform());
  ride.Path = Handle<LineRenderer>(&line);
  ride.Confetti = Handle<ParticleSystem>(&burst);
  return true;
}

}  // namespace tb
