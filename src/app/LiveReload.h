#pragma once
// Live reload for level authors (--watch): a level, piece or scene file saved while the game
// runs is read again, and the level restarts in place from it, within a second of the save.
//
// Each frame's end asks the watcher what changed. Once the saves have settled (QuietSeconds
// without a further change) every template is read again beside the running ones, and the
// whole content folder is checked as the level checker checks it. A problem in a saved file,
// or one the content did not have when the game started (or at the last good reload), keeps
// the running level: the problems go to the error log and onto a panel over the game, and
// the running templates stay. Otherwise the new templates take over and the active scene is
// loaded again, so that its level loader puts the saved level, as edited, into it. The time
// from the save to the level running again is written to the log.
//
// Materials, meshes and creatures are read at start-up only; a change to them is noted in
// the log and waits for the next start.

#include "app/ReloadErrorPanel.h"
#include "engine/ContentError.h"
#include "engine/ContentJson.h"
#include "engine/FileWatcher.h"
#include "engine/WorldService.h"
#include "game/core/GameEvents.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tb {

class TemplateLibrary;
class World;

class LiveReload : public WorldService {
 public:
  explicit LiveReload(World& world);
  ~LiveReload() override;
  LiveReload(const LiveReload&) = delete;
  LiveReload& operator=(const LiveReload&) = delete;

  /// Seconds of wall time without a further change before the saved files are read: one
  /// save of an editor, or a checkout, may touch several files in a row.
  double QuietSeconds = 0.05;
  /// Scenes that a reload reads the templates for but does not restart (the boot scene
  /// starts the publisher's SDK once a run).
  std::vector<std::string> KeepScenes{"boot"};

  /// The watcher for the system: inotify where there is one, else a poll of the folder.
  static std::unique_ptr<FileWatcher> OpenWatcher(const std::filesystem::path& contentDir);

  /// Starts watching content folder `contentDir` through `watcher`. The content's problems
  /// as it is now are the ones a reload may keep.
  void Start(std::unique_ptr<FileWatcher> watcher, const std::filesystem::path& contentDir);

  void OnEndOfFrame() override;

  /// Saved files read and their level restarted.
  int Reloads() const { return _reloads; }
  /// Saves that were refused for their problems.
  int Refusals() const { return _refusals; }
  /// The problems that kept the last save out; empty once a save went through.
  const std::vector<ContentError>& Problems() const { return _problems; }
  /// What the error panel shows ("" when it is hidden).
  std::string PanelText() const { return _panel.Text(); }
  /// Milliseconds of wall time from the last good save to its level running (empty until a
  /// reloaded level ran, and again while the next reloaded level has not).
  std::optional<double> LastReloadMilliseconds() const { return _lastReloadMs; }
  /// Milliseconds the last reload took to read and check the saved files (empty until one).
  std::optional<double> LastCheckMilliseconds() const { return _lastCheckMs; }

  void OnLevelLoaded(GameEvents::LevelLoaded e);

 private:
  using SteadyTime = std::chrono::steady_clock::time_point;
  enum class Kind {
    Content,    ///< a .json file of the scenes, levels or templates (or the whole folder: the watcher lost track)
    StartOnly,  ///< a .json file of the materials, meshes or creatures, read at start-up only
    Other,      ///< an editor's swap, backup or temporary file, a texture: not content to read again
  };
  Kind KindOf(const std::filesystem::path& file) const;
  void Reload();
  /// Loads the saved templates into `staged` and checks them, the levels and the scene that
  /// plays (or every scene) as the level checker does; returns with `staged` holding the running set and the World's library
  /// the saved one.
  std::vector<ContentError> CheckSavedContent(TemplateLibrary& staged, const std::set<std::filesystem::path>& saved, bool everyScene);
  static std::optional<Json> ReadJson(const std::filesystem::path& file);
  static std::set<std::string> Keys(const std::vector<ContentError>& problems);

  World& _world;
  std::unique_ptr<FileWatcher> _watcher;
  std::filesystem::path _contentDir;
  std::set<std::string> _accepted;          // the problems the running content already had
  std::set<std::filesystem::path> _pending;  // changed files waiting for the saves to settle
  SteadyTime _lastChange{};
  SteadyTime _savedAt{};                     // the newest save among the pending files
  std::optional<SteadyTime> _awaitingLevel;  // a reload restarted the level: the save it came from
  std::vector<ContentError> _problems;
  ReloadErrorPanel _panel;
  int _reloads = 0;
  int _refusals = 0;
  std::optional<double> _lastReloadMs;
  std::optional<double> _lastCheckMs;
  bool _bound = false;
};

}  // namespace tb
