/*
 * Checks that each static play call of HapticsPlayer sends its own preset to the device, and that
 * nothing is sent when there is no usable player. One table pairs every call with its preset
 * field, and the tests loop over it. The calls take no player, so the result depends on which
 * player was created last and whether it still exists.
 */
#include "GameTestSupport.h"

#include "engine/World.h"
#include "game/core/HapticsPlayer.h"

namespace tb {
namespace {

using Player = HapticsPlayer;

struct Operation {
  const char* Name;
  void (*Play)();
  // A pointer to member, so the same row can set or read the field on whichever player a test has
  // made.
  Player::Preset Player::*Preset;
};
const std::vector<Operation> kOperations{
    {"LightImpact", &Player::PlayLightImpact, &Player::LightImpact},
    {"MediumImpact", &Player::PlayMediumImpact, &Player::MediumImpact},
    {"HeavyImpact", &Player::PlayHeavyImpact, &Player::HeavyImpact},
    {"SoftImpact", &Player::PlaySoftImpact, &Player::SoftImpact},
    {"RigidImpact", &Player::PlayRigidImpact, &Player::RigidImpact},
    {"Success", &Player::PlaySuccess, &Player::Success},
    {"Failure", &Player::PlayFailure, &Player::Failure},
    {"Selection", &Player::PlaySelection, &Player::Selection},
    {"Warning", &Player::PlayWarning, &Player::Warning},
};

struct HapticsPlayerTest : test::GameTest {
  World world;
  /// A player whose presets all differ, so that each play names its preset.
  HapticsPlayer& MakePlayer(bool enabled) {
    auto& p = world.CreateObject("haptics").AddComponent<HapticsPlayer>();
    p.HapticsEnabled = enabled;
    float n = 1.0f;
    // Braced values are evaluated left to right, so n goes up only after both uses: the first row
    // gets {0.1, 0.5, 0.01} and the ninth {0.9, 0.5, 0.09}.
    for (const Operation& op : kOperations) (p.*op.Preset) = {0.1f * n, 0.5f, 0.01f * n++};
    return p;
  }
};

TEST_F(HapticsPlayerTest, EachOperationPlaysItsOwnPresetOnTheDevice) {
  HapticsPlayer& p = MakePlayer(true);
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.Name);
    haptics.Played.clear();
    op.Play();
    ASSERT_EQ(haptics.Played.size(), 1u);
    EXPECT_EQ(haptics.Played[0], (p.*op.Preset).ToDevicePreset());
  }
}

TEST_F(HapticsPlayerTest, NothingPlaysWhenSwitchedOffUnsetMissingOrDestroyed) {
  for (const Operation& op : kOperations) op.Play();  // no player at all
  EXPECT_TRUE(haptics.Played.empty());

  HapticsPlayer& off = MakePlayer(false);
  for (const Operation& op : kOperations) op.Play();
  EXPECT_TRUE(haptics.Played.empty());

  // Switched on before the presets are emptied, so the silence that follows comes from the unset
  // presets and not from the switch.
  off.HapticsEnabled = true;
  for (const Operation& op : kOperations) (off.*op.Preset) = {};  // all unset
  for (const Operation& op : kOperations) op.Play();
  EXPECT_TRUE(haptics.Played.empty());

  HapticsPlayer& newest = MakePlayer(true);  // the newest player is the one that plays
  Player::PlaySuccess();
  EXPECT_EQ(haptics.Played.size(), 1u);
  world.Destroy(newest.GetGameObject());
  world.Frame(0.01f);
  Player::PlaySuccess();
  EXPECT_EQ(haptics.Played.size(), 1u) << "a destroyed player does not hand the role back";
}

}  // namespace
}  // namespace tb
