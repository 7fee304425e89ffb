// The sound listener plays the game's moments from their events, once each where a moment is
// announced twice; the sound switch saves the player's choice and the scene starts with it.

#include "GameTestSupport.h"

#include "engine/ContentPaths.h"
#include "engine/Sound.h"
#include "engine/SoundSynth.h"
#include "game/core/GameManager.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/SoundButton.h"
#include "game/core/SoundCues.h"
#include "game/core/SoundSettings.h"
#include "render/ui/Button.h"
#include "render/ui/UIText.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace tb {
namespace {

/// Notes every call as "play Crash", "loop Grind", "stop Grind", "music Music", "mute 1".
class RecordingSound final : public SoundDevice {
 public:
  // All kinds of call go into one list, so a test can check their order across kinds, such as a
  // loop that stops before a crash plays.
  void Play(std::string_view name) override { Calls.push_back("play " + std::string(name)); }
  void StartLoop(std::string_view name) override { Calls.push_back("loop " + std::string(name)); }
  void StopLoop(std::string_view name) override { Calls.push_back("stop " + std::string(name)); }
  void PlayMusic(std::string_view name, float) override { Calls.push_back("music " + std::string(name)); }
  void StopMusic() override { Calls.push_back("music off"); }
  void SetMuted(bool muted) override {
    // The flag is kept as well as noted, because tests read the device's state back through
    // Muted().
    _muted = muted;
    Calls.push_back(muted ? "mute 1" : "mute 0");
  }
  bool Muted() const override { return _muted; }
  std::vector<std::string> Calls;

 private:
  bool _muted = false;
};

using Calls = std::vector<std::string>;

struct SoundCuesTest : test::GameTest {
  SoundCuesTest() { Sound::SetDevice(&sound); }
  // This body runs before the members are destroyed, so Sound no longer points at the recorder
  // when the world and then the recorder itself go away.
  ~SoundCuesTest() override { Sound::SetDevice(nullptr); }

  // The frame lets the component start, which sets the mute state and starts the music. Those
  // calls are then cleared, so a test sees just what its own events cause.
  SoundCues& MakeCues() {
    SoundCues& cues = world.CreateObject("Sound").AddComponent<SoundCues>();
    world.Frame(1.0f / 60.0f);
    sound.Calls.clear();
    return cues;
  }
  // Tests read the recorded calls right after sending, with no frame in between, so they rely on
  // the bus delivering within Send.
  template <typename E>
  void Send(E e) {
    MessageBusStatic::Bus().Send(e);
  }

