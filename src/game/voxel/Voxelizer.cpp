/*
 * Turns a creature description in JSON into coloured grid cells and those into the templates the
 * game loads. Voxelize reads shapes and cut planes through CreatureReader, which collects errors
 * so that one run can report several, and goes on to fill the grid only if none was found. Shapes
 * act in file order on a sparse grid, and a later one overrides what an earlier one left. The
 * filled cells are then flagged, sorted into parts and handed to TemplateJson. Colours travel as
 * palette indices, which CellTemplateJson and PaletteTexture use as cell numbers.
 */
#include "game/voxel/Voxelizer.h"

#include "engine/FieldReader.h"
#include "game/voxel/VoxelAssets.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace tb {

namespace {

using ContentJson::Element;
using ContentJson::Member;

// ---------------------------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------------------------

enum class ShapeKind { Box, Sphere, Ellipsoid, Capsule, Cylinder };
// Add fills cells and takes over those already filled, Paint recolours filled cells only, and
// Carve empties them. The result therefore depends on the order of the shapes.
enum class ShapeMode { Add, Paint, Carve };

// A shape as the grid tests it. Points are tested in the shape's own frame; a mirrored shape
// tests the point's mirror image instead of keeping a mirrored copy of its geometry.
struct Shape {
  ShapeKind Kind = ShapeKind::Box;
  ShapeMode Mode = ShapeMode::Add;
  int Part = 0;
  int Color = 0;
  bool Mirrored = false;
  Vec3 Center{0.0f};
  Vec3 Half{0.5f};  // box half size, or ellipsoid radii
  Quat Rotation = IdentityQuat();
  // Ends of the axis of a capsule or cylinder; the other kinds leave them unused.
  Vec3 From{0.0f}, To{0.0f};
  // RadiusTo is the radius at To, and the radius runs evenly from one end to the other. A sphere
  // uses Radius alone.
  float Radius = 0.5f, RadiusTo = 0.5f;

  bool Contains(Vec3 p) const {
    // A point on the surface counts as inside: cells exactly on a radius stay symmetric.
    constexpr float eps = 1e-4f;
    // Flipping the point instead of the shape gives the same answer: a sphere at x = 2 contains
    // the flipped point of x = -2.
    if (Mirrored) p.x = -p.x;
    switch (Kind) {
      case ShapeKind::Box: {
        // The inverse rotation brings the point into the box's frame, where a turned box is tested
        // as an upright one.
        const Vec3 l = glm::inverse(Rotation) * (p - Center);
        return std::abs(l.x) <= Half.x + eps && std::abs(l.y) <= Half.y + eps && std::abs(l.z) <= Half.z + eps;
      }
      case ShapeKind::Sphere: return glm::length(p - Center) <= Radius + eps;
      case ShapeKind::Ellipsoid: {
        // Dividing by the radii turns the ellipsoid into a unit sphere. ReadShape refuses radii of
        // 0 or less, so the division holds.
        const Vec3 l = (glm::inverse(Rotation) * (p - Center)) / Half;
        return glm::dot(l, l) <= 1.0f + eps;
      }
      case ShapeKind::Capsule:
      case ShapeKind::Cylinder: {
        const Vec3 axis = To - From;
        const float len2 = glm::dot(axis, axis);
        // Place of the point along the axis, 0 at From and 1 at To. With From (0, 0, 0), To (0, 4,
        // 0) and the point (1, 1, 0) it is 4 / 16 = 0.25. If both ends coincide it is 0 and the
        // shape acts as a sphere of Radius.
        float t = len2 > 0.0f ? glm::dot(p - From, axis) / len2 : 0.0f;
        // This test gives the cylinder its flat ends. A capsule skips it, so points past an end
        // are measured from that end, which makes a round cap.
        if (Kind == ShapeKind::Cylinder && (t < -eps || t > 1.0f + eps)) return false;
        t = std::clamp(t, 0.0f, 1.0f);
        // Radii 2 and 1 give 1.75 at a quarter of the way.
        const float r = Radius + (RadiusTo - Radius) * t;
        return glm::length(p - (From + axis * t)) <= r + eps;
      }
    }
    return false;
  }

