// The bool-driven animation controller: poses blend in and out over the blend time, a part
// that is not there is reported once, and copies animate their own parts.

#include "engine/Animator.h"
#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/SceneFile.h"
#include "engine/World.h"

#include <gtest/gtest.h>

#include "VecExpect.h"

namespace tb {
namespace {

constexpr float kFrame = 0.05f;  // four frames make the 0.2 s blend

// A rider whose arm spreads and whose body crouches while "Balancing" is on; the arm's rest
// pose is not the identity, so that a return to rest is told apart from a return to zero.
constexpr const char* kRider = R"({"name": "anim", "objects": [
  {"name": "Rider", "components": [{"type": "Animator", "BlendTime": 0.2, "Poses": [
     {"Parameter": "Balancing", "Part": "Body/ArmL", "LocalEuler": [0, 0, 90]},
     {"Parameter": "Balancing", "Part": "Body", "LocalEuler": [20, 0, 0], "LocalPosition": [0, -0.3, 0]},
     {"Parameter": "Balancing", "Part": "Body/Tail", "LocalEuler": [0, 0, 0]}]}],
   "children": [{"name": "Body", "position": [0, 1, 0], "children": [
     {"name": "ArmL", "position": [-0.4, 0.5, 0], "rotation": [0, 30, 0]}]}]}
]})";

float AngleBetween(Quat a, Quat b) {
  // atan2 keeps small angles exact where acos of a dot near 1 does not.
  const Quat d = glm::inverse(glm::normalize(a)) * glm::normalize(b);
  return glm::degrees(2.0f * std::atan2(glm::length(Vec3(d.x, d.y, d.z)), std::fabs(d.w)));
}

struct AnimatorTest : testing::Test {
  LogCapture log;
  World world;
  GameObject* rider = nullptr;
  Animator* anim = nullptr;

  AnimatorTest() {
    Log::SetEchoToConsole(false);
    RegisterEngineComponents();
    const SceneFileResult r = SceneFile::LoadText(world, "anim.json", kRider);
    EXPECT_TRUE(r.Loaded && r.Errors.empty());
    rider = world.Find("Rider");
    anim = rider->GetComponent<Animator>();
  }
  ~AnimatorTest() override { Log::SetEchoToConsole(true); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kFrame);
  }
  static Transform& Arm(GameObject& root) { return *root.GetTransform().Find("Body/ArmL"); }
  static Transform& Body(GameObject& root) { return *root.GetTransform().Find("Body"); }
};

TEST_F(AnimatorTest, ParametersReadFalseUntilSet) {
  EXPECT_FALSE(anim->GetBool("Balancing"));
  EXPECT_FALSE(anim->GetBool("NeverMentioned"));
  anim->SetBool("Balancing", true);
  anim->SetBool("Other", false);
  EXPECT_TRUE(anim->GetBool("Balancing"));
  EXPECT_FALSE(anim->GetBool("Other"));
  anim->SetBool("Balancing", false);
  EXPECT_FALSE(anim->GetBool("Balancing"));
}

TEST_F(AnimatorTest, BlendsToThePoseOverTheBlendTimeAndBackToRest) {
  Frames(1);
  const Quat armRest = Arm(*rider).LocalRotation();
  const Quat armPose = Euler(0, 0, 90);
  const float span = AngleBetween(armRest, armPose);

  anim->SetBool("Balancing", true);
  Frames(2);
  EXPECT_NEAR(AngleBetween(armRest, Arm(*rider).LocalRotation()), span * 0.5f, 0.5f) << "halfway at half the time";
  ExpectVecNear(Body(*rider).LocalPosition(), {0, 0.85f, 0});
  Frames(2);
  EXPECT_LT(AngleBetween(Arm(*rider).LocalRotation(), armPose), 0.01f);
  ExpectVecNear(Body(*rider).LocalPosition(), {0, 0.7f, 0});
  Frames(3);
  EXPECT_LT(AngleBetween(Arm(*rider).LocalRotation(), armPose), 0.01f) << "held while on";

  anim->SetBool("Balancing", false);
  Frames(4);
  EXPECT_LT(AngleBetween(Arm(*rider).LocalRotation(), armRest), 0.01f);
  ExpectVecNear(Arm(*rider).LocalPosition(), {-0.4f, 0.5f, 0});
  ExpectVecNear(Body(*rider).LocalPosition(), {0, 1, 0});
  EXPECT_LT(AngleBetween(Body(*rider).LocalRotation(), IdentityQuat()), 0.01f);
}

TEST_F(AnimatorTest, AMissingPartIsReportedOnceAndTheOtherPosesStillPlay) {
  anim->SetBool("Balancing", true);
  Frames(6);
  int reports = 0;
  for (const LogLine& l : log.Lines()) {
    if (l.Level == LogLevel::Error && l.Text.find("\"Body/Tail\"") != std::string::npos) ++reports;
  }
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(log.ContainsFragment("Balancing"));
  EXPECT_LT(AngleBetween(Arm(*rider).LocalRotation(), Euler(0, 0, 90)), 0.01f);
}

TEST_F(AnimatorTest, ACopyAnimatesItsOwnPartsFromTheSourcesRestPose) {
  // The source is posed when it is copied: the copy must know the rest pose it came from.
  anim->SetBool("Balancing", true);
  Frames(5);
  GameObject& copy = world.Instantiate(*rider);
  auto* copyAnim = copy.GetComponent<Animator>();
  ASSERT_NE(copyAnim, nullptr);
  EXPECT_TRUE(copyAnim->GetBool("Balancing"));

  copyAnim->SetBool("Balancing", false);
  Frames(5);
  EXPECT_LT(AngleBetween(Arm(copy).LocalRotation(), Euler(0, 30, 0)), 0.01f) << "the copy is back at rest";
  ExpectVecNear(Body(copy).LocalPosition(), {0, 1, 0});
  EXPECT_LT(AngleBetween(Arm(*rider).LocalRotation(), Euler(0, 0, 90)), 0.01f) << "the source keeps its pose";
  ExpectVecNear(Body(*rider).LocalPosition(), {0, 0.7f, 0});
}

}  // namespace
}  // namespace tb
