/*
 * Loads one template file for a tool to change and writes the result back. Loading puts the
 * content's other templates into the World's TemplateLibrary first, so that the edited file can
 * instance them, and hands out a root only if the file itself raised no error. Saving writes the
 * whole text to a temporary file and then renames it over the target.
 */
#include "engine/TemplateEditing.h"

#include "engine/ContentFormat.h"
#include "engine/ContentPaths.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace tb {

namespace fs = std::filesystem;

EditedTemplate LoadTemplateForEditing(World& world, const fs::path& file, const fs::path& contentDir) {
  EditedTemplate edit;
  const std::string shown = ContentPaths::DisplayName(file, contentDir);
  const ContentErrorSink sink{shown, &edit.Errors};
  const std::optional<std::string> text = ContentJson::ReadFile(file, sink);
  if (!text) return edit;
  std::optional<Json> json = ContentJson::Parse(*text, sink);
  if (!json) return edit;
  const auto name = json->is_object() ? json->find("template") : json->end();
  if (name == json->end() || !name->is_string() || name->get<std::string>().empty()) {
    sink.AddFatal("template", "expected a template file {\"template\": \"Name\", \"root\": {...}}");
    return edit;
  }
  edit.Name = name->get<std::string>();
  edit.Source = std::move(*json);

  std::error_code ec;
  // Compared in canonical form, so the edited file is left out of `others` even when it is reached
  // by a differently spelled path.
  const fs::path target = fs::weakly_canonical(file, ec);
  std::vector<fs::path> others;
  for (const fs::path& dir : ContentPaths::TemplateDirs(contentDir)) {
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file() || it->path().extension() != ".json") continue;
      if (fs::weakly_canonical(it->path(), ec) == target) continue;
      others.push_back(it->path());
    }
    ec.clear();
  }
  // Directory iteration has no fixed order; sorting makes the load order, and so which of two
  // files with one name wins, repeatable.
  std::sort(others.begin(), others.end());
  TemplateLibrary& library = world.Service<TemplateLibrary>();
  library.LoadFiles(others, contentDir);
  // Asked before `file` itself is loaded: at this point a hit can only come from another template.
  if (library.Find(edit.Name)) {
    sink.AddFatal("template", "another template of the content is already named " + ContentJson::Quote(edit.Name));
    return edit;
  }
  std::vector<ContentError> own = library.LoadFiles({file}, contentDir);
  edit.Errors.insert(edit.Errors.end(), own.begin(), own.end());
  if (edit.Errors.empty()) edit.Root = library.Find(edit.Name);
  return edit;
}

bool SaveTemplateFile(const fs::path& file, const Json& json, const std::string& header, std::string& error) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  const fs::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    std::string text;
    size_t start = 0;
    while (start < header.size()) {
      const size_t end = header.find('\n', start);
      // A header "a\nb" becomes the lines "// a" and "// b"; a newline at its end adds no empty
      // comment line.
      text += "// " + header.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
      if (end == std::string::npos) break;
      start = end + 1;
    }
    text += ContentFormat::Dump(json);
    out << text;
    // Output is buffered, so a failed write may show only at the flush.
    if (!out.flush()) {
      error = "cannot write " + tmp.string();
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    // The message is taken before the remove below, which overwrites `ec`.
    error = "cannot write " + file.string() + ": " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace tb
