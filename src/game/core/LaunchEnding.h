#pragma once
// What the rider of a voxel level asks of the level's launcher, so that the skate mode needs
// nothing from the voxel ending's code: start aiming at the aim trigger, fire him at the
// launch trigger. The launcher component implements it; the rider finds it with a scene
// search for this type.

namespace tb {

class Component;

class LaunchEnding {
 public:
  virtual ~LaunchEnding() = default;
  /// The rider passed the aim trigger: the launch point follows him and the flight is shown.
  virtual void StartAiming() = 0;
  /// The rider passed the launch trigger and hands himself over; a second call does nothing.
  virtual void Shoot(Component& rider) = 0;

 protected:
  LaunchEnding() = default;
  LaunchEnding(const LaunchEnding&) = default;
  LaunchEnding& operator=(const LaunchEnding&) = default;
};

}  // namespace tb
