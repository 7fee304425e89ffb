/*
 * Converts meshes to JSON and back, and registers those found in a folder. LoadDirectory reads the
 * .json files one by one, hands each to FromJson and adds the meshes whose names are still free to
 * Assets. FromJson fills a mesh through ReadFlat and drops it whole at its first bad list, while
 * the other meshes go on. ToJson writes the same shape and leaves out empty optional lists.
 */
#include "engine/MeshFile.h"

#include "engine/Asset.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tb {

namespace {

namespace fs = std::filesystem;

// Whole values are written as integers (2.0 as 2), with the 1e9 limit keeping the cast in range.
// Others go through their shortest text: widened directly, 0.1f would become the double
// 0.10000000149011612, while "0.1" read back gives 0.1.
Json Number(float v) {
  if (std::round(v) == v && std::abs(v) < 1e9f) return static_cast<int64_t>(v);
  return std::strtod(fmt::format("{}", v).c_str(), nullptr);
}

template <typename V, int N>
Json Flat(const std::vector<V>& values) {
  Json a = Json::array();
  for (const V& v : values) {
    for (int i = 0; i < N; ++i) a.push_back(Number(v[i]));
  }
  return a;
}

// Reads `N` numbers a vertex of `key` into `out`; false (reported) when the member is wrong.
template <typename V, int N>
bool ReadFlat(const Json& mesh, const char* key, const std::string& path, size_t vertices, bool required, std::vector<V>& out,
              const ContentErrorSink& errors) {
  // A `vertices` of 0 turns the count check off. An optional list that is missing or empty returns
  // true with `out` untouched.
  auto it = mesh.find(key);
  if (it == mesh.end() || (it->is_array() && it->empty() && !required)) {
    if (required) errors.Add(ContentJson::Member(path, key), "missing");
    return !required;
  }
  const std::string at = ContentJson::Member(path, key);
  if (!it->is_array() || it->size() % N != 0 || (vertices != 0 && it->size() / N != vertices)) {
    errors.Add(at, fmt::format("expected a flat list of {0} numbers a vertex{1}", N, vertices ? fmt::format(" for {0} vertices", vertices) : ""));
    return false;
  }
  out.resize(it->size() / N);
  for (size_t i = 0; i < it->size(); ++i) {
    const Json& n = (*it)[i];
    if (!n.is_number()) {
      errors.Add(ContentJson::Element(at, i), "expected a number, got " + ContentJson::Describe(n));
      return false;
    }
    // Number i belongs to vertex i / N, component i % N: with N = 3, number 7 is the y of vertex
    // 2.
    out[i / N][static_cast<int>(i % N)] = n.get<float>();
  }
  return true;
}

}  // namespace

Json MeshFile::ToJson(const std::vector<const MeshData*>& meshes) {
  Json list = Json::array();
  for (const MeshData* m : meshes) {
    Json j{{"name", m->Name()}, {"positions", Flat<Vec3, 3>(m->Positions)}};
    if (!m->Normals.empty()) j["normals"] = Flat<Vec3, 3>(m->Normals);
    if (!m->UVs.empty()) j["uvs"] = Flat<Vec2, 2>(m->UVs);
    if (!m->Colors.empty()) {
      std::vector<Vec4> colors;
      for (const Color& c : m->Colors) colors.push_back(c.ToVec4());
      j["colors"] = Flat<Vec4, 4>(colors);
    }
    j["indices"] = m->Indices;
    list.push_back(std::move(j));
  }
  return Json{{"meshes", std::move(list)}};
}

std::vector<std::shared_ptr<MeshData>> MeshFile::FromJson(const Json& json, const ContentErrorSink& errors) {
  std::vector<std::shared_ptr<MeshData>> out;
  const auto list = json.is_object() ? json.find("meshes") : json.end();
  if (list == json.end() || !list->is_array()) {
    errors.AddFatal("", "expected {\"meshes\": [...]}");
    return out;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    const Json& m = (*list)[i];
    const std::string path = ContentJson::Element("meshes", i);
    const auto name = m.is_object() ? m.find("name") : m.end();
    if (name == m.end() || !name->is_string() || name->get<std::string>().empty()) {
      errors.Add(path, "expected a mesh with a \"name\"");
      continue;
    }
    auto mesh = std::make_shared<MeshData>(name->get<std::string>());
    // Read first and without a count, since its length sets the one the other lists must match: 9
    // numbers make 3 vertices, so uvs then needs 6.
    if (!ReadFlat<Vec3, 3>(m, "positions", path, 0, true, mesh->Positions, errors)) continue;
    const size_t n = mesh->Positions.size();
    std::vector<Vec4> colors;
    if (!ReadFlat<Vec3, 3>(m, "normals", path, n, false, mesh->Normals, errors) ||
        !ReadFlat<Vec2, 2>(m, "uvs", path, n, false, mesh->UVs, errors) || !ReadFlat<Vec4, 4>(m, "colors", path, n, false, colors, errors)) {
      continue;
    }
    for (const Vec4& c : colors) mesh->Colors.emplace_back(c.x, c.y, c.z, c.w);
    const auto indices = m.find("indices");
    bool ok = indices != m.end() && indices->is_array() && indices->size() % 3 == 0;
    for (size_t k = 0; ok && k < indices->size(); ++k) {
      const Json& v = (*indices)[k];
      // Compared at 64 bits before narrowing, so 4294967296 is refused instead of becoming index
      // 0. A negative number or 1.5 is not unsigned and ends the loop too.
      ok = v.is_number_unsigned() && v.get<uint64_t>() < n;
      if (ok) mesh->Indices.push_back(v.get<uint32_t>());
    }
    if (!ok) {
      errors.Add(ContentJson::Member(path, "indices"), fmt::format("expected triangles of vertex numbers below {0}", n));
      continue;
    }
    mesh->Touch();
    out.push_back(std::move(mesh));
  }
  return out;
}

int MeshFile::LoadDirectory(const fs::path& dir, std::vector<ContentError>& errors) {
  // With an error code, a folder that cannot be opened gives an end iterator instead of an
  // exception.
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Directory order is unspecified; once sorted, the first file by path wins a name that two files
  // use.
  std::sort(files.begin(), files.end());
  int loaded = 0;
  for (const fs::path& file : files) {
    const ContentErrorSink sink{file.string(), &errors};
    const std::optional<std::string> text = ContentJson::ReadFile(file, sink);
    if (!text) continue;
    const std::optional<Json> json = ContentJson::Parse(*text, sink);
    if (!json) continue;
    for (auto& mesh : FromJson(*json, sink)) {
      // Objects may already show a mesh of that name: it stays as it is.
      if (Assets::Find<MeshData>(mesh->Name())) continue;
      Assets::Add(std::move(mesh));
      ++loaded;
    }
  }
  return loaded;
}

}  // namespace tb