  RecordingSound sound;
  World world;
};

TEST_F(SoundCuesTest, EachMomentPlaysItsSound) {
  MakeCues();
  Send(GameEvents::GatePassed{true});
  Send(GameEvents::GatePassed{false});
  Send(GameEvents::Absorbed{});
  Send(GameEvents::ObstacleHit{});
  Send(GameEvents::Impact{});
  Send(GameEvents::HealthChanged{100, 100, 100});  // the creature woken, nothing broken yet
  Send(GameEvents::HealthChanged{100, 100, 93});
  Send(GameEvents::Completed{0});
  Send(GameEvents::Completed{0});  // the launcher's Completed after the creature's
  // Nine events give seven sounds: the first HealthChanged, still at 100, and the second Completed
  // stay silent.
  EXPECT_EQ(sound.Calls, (Calls{"play GateGood", "play GateBad", "play Absorb", "play Smash", "play Impact", "play Break", "play Finish"}));
}

// A repeated true must not start a second loop, and a repeated false must not stop one twice. A
// crash during a grind ends the loop first and then plays, and the Failed that follows adds
// nothing.
TEST_F(SoundCuesTest, TheGrindLoopsWhileGrindingAndEndsWithTheRunOrTheScene) {
  SoundCues& cues = MakeCues();
  Send(GameEvents::Grinding{true});
  Send(GameEvents::Grinding{true});
  Send(GameEvents::Grinding{false});
  Send(GameEvents::Grinding{false});
  Send(GameEvents::Grinding{true});
  Send(GameEvents::Crashed{});  // thrown off the rails
  Send(GameEvents::Failed{0});  // 2.5 s later: the crash was heard already
  EXPECT_EQ(sound.Calls, (Calls{"loop Grind", "stop Grind", "loop Grind", "stop Grind", "play Crash"}));

  sound.Calls.clear();
  Send(GameEvents::Grinding{true});
  // Destroyed in the middle of a grind: the loop belongs to the device and would play on unless
  // the component stops it as it goes.
  world.Destroy(cues.GetGameObject());
  world.Frame(1.0f / 60.0f);
  // If this event still reached the listener, "play GateGood" would show up in the list below.
  Send(GameEvents::GatePassed{true});  // unbound with the scene
  EXPECT_EQ(sound.Calls, (Calls{"loop Grind", "stop Grind"}));
}

// The counterpart of the grind test: no Crashed came first, so Failed has to play the crash
// itself.
TEST_F(SoundCuesTest, AFailVolumeIsHeardAsACrashAtOnce) {
  MakeCues();
  Send(GameEvents::Failed{0});
  EXPECT_EQ(sound.Calls, (Calls{"play Crash"}));
}

TEST_F(SoundCuesTest, TheSceneStartsWithTheSavedSwitchTheMusicAndTapsOnEveryButton) {
  SaveData::SoundSettings off;
  off.SoundOn = false;
  // Saved before the listener exists, since it reads the switch when it starts.
  SaveData::SoundSettings::Save(off);
  GameObject& hidden = world.CreateObject("FailureScreen");
  Button& retry = world.CreateObject("Retry", &hidden.GetTransform()).AddComponent<Button>();
  // Hidden before the listener is created, so the search for buttons has to include those under
  // inactive objects. Otherwise screens that open later would have silent buttons.
  hidden.SetActive(false);
  world.CreateObject("Sound").AddComponent<SoundCues>();
  world.Frame(1.0f / 60.0f);
  // The order matters: muting comes before the music, so a player who switched the sound off does
  // not hear it start.
  EXPECT_EQ(sound.Calls, (Calls{"mute 1", "music Music"}));

  sound.Calls.clear();
  retry.Click();
  EXPECT_EQ(sound.Calls, (Calls{"play Tap"}));
}

TEST_F(SoundCuesTest, TheSoundButtonSwitchesSavesAndShowsTheChoiceAndLeavesWhenPlayStarts) {
  // Made as a scene file makes it: every reference set before the components wake.
  world.BeginCreationBatch();
  GameObject& object = world.CreateObject("SoundButton");
  UIText& label = world.CreateObject("Label", &object.GetTransform()).AddComponent<UIText>();
  SoundButton& toggle = object.AddComponent<SoundButton>();
  toggle.Label = Handle<UIText>(&label);
  Button& button = object.AddComponent<Button>();
  // The click is bound by the method's name as text, so renaming Toggle would break this link
  // without a compile error.
  button.OnClick.push_back({Handle<Component>(&toggle), "Toggle"});
  world.EndCreationBatch();
  world.Frame(1.0f / 60.0f);
  EXPECT_EQ(label.Text, "SOUND ON");

  button.Click();
  // The exact text is checked because it is what stays in the player's preferences; another key or
  // form would no longer match saved choices. The second click shows that switching back on is
  // written too.
  EXPECT_EQ(Prefs::Current().GetString("SoundSettings"), R"({"SoundOn":false})");
  EXPECT_TRUE(sound.Muted());
  EXPECT_EQ(label.Text, "SOUND OFF");
  button.Click();
  EXPECT_EQ(Prefs::Current().GetString("SoundSettings"), R"({"SoundOn":true})");
  EXPECT_FALSE(sound.Muted());
  EXPECT_EQ(label.Text, "SOUND ON");

  Send(GameEvents::Start{0});
  EXPECT_FALSE(object.ActiveSelf());
}

TEST_F(SoundCuesTest, ADamagedSwitchIsReportedAndLeavesTheSoundOn) {
  // This is well-formed JSON with a string where a boolean belongs, so it gets past the parser and
  // has to be caught by the type check. The log line quotes the rejected value.
  Prefs::Current().SetString("SoundSettings", R"({"SoundOn":"loud"})");
  EXPECT_TRUE(SaveData::SoundSettings::Load().SoundOn);
  EXPECT_TRUE(log.ContainsFragment("Saved SoundSettings is damaged: SoundOn is \"loud\", not true or false"));
}

// The shipped game scene, its start screen left waiting for the player.
struct ShippedSoundSwitchTest : test::GameContentTest {
  // Rewrites the scene file before any test body loads it, turning AutoStartGame off on each
  // UIHandler, however deeply its object is nested.
  ShippedSoundSwitchTest() {
    Sound::SetDevice(&sound);
    const std::filesystem::path file = content.Path() / "scenes" / "game.json";
    std::ifstream in(file);
    // The last two arguments make bad JSON throw and let the file contain comments. The comments
    // are not kept when the scene is written back.
    nlohmann::ordered_json scene = nlohmann::ordered_json::parse(in, nullptr, true, true);
    // Closed before the same file is opened for writing below.
    in.close();
    // A std::function held by name, so that the lambda can call itself for the children.
    std::function<void(nlohmann::ordered_json&)> walk = [&](nlohmann::ordered_json& object) {
      // Indexing a missing key adds it as null, and looping over null does nothing, so objects
      // without components or children need no check of their own.
      for (auto& c : object["components"]) {
        if (c["type"] == "UIHandler") c["AutoStartGame"] = false;
      }
      for (auto& child : object["children"]) walk(child);
    };
    for (auto& object : scene["objects"]) walk(object);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // scene is loaded.
    std::ofstream(file) << scene.dump(2);
  }
  ~ShippedSoundSwitchTest() override { Sound::SetDevice(nullptr); }
  // Returns a readable text when the object or its component is missing, so a check fails with a
  // message instead of a null access.
  std::string Label() {
    GameObject* label = At("SoundUI/SafeArea/SoundButton/Label");
    return label && label->GetComponent<UIText>() ? label->GetComponent<UIText>()->GetText() : "(no label)";
  }
  RecordingSound sound;
};

TEST_F(ShippedSoundSwitchTest, ATapOnTheStartScreensSwitchSavesItAndTheNextSceneStartsWithIt) {
  ASSERT_TRUE(world->LoadSceneNow("boot"));
  ASSERT_TRUE(RunUntil([&] { return world->IsSceneLoaded("game"); }, 2.0f));
  // The condition is never true, so this simply runs two frames, giving the new scene's components
  // time to start.
  RunUntil([] { return false; }, 2 * frameTime);
  EXPECT_EQ(Label(), "SOUND ON");
  EXPECT_FALSE(sound.Muted());
  EXPECT_NE(std::find(sound.Calls.begin(), sound.Calls.end(), "music Music"), sound.Calls.end());

  Tap("SoundUI/SafeArea/SoundButton");
  EXPECT_EQ(Label(), "SOUND OFF");
  EXPECT_TRUE(sound.Muted());
  EXPECT_EQ(Prefs::Current().GetString("SoundSettings"), R"({"SoundOn":false})");
  EXPECT_EQ(GameManager::Instance()->GetState(), GameStateEnum::Menu) << "the switch does not start play";

  // Saved: a new run of the scene starts muted, with the switch showing it.
  sound.SetMuted(false);
  // The recorder was just unmuted by hand, so a muted device after the reload can only come from
  // the saved choice.
  world->LoadScene("game");
  RunUntil([] { return false; }, 2 * frameTime);
  EXPECT_TRUE(sound.Muted());
  EXPECT_EQ(Label(), "SOUND OFF");

  MessageBusStatic::Bus().Send(GameEvents::Start{0});
  EXPECT_FALSE(At("SoundUI/SafeArea/SoundButton")->ActiveSelf()) << "it leaves with the start screen";
}

TEST(SoundCuesContent, EverySoundTheListenerNamesShips) {
  std::vector<ContentError> errors;
  std::vector<std::string> shipped;
  for (const SoundSynth::Description& d : SoundSynth::LoadFolder(ContentPaths::Dir() / "sounds", errors)) {
    shipped.push_back(d.Name);
    if (d.Name == "Grind" || d.Name == "Music") {
      EXPECT_TRUE(d.Loop) << d.Name << " is played as a loop";
    }
  }
  // Built without a world, just to read the sound names it has by default.
  const SoundCues cues;
  for (const std::string& name : {cues.GoodGateSound, cues.BadGateSound, cues.AbsorbSound, cues.CrashSound, cues.GrindSound, cues.ObstacleSound,
                                  cues.FinishSound, cues.ImpactSound, cues.BreakSound, cues.TapSound, cues.Music}) {
    EXPECT_NE(std::find(shipped.begin(), shipped.end(), name), shipped.end()) << name;
  }
}

}  // namespace
}  // namespace tb
