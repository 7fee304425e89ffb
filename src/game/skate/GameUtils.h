#pragma once
// Helpers the riders share: the angle fold every limit test uses, and copying the live
// model's pose onto its ragdoll before the fall.

namespace tb {

class Transform;

struct GameUtils {
  /// An angle above 180 degrees has 360 taken off it; nothing else changes (350 -> -10,
  /// 180 stays 180, -200 stays -200).
  static float FoldAngle(float degrees);
  /// Copies local position and rotation from `reference` to `ragdoll`, then pairs their
  /// children by index and recurses; a child without a counterpart is skipped.
  static void ConfigureRagdollPosition(Transform& reference, Transform& ragdoll);
};

}  // namespace tb
