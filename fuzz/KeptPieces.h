#pragma once
// The shipped pieces (FuzzSupport's ShippedPieces) loaded and built once into a World kept for
// the whole process. A fuzzed file is then read on top of them and taken off again, so that a
// run costs the reading of that one file instead of the pieces' reading and building again (and
// the fuzzer does not trace the same piece-building code on every input).
//
// One thing only the old way gives: a fuzzed template that takes the name of a shipped piece
// stands in for it inside one set with the pieces. Such an input (the loader refuses its
// "template" member, and it names a piece) is read again the old way, in a World of its own.

#include "engine/ContentError.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tb::fuzz {

class KeptPieces {
 public:
  /// The process's kept World, made (and its pieces loaded) on first use.
  static KeptPieces& Get();

  World& GetWorld() { return *_world; }
  TemplateLibrary& Templates() { return _world->Service<TemplateLibrary>(); }

  /// What loading one fuzzed template on top of the pieces gave.
  struct Loaded {
    std::vector<ContentError> Errors;
    std::string Name;         ///< the template it added ("" when it added none)
    bool StandsIn = false;    ///< it has to be read among the pieces in one set (see above)
  };
  /// Loads `source` on top of the kept pieces. Take it off with Unload before the next one.
  Loaded Load(const TemplateLibrary::Source& source);
  /// Takes off what Load added, and fails the run if the World then holds more or fewer
  /// objects than the pieces alone: the loader left something behind.
  void Unload(const Loaded& loaded);

  /// Fails the run unless the World holds exactly the pieces' objects.
  void CheckNothingLeft(std::string_view after);

 private:
  KeptPieces();
  std::unique_ptr<World> _world;
  std::vector<std::string> _names;  ///< the pieces' template names, sorted
  size_t _objects = 0;             ///< the World's objects with the pieces alone
};

}  // namespace tb::fuzz
