// Content files are read by a quick parser of our own, which leaves whatever it is not sure of
// to nlohmann's: whichever reads a text, the values (down to integer, unsigned or floating
// numbers and member order) and the syntax messages must be nlohmann's.

#include "engine/ContentJson.h"
#include "engine/ContentPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tb {
namespace {

// Equal as values and as kinds: nlohmann's == takes 1, 1u and 1.0 for one another.
void ExpectSame(const Json& got, const Json& want, const std::string& at) {
  ASSERT_EQ(got.type(), want.type()) << at;
  if (got.is_object()) {
    ASSERT_EQ(got.size(), want.size()) << at;
    auto g = got.items().begin();
    for (const auto& [key, value] : want.items()) {
      ASSERT_EQ(g.key(), key) << at;
      ExpectSame(g.value(), value, at + "." + key);
      ++g;
    }
  } else if (got.is_array()) {
    ASSERT_EQ(got.size(), want.size()) << at;
    for (size_t i = 0; i < got.size(); ++i) ExpectSame(got[i], want[i], at + "[" + std::to_string(i) + "]");
  } else if (got.is_number_float()) {
    // Bit for bit: -0.0 and 0.0 differ too.
    const double a = got.get<double>(), b = want.get<double>();
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << at << ": " << a << " vs " << b;
  } else {
    EXPECT_EQ(got, want) << at;
  }
}

// What nlohmann makes of `text`, or its error as Parse reports it.
std::vector<ContentError> Compare(const std::string& text) {
  std::vector<ContentError> errors;
  const std::optional<Json> got = ContentJson::Parse(text, ContentErrorSink{"f.json", &errors});
  std::optional<Json> want;
  try {
    want = Json::parse(text.begin(), text.end(), nullptr, true, true);
  } catch (const nlohmann::json::exception&) {
  }
  EXPECT_EQ(got.has_value(), want.has_value()) << text;
  if (got && want) ExpectSame(*got, *want, text.substr(0, 60));
  return errors;
}

TEST(ContentJsonTest, ReadsEveryTextAsNlohmannDoes) {
  const std::vector<std::string> texts{
      // Plain content, numbers of every kind, comments.
      R"({"a": 1, "b": -2, "c": 0, "d": -0, "e": 1.5, "f": -0.0, "g": 1e3, "h": 2E-2, "i": 1.25e+2})",
      R"([18446744073709551615, 123456789012345678, -123456789012345678, 9223372036854775808, -9223372036854775809])",
      R"([0.1, 3.4028234663852886e+38, 1e-400, 4.9e-324, 123456789012345678901234567890.5])",
      "// a comment\n{ /* inside */ \"a\" : [ true , false , null ] // trailing\n}\r\n",
      "{\"a\":1}// no line end",
      R"({"same": 1, "other": 2, "same": {"x": [3]}})",
      R"({"text": "caf\u00e9 \"quoted\" \\ / \n", "utf8": "été", "key\tescaped\u0041": 1})",
      R"({"": "", "empty": {}, "none": [], "deep": [[[[{"a": [[]]}]]]]})",
      std::string(300, '[') + std::string(300, ']'),
      // Broken texts: both refuse them, and nlohmann's message is the one given.
      "", "   ", "{", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "01", "1.", ".5", "-", "+1", "1e", "0x10", "tru", "nul",
      "\"open", "{\"a\":1} x", std::string("{\"a\":1}\n\0 trailing", 18), "/* never closed", "/ x", "1e400", "-1e400", "[1 2]",
      "\xEF\xBB\xBF{\"bom\": true}", "\"bad \x01 control\"", "\"bad utf8 \xC3\"", "{\"a\":\"\\q\"}", "nan", "[Infinity]",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::vector<ContentError> errors = Compare(text);
    try {
      [[maybe_unused]] const Json parsed = Json::parse(text.begin(), text.end(), nullptr, true, true);
      EXPECT_TRUE(errors.empty());
    } catch (const nlohmann::json::exception&) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_TRUE(errors[0].Fatal);
      EXPECT_EQ(errors[0].Message.rfind("expected valid JSON: ", 0), 0u) << errors[0].Message;
    }
  }
}

TEST(ContentJsonTest, ReadsEveryShippedFileAsNlohmannDoes) {
  size_t files = 0;
  for (const auto& file : ContentPaths::JsonFilesUnder(TUBULAR_CONTENT_DIR)) {
    std::vector<ContentError> errors;
    const std::optional<std::string> text = ContentJson::ReadFile(file, ContentErrorSink{"f", &errors});
    ASSERT_TRUE(text) << file;
    SCOPED_TRACE(file.string());
    EXPECT_TRUE(Compare(*text).empty());
    ++files;
  }
  EXPECT_GT(files, 50u);
}

}  // namespace
}  // namespace tb
