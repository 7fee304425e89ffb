// The app's command line is built into the game's executable, not a library; its one source
// is compiled into this test as well.
#include "app/AppOptions.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Mixes both spellings, `--flag value` and `--flag=value`, in one line, so that each is shown to
// work beside the other.
TEST(AppOptionsTest, GoodLinesSetTheirOptions) {
  const AppOptionsResult r = ParseAppOptions({"--scene", "demo", "--screenshot=/tmp/a.png", "--at", "2.5", "--size", "720x1560",
                                              "--safe-area", "0,60,720,1440", "--quality=0", "--seconds", "3"});
  // Stops here when parsing fails, with the parser's own message, since the options below would
  // mean nothing.
  ASSERT_TRUE(r.Ok()) << r.Error;
  const AppOptions& o = r.Options;
  EXPECT_EQ(o.Scene, "demo");
  EXPECT_EQ(o.Screenshot, "/tmp/a.png");
  EXPECT_EQ(o.At, 2.5);
  EXPECT_EQ(o.Width, 720);
  EXPECT_EQ(o.Height, 1560);
  ASSERT_TRUE(o.SafeArea.has_value());
  // The area is checked against the size given on the same line: its top edge is 60 + 1440 = 1500,
  // inside 1560. The default 540x1170 screen would be too small for it.
  EXPECT_EQ(*o.SafeArea, (Rect{0, 60, 720, 1440}));
  EXPECT_EQ(o.Quality, 0);
  EXPECT_EQ(o.Seconds, 3.0);
  EXPECT_FALSE(o.Headless);

  // An empty command line is valid. The default size checked here is also the screen that the
  // --safe-area case among the bad lines is measured against.
  const AppOptionsResult d = ParseAppOptions({});
  ASSERT_TRUE(d.Ok());
  EXPECT_EQ(d.Options.Width, 540);
  EXPECT_EQ(d.Options.Height, 1170);
  EXPECT_TRUE(ParseAppOptions({"--headless", "--seconds", "1"}).Ok());
  // A level run has to be asked for: without flags the program just opens its window.
  EXPECT_FALSE(d.Options.LevelRun());
}

TEST(AppOptionsTest, LevelRunsTakeTheBotOrNoFingerATimeOutAndASeed) {
  // --seed uses the `=` spelling here and the separate one further down; both must give the same
  // unsigned number.
  const AppOptionsResult bot = ParseAppOptions({"--headless", "--bot", "--level", "3", "--timeout", "60", "--seed=7"});
  ASSERT_TRUE(bot.Ok()) << bot.Error;
  EXPECT_TRUE(bot.Options.LevelRun());
  EXPECT_EQ(bot.Options.Level, 3);
  EXPECT_EQ(bot.Options.Timeout, 60.0);
  EXPECT_EQ(bot.Options.Seed, 7u);

  // A soak length is in minutes and may be a fraction: 0.5 is half a minute, well above the lowest
  // accepted value of 0.01.
  const AppOptionsResult soak = ParseAppOptions({"--headless", "--bot", "--soak", "0.5"});
  ASSERT_TRUE(soak.Ok()) << soak.Error;
  EXPECT_EQ(soak.Options.SoakMinutes, 0.5);

  // --no-input comes before the --headless it depends on, so such needs can be judged only once
  // the whole line has been read.
  const AppOptionsResult none = ParseAppOptions({"--no-input", "--headless"});
  ASSERT_TRUE(none.Ok()) << none.Error;
  EXPECT_TRUE(none.Options.LevelRun());
  // The option stays empty when no time-out is given, which lets a reader tell "not given" from a
  // chosen value.
  EXPECT_FALSE(none.Options.Timeout.has_value()) << "the run takes the default five minutes";

  // The seed decides every run's random numbers, a picture's and a window's too.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--seed", "5", "--headless"},
                                               {"--screenshot", "a.PNG", "--seed", "5"}, {"--seed=5"}}) {
    // These three lines are a headless run without a level, a picture and a window, so a seed must
    // not depend on --bot or --no-input. The name a.PNG also shows that the ending may be in
    // capitals.
    const AppOptionsResult r = ParseAppOptions(args);
    ASSERT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(r.Options.Seed, 5u);
  }

  const AppOptionsResult window = ParseAppOptions({"--bot"});
  ASSERT_TRUE(window.Ok()) << window.Error;
  // --bot is accepted without --headless, but it does not make a level run by itself, so both
  // properties are checked.
  EXPECT_TRUE(window.Options.Bot);
  EXPECT_FALSE(window.Options.LevelRun()) << "in the window the bot plays on through the levels";
}

