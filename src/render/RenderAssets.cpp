/*
 * Fills the asset registry with generated textures, stock materials and primitive meshes, then
 * with PNG and JSON content from disk. LoadContent runs the built-ins first, then image files,
 * then material files, because a material resolves its texture by name at the moment it is read.
 * Each JSON object goes through a MaterialReader, a visitor handed to the material's own
 * VisitFields, so the material decides which members are looked up. A material file reaches the
 * registry only when no field that is present was rejected.
 */
#include "render/RenderAssets.h"

#include "engine/Asset.h"
#include "engine/Log.h"
#include "render/Material.h"
#include "render/MeshBuilder.h"
#include "render/ShaderVariantCollection.h"
#include "render/TextureFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <fstream>
#include <functional>
#include <variant>

namespace tb {

namespace {

using Json = nlohmann::json;

// Shade is sampled at pixel centres: with a width of 4, x = 0 gives u = 0.125 and x = 3 gives
// 0.875, so u and v stay strictly between 0 and 1.
std::shared_ptr<TextureData> MakeTexture(const std::string& name, int w, int h, TextureWrap wrap,
                                         const std::function<Color(float u, float v)>& shade) {
  auto t = std::make_shared<TextureData>(name, w, h);
  t->Wrap = wrap;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      t->SetPixel(x, y, shade((static_cast<float>(x) + 0.5f) / static_cast<float>(w), (static_cast<float>(y) + 0.5f) / static_cast<float>(h)));
    }
  }
  return t;
}

// Eases from 0 at e0 to 1 at e1 with no slope at either end; Smooth(0, 0.08, 0.04) has t = 0.5 and
// returns 0.5. The edges must differ, as their difference is the divisor.
float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Reads a material's fields from its JSON object, through the material's field description.
class MaterialReader final : public NullFieldVisitor {
 public:
  MaterialReader(const Json& json, std::string file) : _json(json), _file(std::move(file)) {}
  bool Ok() const { return _ok; }

  // A missing member leaves the field at the value it already has. The type held by the ValueRef
  // picks the Read overload.
  void OnValue(const char* name, ValueRef value) override {
    const Json* j = Member(name);
    if (!j) return;
    std::visit([&](auto* p) { Read(name, *j, *p); }, value);
  }
  // Stores the position in names, so the second name gives 1; the list must therefore follow the
  // enum's numeric order. A value that is not a string fails like an unknown name.
  void OnEnum(const char* name, int& value, const std::vector<std::string>& names) override {
    const Json* j = Member(name);
    if (!j) return;
    const auto it = j->is_string() ? std::find(names.begin(), names.end(), j->get<std::string>()) : names.end();
    if (it == names.end()) return Fail(name, "one of the names " + Join(names));
    value = static_cast<int>(it - names.begin());
  }
  void OnAsset(const char* name, HandleBase& handle, const AssetDescription& desc) override {
    const Json* j = Member(name);
    if (!j) return;
    // An explicit null clears the handle, while an omitted member leaves it alone.
    if (j->is_null()) return handle.Reset();
    if (!j->is_string()) return Fail(name, std::string("the name of a ") + desc.TypeName);
    if (!desc.AssignByName(handle, j->get<std::string>())) Fail(name, std::string("a known ") + desc.TypeName + " name");
  }

 private:
  const Json* Member(const char* name) const {
    auto it = _json.find(name);
    return it == _json.end() ? nullptr : &*it;
  }
  // Marks the whole file as bad but does not stop the visit, so later fields are still read and
  // checked.
  void Fail(const char* name, const std::string& expected) {
    Log::Error("Material file {0}: /{1}: expected {2}", _file, name, expected);
    _ok = false;
  }
  static std::string Join(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
  }
  // May leave out partly written when a later element is not a number, so callers copy from it
  // only after it returns true.
  bool Floats(const char* name, const Json& j, float* out, size_t count) {
    if (!j.is_array() || j.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
      if (!j[i].is_number()) return false;
      out[i] = j[i].get<float>();
    }
    (void)name;
    return true;
  }
  void Read(const char* name, const Json& j, bool& v) {
    if (!j.is_boolean()) return Fail(name, "true or false");
    v = j.get<bool>();
  }
  void Read(const char* name, const Json& j, float& v) {
    if (!j.is_number()) return Fail(name, "a number");
    v = j.get<float>();
  }
  void Read(const char* name, const Json& j, Vec2& v) {
    float f[2];
    if (!Floats(name, j, f, 2)) return Fail(name, "two numbers [x, y]");
    v = {f[0], f[1]};
  }
  void Read(const char* name, const Json& j, Color& v) {
    float f[4] = {1, 1, 1, 1};
    // Length is checked before anything is written, so three numbers fail the first call without
    // touching f, and f[3] keeps its 1: [1, 0, 0] becomes opaque red.
    if (Floats(name, j, f, 4) || Floats(name, j, f, 3)) {
      v = {f[0], f[1], f[2], f[3]};
      return;
    }
    // "#RRGGBB" or "#RRGGBBAA", as colour pickers write them.
    if (j.is_string()) {
      const std::string s = j.get<std::string>();
      // The digits are checked first because std::stoi throws on text it cannot convert.
      if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
          std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        // "#FF8000" gives 255/255 = 1 at index 1, 128/255 = 0.502 at index 3 and 0 at index 5.
        const auto byte = [&](size_t at) { return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f; };
        v = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
        return;
      }
    }
    Fail(name, "a colour [r, g, b, a] with parts in 0..1, or \"#RRGGBB\"");
  }
  // Catches the ValueRef types that have no overload above, which std::visit must be able to call
  // too. It reports an error only if the file names such a field.
  template <typename T>
  void Read(const char* name, const Json&, T&) {
    Fail(name, "nothing: materials have no such field");
  }

  const Json& _json;
  std::string _file;
  bool _ok = true;
};

}  // namespace

