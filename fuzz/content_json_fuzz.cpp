// Content JSON: the game reads plain content files with a quick parser of its own and leaves
// everything else to nlohmann's. Whatever the text, the two must agree: the same refusal, or
// the same values (the kind of every number, the order of every member, bit-exact floats).

#include "FuzzSupport.h"

#include "engine/ContentJson.h"

#include <optional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  const std::string_view text = fuzz::AsText(data, size);
  std::vector<ContentError> errors;
  const std::optional<Json> read = ContentJson::Parse(text, ContentErrorSink{"fuzz.json", &errors});
  std::optional<Json> reference;
  try {
    reference = Json::parse(text.begin(), text.end(), nullptr, true, true);
  } catch (const nlohmann::json::exception&) {  // a syntax error, or a number too big
  }
  if (read.has_value() != reference.has_value()) fuzz::Fail(read ? "read a text nlohmann refuses" : "refused a text nlohmann reads");
  if (read.has_value() != errors.empty()) fuzz::Fail(read ? "reported an error for a text it read" : "refused a text without a message");
  for (const ContentError& e : errors) {
    if (!e.Fatal || e.Message.empty()) fuzz::Fail("a refusal that is not one fatal error with a message");
  }
  // dump() writes each number as its kind (1, 1.0, -0.0) and each float to its last bit.
  if (read && read->dump() != reference->dump()) fuzz::Fail("read other values than nlohmann");
  return 0;
}
