#include "KeptPieces.h"

#include "FuzzSupport.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tb::fuzz {

KeptPieces& KeptPieces::Get() {
  static KeptPieces kept;
  return kept;
}

KeptPieces::KeptPieces() {
  RegisterContentTypes();
  _world = std::make_unique<World>();
  // The pieces' own problems (materials and bigger pieces that the fuzz World leaves out) are
  // the same for every input; like any problem, each must name its file.
  for (const ContentError& e : Templates().LoadSources(ShippedPieces())) {
    if (e.File.empty()) Fail("a piece's problem without its file: " + e.ToString());
  }
  _names = Templates().Names();
  _objects = _world->ObjectCount();
}

KeptPieces::Loaded KeptPieces::Load(const TemplateLibrary::Source& source) {
  Loaded loaded;
  loaded.Errors = Templates().LoadSources({source});
  bool nameRefused = false;
  for (const ContentError& e : loaded.Errors) nameRefused = nameRefused || (e.File == source.FileName && e.Path == "template");
  if (nameRefused) {
    // Only a piece's name makes the one-set reading differ (there the input takes the name and
    // the piece is refused); a missing or broken name is refused the same way both times.
    const nlohmann::json doc = nlohmann::json::parse(source.Text, nullptr, false, true);
    if (doc.is_object() && doc.contains("template") && doc["template"].is_string()) {
      loaded.StandsIn = std::binary_search(_names.begin(), _names.end(), doc["template"].get<std::string>());
    }
  }
  const std::vector<std::string> now = Templates().Names();
  if (now.size() > _names.size() + 1) Fail("one file added more than one template");
  std::vector<std::string> added;
  std::set_difference(now.begin(), now.end(), _names.begin(), _names.end(), std::back_inserter(added));
  if (added.size() + _names.size() != now.size()) Fail("a piece's template went missing");
  if (!added.empty()) loaded.Name = added.front();
  return loaded;
}

void KeptPieces::Unload(const Loaded& loaded) {
  if (!loaded.Name.empty() && !Templates().Unload(loaded.Name)) Fail("the fuzzed template cannot be unloaded");
  CheckNothingLeft("a template was taken off");
}

void KeptPieces::CheckNothingLeft(std::string_view after) {
  if (_world->ObjectCount() != _objects) {
    Fail(std::string("objects left behind after ") + std::string(after) + ": " + std::to_string(_world->ObjectCount()) +
         " against " + std::to_string(_objects) + " with the pieces alone");
  }
}

}  // namespace tb::fuzz
