#pragma once
// The autopilot. It lives with the World (a service, so it rides through scene loads) and,
// at the end of every frame, looks at the scene as a player would, decides where the rider
// should go and moves the finger for the next frame. On the start screen it lifts the finger
// and, after a moment, taps the screen once to start, as a player would; on the completion
// and failure screens it taps the top-most button (continue to the next level, try again).

#include "bot/BotFinger.h"
#include "bot/BotPerception.h"
#include "bot/BotPlanner.h"
#include "bot/CubePlanner.h"
#include "bot/MarblePlanner.h"
#include "bot/VoxelAimPlanner.h"
#include "bot/SkaterPlanner.h"
#include "engine/WorldService.h"

namespace tb {

class Button;
class InputState;
class World;

class Bot : public WorldService {
 public:
  explicit Bot(World& world) : _world(world) {}

  /// Screen widths of drag per degree of the gap to the wanted angle (tube), and per unit of
  /// the gap to the wanted offset (rails).
  float TubeGain = 1.0f / 300.0f;
  float RailsGain = 1.0f / 30.0f;
  /// Seconds a screen with a button is looked at before the button is tapped.
  float TapDelay = 1.0f;
  /// A paused bot lifts its finger and leaves the screen alone.
  bool Paused = false;
  /// Taps the start screen to start play and never touches the screen again (a run with
  /// no steering).
  bool OnlyStart = false;

  /// Runs last in the frame so that it sees the frame's outcome.
  int Order() const override { return 1000; }
  void OnEndOfFrame() override;

  const BotPerception::View& LastView() const { return _view; }
  const BotPlanner::Plan& LastPlan() const { return _plan; }
  BotPlanner& Planner() { return _planner; }
  const BotPerception& Perception() const { return _perception; }

 private:
  /// The button a player would tap: on the end screens when the game has its screens, the
  /// top-most under its own centre.
  Button* VisibleButton() const;
  /// True while the start screen waits for its touch: the finger is off the glass, then taps.
  bool TapToStart(InputState& input, double now);

  World& _world;
  BotPerception _perception;
  BotPlanner _planner;
  CubePlanner _cubePlanner;  ///< plans instead of _planner in the cube runner
  VoxelAimPlanner _aimPlanner;  ///< slides the rider while he aims at the creature
  MarblePlanner _marble;  ///< drives the marble runner and fires its cannon
  SkaterPlanner _skater;  ///< drives instead of _planner when the level has a spline skater
  BotFinger _finger;
  BotPerception::View _view;
  BotPlanner::Plan _plan;
  double _buttonSeenAt = -1.0;
  double _startSeenAt = -1.0;
};

}  // namespace tb
