#include "app/ToolArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

// Reads a command line as the voxel tools do: --size takes a number above 0, --weight one of 0
// or more, --name a word; anything else that looks like a flag is unknown.
std::string Read(std::vector<std::string> words, float* size = nullptr, std::string* name = nullptr) {
  words.insert(words.begin(), "tool");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  ToolArguments in(static_cast<int>(argv.size()), argv.data());
  float s = 0.0f, weight = 0.0f;
  std::string n, file;
  while (in.Next()) {
    if (in.Arg() == "--size") in.Number(s, NumberRange::Positive);
    else if (in.Arg() == "--weight") in.Number(weight, NumberRange::NotNegative);
    else if (in.Arg() == "--name") in.Text(n);
    else if (in.IsFlag()) in.UnknownFlag();
    else if (!file.empty()) in.Fail("a second file: " + in.Arg());
    else file = in.Arg();
  }
  if (size) *size = s;
  if (name) *name = n;
  return in.Error();
}

TEST(ToolArgumentsTest, ValuesNumbersAndTheirMistakes) {
  struct Case {
    std::vector<std::string> Words;
    std::string Error;
  };
  for (const Case& c : std::vector<Case>{
           {{"a.json", "--size", "2.5", "--weight", "0", "--name", "-x"}, ""},  // "-x" is a value: only "--" starts a flag there
           {{"--size"}, "--size needs a value"},
           {{"--name", ""}, "--name needs a value"},
           {{"--name", "--size", "1"}, "--name needs a value"},
           {{"--size", "0"}, "--size expects a number above 0, got \"0\""},
           {{"--size", "-1"}, "--size expects a number above 0, got \"-1\""},
           {{"--weight", "-0.5"}, "--weight expects a number of 0 or more, got \"-0.5\""},
           {{"--size", "2x"}, "--size expects a number above 0, got \"2x\""},
           {{"--size", "inf"}, "--size expects a number above 0, got \"inf\""},
           {{"--size", " 2"}, "--size expects a number above 0, got \" 2\""},
           {{"--size", "2 "}, "--size expects a number above 0, got \"2 \""},
           {{"--spin", "--size", "0"}, "unknown flag --spin"},  // the first mistake is the one told
           {{"a.json", "b.json"}, "a second file: b.json"},
           {{"-"}, ""},  // a lone dash names a file, as it does for most commands
       }) {
    std::string line;
    for (const std::string& w : c.Words) line += " [" + w + "]";
    EXPECT_EQ(Read(c.Words), c.Error) << line;
  }
  float size = 0.0f;
  std::string name;
  EXPECT_EQ(Read({"--size", "0.25", "--name", "Ogre"}, &size, &name), "");
  EXPECT_EQ(size, 0.25f);
  EXPECT_EQ(name, "Ogre");
}

TEST(ToolArgumentsTest, RequireFolderNamesWhatIsMissing) {
  char prog[] = "tool";
  char* argv[] = {prog};
  ToolArguments in(1, argv);
  EXPECT_TRUE(in.RequireFolder(std::filesystem::temp_directory_path()));
  EXPECT_FALSE(in.RequireFolder("/no/such/folder"));
  EXPECT_EQ(in.Error(), "/no/such/folder is not a folder");
  EXPECT_FALSE(in.Next()) << "reading stops after a mistake";
}

}  // namespace
}  // namespace tb