// Names already in the registry are left as they are. Textures come before materials because
// "Particle" and "Line" look up "Soft" and "Dashes" here.
void RenderAssets::RegisterBuiltins() {
  MeshBuilder::RegisterPrimitives();
  const auto addTexture = [](std::shared_ptr<TextureData> t) {
    if (!Assets::Find<TextureData>(t->Name())) Assets::Add(std::move(t));
  };
  addTexture(MakeTexture("White", 4, 4, TextureWrap::Repeat, [](float, float) { return Color(1, 1, 1, 1); }));
  addTexture(MakeTexture("Checker", 64, 64, TextureWrap::Repeat, [](float u, float v) {
    // Eight squares a side: u = 0.2, v = 0.05 gives 1 + 0, which is odd, so the pixel is tinted.
    const bool odd = (static_cast<int>(u * 8.0f) + static_cast<int>(v * 8.0f)) % 2 == 1;
    return odd ? Color(0.82f, 0.84f, 0.88f, 1) : Color(1, 1, 1, 1);
  }));
  // Bands across v with soft edges: rings round a tube whose v runs along its length.
  addTexture(MakeTexture("Stripes", 16, 64, TextureWrap::Repeat, [](float, float v) {
    // The band is full from v = 0.08 to 0.42 and gone by 0.5, so shade is 0.84 at v = 0.25 and 1
    // in the upper half.
    const float band = Smooth(0.0f, 0.08f, v) * (1.0f - Smooth(0.42f, 0.5f, v));
    const float shade = 1.0f - 0.16f * band;
    return Color(shade, shade, shade, 1);
  }));
  // Chevrons along u, see-through between: a path that scrolls towards its end.
  addTexture(MakeTexture("Dashes", 64, 32, TextureWrap::Repeat, [](float u, float v) {
    // Rows away from the middle are shifted by up to 0.3 in u, which bends the bar into a chevron;
    // fmod wraps the shift so that the tile still repeats.
    const float d = std::fmod(u + std::abs(v - 0.5f) * 0.6f, 1.0f);
    const float a = Smooth(0.05f, 0.12f, d) * (1.0f - Smooth(0.45f, 0.52f, d));
    return Color(1, 1, 1, a);
  }));
  addTexture(MakeTexture("Soft", 32, 32, TextureWrap::Clamp, [](float u, float v) {
    // Corners lie about 1.41 out on this scale; without the cap the squared falloff would rise
    // again there.
    const float r = std::min(1.0f, 2.0f * std::hypot(u - 0.5f, v - 0.5f));
    return Color(1, 1, 1, (1.0f - r) * (1.0f - r));
  }));

  const auto addMaterial = [](std::shared_ptr<Material> m) {
    if (!Assets::Find<Material>(m->Name())) Assets::Add(std::move(m));
  };
  addMaterial(Material::Default().Copy("Default"));
  auto unlit = std::make_shared<Material>("Unlit");
  unlit->Lit = false;
  addMaterial(unlit);
  auto particle = std::make_shared<Material>("Particle");
  particle->Lit = false;
  particle->Blend = BlendMode::Transparent;
  particle->MainTexture = Handle<TextureData>(Assets::Find<TextureData>("Soft"));
  addMaterial(particle);
  auto line = std::make_shared<Material>("Line");
  line->Lit = false;
  line->Blend = BlendMode::Transparent;
  line->MainTexture = Handle<TextureData>(Assets::Find<TextureData>("Dashes"));
  addMaterial(line);

  if (!Assets::Find<ShaderVariantCollection>("AllShaders")) Assets::Add(std::make_shared<ShaderVariantCollection>("AllShaders"));
}

bool RenderAssets::LoadMaterialFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  // With exceptions turned off, bad JSON and a file that cannot be opened both end as a discarded
  // value.
  Json json = Json::parse(in, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    Log::Error("Material file {0}: not a JSON object", file.string());
    return false;
  }
  auto material = std::make_shared<Material>(file.stem().string());
  MaterialReader reader(json, file.string());
  material->VisitFields(reader);
  if (!reader.Ok()) return false;
  Assets::Add(std::move(material));
  return true;
}

int RenderAssets::LoadContent(const std::filesystem::path& contentDir) {
  RegisterBuiltins();
  int loaded = 0;
  std::error_code ec;
  const auto filesIn = [&](const std::filesystem::path& dir, const char* extension) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting keeps the load order the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
  };
  // Textures first: materials name them.
  for (const auto& file : filesIn(contentDir / "textures", ".png")) {
    if (auto t = TextureFile::Load(file, file.stem().string())) {
      Assets::Add(std::move(t));
      ++loaded;
    }
  }
  for (const auto& file : filesIn(contentDir / "materials", ".json")) {
    if (LoadMaterialFile(file)) ++loaded;
  }
  return loaded;
}

}  // namespace tb