  // Conservative bounds in the creature's space (mirror included).
  void Bounds(Vec3& lo, Vec3& hi) const {
    switch (Kind) {
      case ShapeKind::Box: {
        lo = Vec3(1e30f);
        hi = Vec3(-1e30f);
        for (int i = 0; i < 8; ++i) {
          // The three low bits of i pick the sign on each axis, which runs through all eight
          // corners.
          const Vec3 corner((i & 1) ? Half.x : -Half.x, (i & 2) ? Half.y : -Half.y, (i & 4) ? Half.z : -Half.z);
          const Vec3 w = Center + Rotation * corner;
          lo = glm::min(lo, w);
          hi = glm::max(hi, w);
        }
        break;
      }
      case ShapeKind::Sphere:
        lo = Center - Vec3(Radius);
        hi = Center + Vec3(Radius);
        break;
      case ShapeKind::Ellipsoid: {
        // The largest radius serves for every axis, so the bounds hold however the ellipsoid is
        // turned.
        const float r = std::max({Half.x, Half.y, Half.z});
        lo = Center - Vec3(r);
        hi = Center + Vec3(r);
        break;
      }
      case ShapeKind::Capsule:
      case ShapeKind::Cylinder: {
        // The larger radius is used at both ends; a tapered shape gets bounds wider than needed,
        // which costs tests but loses no cell.
        const float r = std::max(Radius, RadiusTo);
        lo = glm::min(From, To) - Vec3(r);
        hi = glm::max(From, To) + Vec3(r);
        break;
      }
    }
    if (Mirrored) {
      // Negating swaps the two limits: 1 to 3 becomes -3 to -1. Both are worked out before either
      // is written back.
      const float a = -hi.x, b = -lo.x;
      lo.x = a;
      hi.x = b;
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Reading the creature file
// ---------------------------------------------------------------------------------------------

class CreatureReader {
 public:
  // Both arguments are kept by reference and must outlive the reader.
  CreatureReader(const VoxelPalette& palette, const ContentErrorSink& errors) : _palette(palette), _errors(errors) {}
  bool Ok() const { return _ok; }

  // Records the error and lets reading go on; Voxelize asks Ok() once, after everything has been
  // read.
  void Fail(const std::string& path, const std::string& message) {
    _errors.Add(path, message);
    _ok = false;
  }

  // The pointer leads into the given object and lives as long as it does. Null means that the
  // error is already reported, so callers just stop.
  const Json* Need(const Json& object, const char* key, const std::string& path) {
    auto it = object.find(key);
    if (it == object.end()) {
      Fail(Member(path, key), "missing");
      return nullptr;
    }
    return &*it;
  }

  // The value is written before its range is tested, so after a false return `out` may hold the
  // refused number. A number too large for a float becomes infinite and is refused as well.
  bool Number(const Json& j, const std::string& path, float& out, bool positive) {
    if (!j.is_number()) {
      Fail(path, "expected a number, got " + ContentJson::Describe(j));
      return false;
    }
    out = j.get<float>();
    if (!std::isfinite(out) || (positive && out <= 0.0f)) {
      Fail(path, "expected a number above 0, got " + ContentJson::Describe(j));
      return false;
    }
    return true;
  }

  bool Vector(const Json& j, const std::string& path, Vec3& out) {
    // Errors go to a list of their own first, so that they can pass through Fail and clear _ok;
    // writing straight to the sink would leave Ok() true.
    std::vector<ContentError> found;
    const ContentErrorSink sink{_errors.File, &found};
    if (!FieldReader::ReadValue(j, ValueRef(&out), path, sink)) {
      for (auto& e : found) Fail(e.Path, e.Message);
      if (found.empty()) Fail(path, "expected [x, y, z], got " + ContentJson::Describe(j));
      return false;
    }
    return true;
  }

  // A missing key counts as success and leaves `out` at the caller's default.
  bool OptionalVector(const Json& object, const char* key, const std::string& path, Vec3& out) {
    auto it = object.find(key);
    return it == object.end() || Vector(*it, Member(path, key), out);
  }

  bool NeedVector(const Json& object, const char* key, const std::string& path, Vec3& out) {
    const Json* j = Need(object, key, path);
    return j && Vector(*j, Member(path, key), out);
  }

  bool NeedNumber(const Json& object, const char* key, const std::string& path, float& out) {
    const Json* j = Need(object, key, path);
    return j && Number(*j, Member(path, key), out, true);
  }

  // One shape of a part; `into` gets it (twice with "mirror": true).
  void ReadShape(const Json& j, const std::string& path, int part, std::vector<Shape>& into) {
    if (!j.is_object()) return Fail(path, "expected a shape object, got " + ContentJson::Describe(j));
    Shape s;
    s.Part = part;
    static const std::pair<const char*, ShapeKind> kinds[] = {{"box", ShapeKind::Box},
                                                              {"sphere", ShapeKind::Sphere},
                                                              {"ellipsoid", ShapeKind::Ellipsoid},
                                                              {"capsule", ShapeKind::Capsule},
                                                              {"cylinder", ShapeKind::Cylinder}};
    const Json* body = nullptr;
    std::string bodyPath;
    for (const auto& [key, kind] : kinds) {
      if (auto it = j.find(key); it != j.end()) {
        // A shape object names exactly one kind. A second kind key is an error, not a second
        // shape.
        if (body) return Fail(path, "expected one shape (box, sphere, ellipsoid, capsule or cylinder), got two");
        body = &*it;
        bodyPath = Member(path, key);
        s.Kind = kind;
      }
    }
    if (!body) return Fail(path, "expected one of \"box\", \"sphere\", \"ellipsoid\", \"capsule\", \"cylinder\"");
    if (!body->is_object()) return Fail(bodyPath, "expected an object, got " + ContentJson::Describe(*body));

    for (const auto& [key, value] : j.items()) {
      static const std::set<std::string> known{"box", "sphere", "ellipsoid", "capsule", "cylinder", "color", "mode", "mirror"};
      // Does not return, so several unknown members of one shape are each reported.
      if (!known.count(key)) Fail(Member(path, key), "unknown member; expected a shape, \"color\", \"mode\" or \"mirror\"");
    }
    if (auto it = j.find("mode"); it != j.end()) {
      // A value that is not a string becomes empty here and ends in the error branch, while a
      // missing "mode" keeps Add.
      const std::string mode = it->is_string() ? it->get<std::string>() : "";
      if (mode == "add") s.Mode = ShapeMode::Add;
      else if (mode == "paint") s.Mode = ShapeMode::Paint;
      else if (mode == "carve") s.Mode = ShapeMode::Carve;
      else return Fail(Member(path, "mode"), "expected \"add\", \"paint\" or \"carve\", got " + ContentJson::Describe(*it));
    }
    // Carving removes cells, so it needs no colour and one that is given is not looked at.
    if (s.Mode != ShapeMode::Carve) {
      const Json* c = Need(j, "color", path);
      if (!c) return;
      const int cell = c->is_string() ? _palette.Find(c->get<std::string>()) : -1;
      if (cell < 0) return Fail(Member(path, "color"), "expected a colour name of the palette, got " + ContentJson::Describe(*c));
      s.Color = cell;
    }
    bool both = false;
    if (auto it = j.find("mirror"); it != j.end()) {
      if (!it->is_boolean()) return Fail(Member(path, "mirror"), "expected true or false, got " + ContentJson::Describe(*it));
      both = it->get<bool>();
    }

    Vec3 rotation(0.0f);
    bool ok = true;
    switch (s.Kind) {
      case ShapeKind::Box:
        // The chain stops at the first value that fails, so a shape reports one bad member of its
        // body at a time.
        ok = NeedVector(*body, "center", bodyPath, s.Center) && NeedVector(*body, "size", bodyPath, s.Half) &&
             OptionalVector(*body, "rotation", bodyPath, rotation);
        // The file gives full sizes and Contains works with halves: (2, 4, 2) becomes (1, 2, 1).
        s.Half *= 0.5f;
        break;
      case ShapeKind::Sphere:
        ok = NeedVector(*body, "center", bodyPath, s.Center) && NeedNumber(*body, "radius", bodyPath, s.Radius);
        break;
      case ShapeKind::Ellipsoid:
        ok = NeedVector(*body, "center", bodyPath, s.Center) && NeedVector(*body, "radii", bodyPath, s.Half) &&
             OptionalVector(*body, "rotation", bodyPath, rotation);
        if (ok && (s.Half.x <= 0.0f || s.Half.y <= 0.0f || s.Half.z <= 0.0f)) {
          ok = false;
          Fail(Member(bodyPath, "radii"), "expected three radii above 0");
        }
        break;
      case ShapeKind::Capsule:
      case ShapeKind::Cylinder:
        ok = NeedVector(*body, "from", bodyPath, s.From) && NeedVector(*body, "to", bodyPath, s.To) &&
             NeedNumber(*body, "radius", bodyPath, s.Radius);
        // Set before the optional member is read, so a shape without "radiusTo" has the same
        // radius along its whole length.
        s.RadiusTo = s.Radius;
        if (ok && body->contains("radiusTo")) {
          const Json& r = (*body)["radiusTo"];
          // Unlike Radius, the end radius may be 0, which makes a cone. Number accepts a finite
          // negative value here, so the sign is tested separately and reported below.
          ok = Number(r, Member(bodyPath, "radiusTo"), s.RadiusTo, false) && s.RadiusTo >= 0.0f;
          if (!ok && s.RadiusTo < 0.0f) Fail(Member(bodyPath, "radiusTo"), "expected a radius of 0 or more");
        }
        break;
    }
    if (!ok) return;
    s.Rotation = Euler(rotation);
    into.push_back(s);
    // The mirror image joins the same part, directly after its source. Mirroring a whole part is
    // done in Voxelize and makes a second part.
    if (both) {
      s.Mirrored = true;
      into.push_back(s);
    }
  }

  bool ReadPlane(const Json& j, const std::string& path, VoxelizedCreature::Plane& plane) {
    if (!j.is_object()) {
      Fail(path, "expected a plane object, got " + ContentJson::Describe(j));
      return false;
    }
    const Json* name = Need(j, "name", path);
    if (!name) return false;
    // A slash is refused because TemplateJson joins the name into an object path such as
    // CutPlanes/Neck.
    if (!name->is_string() || name->get<std::string>().empty() || name->get<std::string>().find('/') != std::string::npos) {
      Fail(Member(path, "name"), "expected a name without '/', got " + ContentJson::Describe(*name));
      return false;
    }
    plane.Name = name->get<std::string>();
    if (!NeedVector(j, "position", path, plane.Position) || !NeedVector(j, "size", path, plane.Size) ||
        !OptionalVector(j, "rotation", path, plane.Rotation)) {
      return false;
    }
    if (plane.Size.x <= 0.0f || plane.Size.y <= 0.0f || plane.Size.z <= 0.0f) {
      Fail(Member(path, "size"), "expected three sizes above 0");
      return false;
    }
    const Json* dir = Need(j, "direction", path);
    if (!dir) return false;
    const std::string d = dir->is_string() ? dir->get<std::string>() : "";
    if (d != "Up" && d != "Down" && d != "Left" && d != "Right") {
      Fail(Member(path, "direction"), "expected \"Up\", \"Down\", \"Left\" or \"Right\", got " + ContentJson::Describe(*dir));
      return false;
    }
    plane.Direction = d;
    return true;
  }

 private:
  const VoxelPalette& _palette;
  const ContentErrorSink& _errors;
  bool _ok = true;
};

// Grid cells packed into one key (21 bits an axis: far more than any creature needs).
int64_t Key(glm::ivec3 c) {
  // Shifts the coordinate by 2^20 so that negative cells pack as positive numbers: 0 becomes
  // 1048576 and -1 becomes 1048575. Keys are unique from -1048576 to 1048575 on each axis; beyond
  // that they wrap round.
  const auto part = [](int v) { return static_cast<int64_t>(v + (1 << 20)) & 0x1FFFFF; };
  return (part(c.x) << 42) | (part(c.y) << 21) | part(c.z);
}

// What a filled cell holds: the part that last added it, and its colour from the last Add or
// Paint.
struct Filled {
  int Part = 0;
  int Color = 0;
};

std::string JoinPath(const std::string& a, const std::string& b) { return a + "/" + b; }

// Floats written as the author would type them (0.2, not 0.20000000298023224).
double Short(float v) { return std::round(static_cast<double>(v) * 1e5) / 1e5; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Palette
// ---------------------------------------------------------------------------------------------

int VoxelPalette::Find(const std::string& name) const {
  // The index doubles as the palette cell number. Names are compared exactly, upper and lower case
  // included, and -1 means not found.
  for (size_t i = 0; i < Names.size(); ++i) {
    if (Names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

int VoxelizedCreature::VoxelCount() const {
  int n = 0;
  for (const Part& p : Parts) n += static_cast<int>(p.Voxels.size());
  return n;
}

// Counts the flagged voxels, which VoxelObjectComponent hides at start-up and leaves out of the
// start health.
int VoxelizedCreature::BackCount() const {
  int n = 0;
  for (const Part& p : Parts) {
    for (const Voxel& v : p.Voxels) n += v.Back ? 1 : 0;
  }
  return n;
}

std::optional<VoxelPalette> Voxelizer::ReadPalette(const Json& json, const ContentErrorSink& errors) {
  // The sink may already hold errors from elsewhere; only those added after this point make the
  // palette fail.
  const size_t before = errors.Out->size();
  const auto colors = json.is_object() ? json.find("colors") : json.end();
  if (!json.is_object() || colors == json.end() || !colors->is_array()) {
    errors.AddFatal("", "expected {\"colors\": [{\"name\": ..., \"color\": \"#RRGGBB\"}, ...]}");
    return std::nullopt;
  }
  VoxelPalette palette;
  const std::string list = "colors";
  // Reported without stopping: the entries that do fit are still read, so their errors show up in
  // the same run.
  if (colors->size() > static_cast<size_t>(VoxelAssets::PaletteCells)) {
    errors.Add(list, fmt::format("expected at most {0} colours, got {1}", VoxelAssets::PaletteCells, colors->size()));
  }
  for (size_t i = 0; i < colors->size() && i < static_cast<size_t>(VoxelAssets::PaletteCells); ++i) {
    const Json& entry = (*colors)[i];
    const std::string path = Element(list, i);
    const auto name = entry.is_object() ? entry.find("name") : entry.end();
    const auto color = entry.is_object() ? entry.find("color") : entry.end();
    if (name == entry.end() || !name->is_string() || name->get<std::string>().empty() || color == entry.end()) {
      errors.Add(path, "expected {\"name\": \"Skin\", \"color\": \"#RRGGBB\"}");
      continue;
    }
    Color c;
    if (!FieldReader::ReadValue(*color, ValueRef(&c), Member(path, "color"), errors)) continue;
    if (palette.Find(name->get<std::string>()) >= 0) {
      errors.Add(Member(path, "name"), "the colour " + ContentJson::Quote(name->get<std::string>()) + " is named twice");
      continue;
    }
    // Names and Colors run in parallel, one entry each per colour. A skipped entry would shift the
    // later indices, but it has also added an error, so such a palette is not returned.
    palette.Names.push_back(name->get<std::string>());
    palette.Colors.push_back(c);
  }
  if (errors.Out->size() != before) return std::nullopt;
  return palette;
}

std::shared_ptr<TextureData> Voxelizer::PaletteTexture(const VoxelPalette& palette) {
  constexpr int px = VoxelAssets::CellPixels;
  auto texture = std::make_shared<TextureData>(VoxelAssets::PaletteTextureName, VoxelAssets::PaletteColumns * px,
                                               VoxelAssets::PaletteRows * px, Color(0.5f, 0.5f, 0.5f, 1));
  for (size_t cell = 0; cell < palette.Colors.size(); ++cell) {
    // Cells fill the texture row by row: with 8 columns, cell 10 would lie in column 2 of row 1.
    // Cells without a colour keep the grey the texture starts with.
    const int column = static_cast<int>(cell) % VoxelAssets::PaletteColumns;
    const int row = static_cast<int>(cell) / VoxelAssets::PaletteColumns;
    for (int y = 0; y < px; ++y) {
      for (int x = 0; x < px; ++x) texture->SetPixel(column * px + x, row * px + y, palette.Colors[cell]);
    }
  }
  return texture;
}

// ---------------------------------------------------------------------------------------------
// Voxelizing
// ---------------------------------------------------------------------------------------------

std::optional<VoxelizedCreature> Voxelizer::Voxelize(const Json& json, const VoxelPalette& palette,
                                                     const ContentErrorSink& errors) {
  if (!json.is_object()) {
    errors.AddFatal("", "expected a creature object {\"name\": ..., \"voxelSize\": ..., \"parts\": [...]}");
    return std::nullopt;
  }
  CreatureReader reader(palette, errors);
  VoxelizedCreature creature;
  // Unknown members fail the creature but do not stop the reading, so a misspelt key is reported
  // together with the other errors.
  for (const auto& [key, value] : json.items()) {
    static const std::set<std::string> known{"name", "voxelSize", "backRule", "totalDestructionThreshold", "parts", "planes"};
    if (!known.count(key)) {
      reader.Fail(key, "unknown member; expected name, voxelSize, backRule, totalDestructionThreshold, parts or planes");
    }
  }
  if (const Json* name = reader.Need(json, "name", "")) {
    if (!name->is_string() || name->get<std::string>().empty()) reader.Fail("name", "expected a name, got " + ContentJson::Describe(*name));
    else creature.Name = name->get<std::string>();
  }
  if (const Json* size = reader.Need(json, "voxelSize", "")) reader.Number(*size, "voxelSize", creature.VoxelSize, true);
  if (auto it = json.find("totalDestructionThreshold"); it != json.end()) {
    // The number is read without the above-0 rule, since a threshold of 0 is allowed; the range
    // from 0 to 1 is tested here instead.
    if (reader.Number(*it, "totalDestructionThreshold", creature.TotalDestructionThreshold, false) &&
        (creature.TotalDestructionThreshold < 0.0f || creature.TotalDestructionThreshold > 1.0f)) {
      reader.Fail("totalDestructionThreshold", "expected a fraction from 0 to 1");
    }
  }
  // Without "backRule" the Enclosed rule applies.
  bool frontRule = false;
  if (auto it = json.find("backRule"); it != json.end()) {
    const std::string rule = it->is_string() ? it->get<std::string>() : "";
    if (rule == "FrontHemisphere") frontRule = true;
    else if (rule != "Enclosed") reader.Fail("backRule", "expected \"Enclosed\" or \"FrontHemisphere\", got " + ContentJson::Describe(*it));
  }

  // Parts and their shapes, a mirrored part right after its source.
  std::vector<Shape> shapes;
  // A part's number is its place in this list, and Shape::Part and Filled::Part refer to it.
  std::vector<std::string> partNames;
  const Json* parts = reader.Need(json, "parts", "");
  if (parts && (!parts->is_array() || parts->empty())) {
    reader.Fail("parts", "expected a list of parts, got " + ContentJson::Describe(*parts));
    parts = nullptr;
  }
  // Used for parts and for their mirrors, so a mirror cannot take a name already in use. The part
  // number is the list's last index after a successful call.
  const auto addPartName = [&](const Json& n, const std::string& path) {
    const std::string name = n.is_string() ? n.get<std::string>() : "";
    if (name.empty() || name.find('/') != std::string::npos) {
      reader.Fail(path, "expected a part name without '/', got " + ContentJson::Describe(n));
      return false;
    }
    if (std::find(partNames.begin(), partNames.end(), name) != partNames.end()) {
      reader.Fail(path, "the part " + ContentJson::Quote(name) + " is named twice");
      return false;
    }
    partNames.push_back(name);
    return true;
  };
  for (size_t i = 0; parts && i < parts->size(); ++i) {
    const Json& part = (*parts)[i];
    const std::string path = Element("parts", i);
    if (!part.is_object()) {
      reader.Fail(path, "expected a part object, got " + ContentJson::Describe(part));
      continue;
    }
    const Json* name = reader.Need(part, "name", path);
    // A part without a usable name has no number to give its shapes, so they are not read.
    if (!name || !addPartName(*name, Member(path, "name"))) continue;
    const int index = static_cast<int>(partNames.size()) - 1;
    const Json* list = reader.Need(part, "shapes", path);
    if (list && !list->is_array()) reader.Fail(Member(path, "shapes"), "expected a list of shapes, got " + ContentJson::Describe(*list));
    const size_t first = shapes.size();
    for (size_t s = 0; list && list->is_array() && s < list->size(); ++s) {
      reader.ReadShape((*list)[s], Element(Member(path, "shapes"), s), index, shapes);
    }
    if (auto mirror = part.find("mirror"); mirror != part.end()) {
      if (!addPartName(*mirror, Member(path, "mirror"))) continue;
      const int mirrorIndex = static_cast<int>(partNames.size()) - 1;
      // Taken before the loop, which appends to the same vector; reading the size each time round
      // would never end.
      const size_t last = shapes.size();
      for (size_t s = first; s < last; ++s) {
        // Copied by value, since push_back may move the vector's storage and leave a reference
        // dangling.
        Shape m = shapes[s];
        // Toggled, not set: a shape with its own "mirror" is present as a plain and a flipped
        // copy, and the mirrored part gets the same pair with the roles swapped.
        m.Mirrored = !m.Mirrored;
        m.Part = mirrorIndex;
        shapes.push_back(m);
      }
    }
  }

  // Cut planes.
  if (auto planes = json.find("planes"); planes != json.end()) {
    if (!planes->is_array()) reader.Fail("planes", "expected a list of planes, got " + ContentJson::Describe(*planes));
    for (size_t i = 0; planes->is_array() && i < planes->size(); ++i) {
      const std::string path = Element("planes", i);
      VoxelizedCreature::Plane plane;
      if (!reader.ReadPlane((*planes)[i], path, plane)) continue;
      creature.Planes.push_back(plane);
      if (auto mirror = (*planes)[i].find("mirror"); mirror != (*planes)[i].end()) {
        if (!mirror->is_string() || mirror->get<std::string>().empty() || mirror->get<std::string>().find('/') != std::string::npos) {
          reader.Fail(Member(path, "mirror"), "expected a plane name without '/', got " + ContentJson::Describe(*mirror));
          continue;
        }
        // Mirroring in x keeps an x turn and reverses the y and z turns; the plane's right
        // axis comes out reversed, so Left and Right swap to cut off the mirrored side.
        VoxelizedCreature::Plane m = plane;
        m.Name = mirror->get<std::string>();
        m.Position.x = -m.Position.x;
        // Example: a turn of (10, 20, 30) becomes (10, -20, -30).
        m.Rotation = {m.Rotation.x, -m.Rotation.y, -m.Rotation.z};
        if (m.Direction == "Left") m.Direction = "Right";
        else if (m.Direction == "Right") m.Direction = "Left";
        creature.Planes.push_back(m);
      }
    }
    // Tested after the mirrors have been added, so they are covered too. Names must differ because
    // the component finds a plane by its path.
    std::set<std::string> names;
    for (const auto& p : creature.Planes) {
      if (!names.insert(p.Name).second) reader.Fail("planes", "the plane " + ContentJson::Quote(p.Name) + " is named twice");
    }
  }
  // The last stop for reading errors; past this point part numbers, colours and sizes can be
  // relied on.
  if (!reader.Ok()) return std::nullopt;

  // Fill the grid, shape after shape.
  const float s = creature.VoxelSize;
  // Two maps share one key: `grid` holds what a cell contains and `cells` its coordinates. Add and
  // Carve change both together, which is why the lookup by at() further down finds its entry.
  std::unordered_map<int64_t, Filled> grid;
  std::unordered_map<int64_t, glm::ivec3> cells;
  for (const Shape& shape : shapes) {
    Vec3 lo, hi;
    shape.Bounds(lo, hi);
    // One cell is added on either side against rounding. With voxels of 0.5 and a shape from 0.6
    // to 1.6, the range 1.2 to 3.2 becomes cells 0 to 5; Contains then sorts out those that do not
    // belong.
    const glm::ivec3 a(glm::floor(lo / s) - Vec3(1.0f)), b(glm::ceil(hi / s) + Vec3(1.0f));
    if (glm::any(glm::greaterThan(b - a, glm::ivec3(4000)))) {
      errors.Add("parts", fmt::format("a shape of part {0} spans more than 4000 voxels; is voxelSize too small?", partNames[static_cast<size_t>(shape.Part)]));
      return std::nullopt;
    }
    for (int y = a.y; y <= b.y; ++y) {
      for (int z = a.z; z <= b.z; ++z) {
        for (int x = a.x; x <= b.x; ++x) {
          const glm::ivec3 c(x, y, z);
          // A voxel is filled when its centre, the cell times the voxel size, lies in the shape.
          // With size 0.2, a sphere of radius 0.3 at the origin fills -0.2, 0 and 0.2 along x. A
          // shape thinner than a voxel can fall between centres and fill nothing.
          if (!shape.Contains(Vec3(c) * s)) continue;
          const int64_t k = Key(c);
          switch (shape.Mode) {
            case ShapeMode::Add:
              // A cell already filled changes hands: the later shape's part owns it from now on.
              grid[k] = {shape.Part, shape.Color};
              cells[k] = c;
              break;
            case ShapeMode::Paint:
              // Only the colour changes, so painting across a border leaves each voxel in its own
              // part.
              if (auto it = grid.find(k); it != grid.end()) it->second.Color = shape.Color;
              break;
            case ShapeMode::Carve:
              grid.erase(k);
              cells.erase(k);
              break;
          }
        }
      }
    }
  }

  // Back flags, and the voxels sorted into their parts.
  const auto filled = [&](glm::ivec3 c) { return grid.count(Key(c)) != 0; };
  std::vector<VoxelizedCreature::Part> byPart(partNames.size());
  for (size_t i = 0; i < partNames.size(); ++i) byPart[i].Name = partNames[i];
  for (const auto& [k, c] : cells) {
    const Filled& f = grid.at(k);
    // Neighbours count whichever part they belong to, so voxels at the joint of two parts can be
    // enclosed as well.
    const bool sides = filled(c + glm::ivec3(1, 0, 0)) && filled(c - glm::ivec3(1, 0, 0)) && filled(c + glm::ivec3(0, 1, 0)) &&
                       filled(c - glm::ivec3(0, 1, 0)) && filled(c - glm::ivec3(0, 0, 1));
    // FrontHemisphere does not ask for the +z neighbour. In a solid block of 3 x 3 x 3, Enclosed
    // flags the centre only, while FrontHemisphere also flags the middle of the +z face.
    const bool back = sides && (frontRule || filled(c + glm::ivec3(0, 0, 1)));
    byPart[static_cast<size_t>(f.Part)].Voxels.push_back({c, f.Color, back});
  }
  for (auto& part : byPart) {
    // The map has no fixed order, and a voxel's place in its part goes into its id and so into
    // saved damage. Sorting by y, z and x gives the same creature the same ids each time.
    std::sort(part.Voxels.begin(), part.Voxels.end(), [](const auto& l, const auto& r) {
      return std::tie(l.Cell.y, l.Cell.z, l.Cell.x) < std::tie(r.Cell.y, r.Cell.z, r.Cell.x);
    });
    // Voxel ids leave 10000 places per parent; more voxels in one part would run into the ids of
    // the next.
    if (static_cast<int>(part.Voxels.size()) > MaxPartVoxels) {
      errors.Add("parts", fmt::format("part {0} has {1} voxels; a part holds at most {2} (split it into two parts)", part.Name,
                                      part.Voxels.size(), MaxPartVoxels));
      return std::nullopt;
    }
    // A part whose cells were all carved away or taken over is dropped, and the parts after it
    // move up one place.
    if (!part.Voxels.empty()) creature.Parts.push_back(std::move(part));
  }
  if (creature.Parts.empty()) {
    errors.Add("parts", "the shapes fill no voxel");
    return std::nullopt;
  }
  return creature;
}

// ---------------------------------------------------------------------------------------------
// Templates
// ---------------------------------------------------------------------------------------------

Json Voxelizer::TemplateJson(const VoxelizedCreature& creature) {
  // The root is scaled by the voxel size, so everything below it is placed in grid units and a
  // voxel's position is simply its cell.
  const float s = creature.VoxelSize;
  const auto array = [](Vec3 v) { return Json::array({Short(v.x), Short(v.y), Short(v.z)}); };
  // Grid units keep whole numbers whole in the file.
  const auto grid = [&](Vec3 v) {
    Json a = Json::array();
    for (int i = 0; i < 3; ++i) {
      const float g = v[i] / s;
      // Rounding to thousandths clears away division noise: with voxels of 0.2, a position of 0.6
      // is written as the whole number 3 and 0.5 as 2.5.
      const float r = std::round(g * 1000.0f) / 1000.0f;
      if (r == std::round(r)) a.push_back(static_cast<int>(std::round(r)));
      else a.push_back(Short(r));
    }
    return a;
  };

  Json planes = Json::array();
  for (const auto& p : creature.Planes) {
    // The path matches the CutPlanes group built below, and Activated false leaves the plane
    // armed.
    planes.push_back(Json{{"Object", JoinPath("CutPlanes", p.Name)}, {"DestroyDirection", p.Direction}, {"Activated", false}});
  }
  // BackVoxels starts at 0 because start-up adds to it for each back voxel it hides.
  Json component{{"type", "VoxelObjectComponent"},
                 {"VoxelLayer", Json::array({VoxelAssets::VoxelLayerName})},
                 {"SliceDestroyPlanes", planes},
                 {"TotalDestructionThreshold", Short(creature.TotalDestructionThreshold)},
                 {"BackVoxels", 0}};

  Json children = Json::array();
  for (const auto& part : creature.Parts) {
    Json voxels = Json::array();
    for (const auto& v : part.Voxels) {
      Json voxel{{"instance", VoxelAssets::CellName(v.Color)}, {"position", Json::array({v.Cell.x, v.Cell.y, v.Cell.z})}};
      // Written for back voxels only; the others take Back false from the cell template.
      if (v.Back) voxel["VoxelMarker"] = Json{{"Back", true}};
      voxels.push_back(std::move(voxel));
    }
    // Each part becomes a group object, and its place among the root's children is the parent
    // index in the ids of its voxels.
    children.push_back(Json{{"name", part.Name}, {"children", std::move(voxels)}});
  }
  Json planeObjects = Json::array();
  for (const auto& p : creature.Planes) {
    // The box size is in grid units like the position, as the root's scale applies to both; the
    // rotation is written unchanged.
    planeObjects.push_back(Json{{"name", p.Name},
                                {"layer", "Ignore Raycast"},
                                {"position", grid(p.Position)},
                                {"rotation", array(p.Rotation)},
                                {"components", Json::array({Json{{"type", "BoxCollider"}, {"IsTrigger", true}, {"Size", grid(p.Size)}}})}});
  }
  // Added after the parts, so the number of cut planes has no effect on the parts' places or on
  // the voxel ids.
  children.push_back(Json{{"name", "CutPlanes"}, {"children", std::move(planeObjects)}});

  Json root{{"layer", VoxelAssets::VoxelLayerName}, {"scale", Short(s)}, {"components", Json::array({component})}, {"children", std::move(children)}};
  return Json{{"template", creature.Name}, {"root", std::move(root)}};
}

Json Voxelizer::CellTemplateJson(int cell) {
  // The mesh and the template share this name, and TemplateJson refers to it as the "instance" of
  // a voxel.
  const std::string mesh = VoxelAssets::CellName(cell);
  Json components = Json::array();
  components.push_back(Json{{"type", "MeshFilter"}, {"Mesh", mesh}});
  components.push_back(Json{{"type", "MeshRenderer"},
                            {"Material", VoxelAssets::MaterialName},
                            {"CastShadows", false},
                            {"ReceiveShadows", false},
                            {"MotionVectors", "ForceNoMotion"}});
  components.push_back(Json{{"type", "MeshCollider"}, {"Mesh", mesh}});
  // Kinematic holds the voxel in place and marks it as standing; it leaves the body when this is
  // switched off.
  components.push_back(Json{{"type", "Rigidbody"}, {"Mass", 1}, {"Drag", 0.1}, {"AngularDrag", 0.5}, {"IsKinematic", true}});
  // Start-up finds voxels by this component, so even those that are not at the back carry it.
  components.push_back(Json{{"type", "VoxelMarker"}, {"Back", false}});
  return Json{{"template", mesh}, {"root", Json{{"tag", "Voxel"}, {"layer", VoxelAssets::VoxelLayerName}, {"components", components}}}};
}

}  // namespace tb