TEST(AppOptionsTest, BadLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> Args;
    // The complete message, compared for equality: changing a word in the parser's text means
    // changing it here too.
    std::string Error;
  };
  // Each row should hold a single fault, or the parser might report another one first. That is why
  // the bad --at values come with a --screenshot, which --at needs, and why the bad --timeout 0
  // comes with --headless and --bot. Limits are tried from just outside or well beyond: an area
  // 600 wide on a screen 540 wide, quality 2 where 1 is the highest. An empty value after `=`
  // counts as given, so it gets the flag's own complaint and not "needs a value".
  const std::vector<Case> cases = {
      {{"--fly"}, "unknown flag --fly"},
      {{"level1"}, "unexpected argument level1"},
      {{"--scene"}, "--scene needs a value (NAME)"},
      {{"--at", "soon", "--screenshot", "a.png"}, "--at soon: is not a number"},
      {{"--at", "-1", "--screenshot", "a.png"}, "--at -1: must be between 0 and 3600"},
      {{"--at", "1"}, "--at needs --screenshot"},
      {{"--headless", "--screenshot", "a.png"}, "--headless draws nothing, so it cannot take a --screenshot"},
      {{"--size", "540"}, "--size 540: must be WIDTHxHEIGHT, for example 540x1170"},
      {{"--size", "2x2"}, "--size 2x2: must be WIDTHxHEIGHT with each between 16 and 16384"},
      {{"--safe-area", "0,0,10"}, "--safe-area 0,0,10: must be X,Y,WIDTH,HEIGHT in pixels from the bottom-left corner"},
      {{"--safe-area", "0,0,600,100"}, "--safe-area must lie inside the 540x1170 screen"},
      {{"--quality", "1.5"}, "--quality 1.5: must be a quality level: 0 (Low) or 1 (High)"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--screenshot="}, "--screenshot : needs a file name"},
      {{"--headless", "--bot", "--no-input"}, "--bot and --no-input contradict each other: choose one"},
      {{"--no-input"}, "--no-input needs --headless or --screenshot (in a window the finger is yours)"},
      {{"--headless", "--bot", "--timeout", "0"}, "--timeout 0: must be between 1 and 86400"},
      {{"--bot", "--timeout", "30"}, "--timeout needs --headless with --bot or --no-input"},
      {{"--headless", "--no-input", "--seed", "-1"}, "--seed -1: must be a whole number from 0 to 4294967295"},
      {{"--quality", "2"}, "--quality 2: must be a quality level: 0 (Low) or 1 (High)"},
      {{"--quality", "-1"}, "--quality -1: must be a quality level: 0 (Low) or 1 (High)"},
      {{"--quality="}, "--quality : must be a quality level: 0 (Low) or 1 (High)"},
      {{"--screenshot", "shot.jpg"}, "--screenshot shot.jpg: must be a file name ending in .png (the picture is written as a PNG)"},
      {{"--screenshot", "shot"}, "--screenshot shot: must be a file name ending in .png (the picture is written as a PNG)"},
      {{"--screenshot", ".png"}, "--screenshot .png: must be a file name ending in .png (the picture is written as a PNG)"},
      {{"--screenshot", "shot.png.txt"}, "--screenshot shot.png.txt: must be a file name ending in .png (the picture is written as a PNG)"},
      {{"--headless", "--bot", "--scene", "demo"}, "a headless level run plays the game's own scenes: leave out --scene and --list-levels"},
      {{"--headless", "--no-input", "--soak", "5"}, "--soak needs --headless and --bot"},
      {{"--headless", "--bot", "--soak", "0"}, "--soak 0: must be between 0.01 and 10080"},
  };
  for (const Case& c : cases) {
    const AppOptionsResult r = ParseAppOptions(c.Args);
    // The first argument labels a failure, so a row must have at least one: front() on an empty
    // vector is undefined.
    EXPECT_EQ(r.Error, c.Error) << c.Args.front();
  }
}

TEST(AppOptionsTest, HelpListsEveryFlag) {
  // `--at 1` alone is an error, as it needs --screenshot; with --help the line must still lead to
  // the help.
  EXPECT_TRUE(ParseAppOptions({"--help", "--at", "1"}).Options.Help) << "help wins over what else is asked";
  const std::string help = AppOptionsHelp("tubular");
  for (const char* flag : {"--help", "--headless", "--screenshot FILE.png", "--at SECONDS", "--scene NAME", "--seconds SECONDS",
                           "--size WxH", "--safe-area X,Y,W,H", "--quality N", "--bot", "--no-input", "--timeout SECONDS", "--seed N"}) {
    // The search is for plain text anywhere in the help, so flags with a value are looked up
    // together with their placeholder.
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  }
}

// Covers --content and --watch, alone and with the modes they may or may not be combined with.
TEST(AppOptionsTest, LevelAuthorsPlayTheirOwnContentAndWatchIt) {
  const AppOptionsResult r = ParseAppOptions({"--content", "/home/me/levels-copy", "--watch"});
  ASSERT_TRUE(r.Ok()) << r.Error;
  EXPECT_EQ(r.Options.Content, "/home/me/levels-copy");
  EXPECT_TRUE(r.Options.Watch);
  EXPECT_TRUE(ParseAppOptions({"--headless", "--bot", "--watch", "--content=copy"}).Ok()) << "a headless run may watch too";
  // An empty folder name and a missing value are different mistakes with different messages.
  EXPECT_EQ(ParseAppOptions({"--content="}).Error, "--content : needs a folder");
  EXPECT_EQ(ParseAppOptions({"--content"}).Error, "--content needs a value (DIR)");
  EXPECT_TRUE(ParseAppOptions({"--watch", "--screenshot", "a.png", "--at", "8"}).Ok()) << "a picture of the reloaded level";
  EXPECT_EQ(ParseAppOptions({"--watch", "--list-levels"}).Error, "--watch reloads content while the game runs: it cannot go with --list-levels");
  const std::string help = AppOptionsHelp("tubular");
  EXPECT_NE(help.find("--content DIR"), std::string::npos);
  // The blank after the name makes sure that the flag itself is listed, not a longer word that
  // begins with it.
  EXPECT_NE(help.find("--watch "), std::string::npos);
}

}  // namespace
}  // namespace tb
