#pragma once
// A level's map for its author: the track seen from above, its height along the run (the
// rider is faster downhill), and unrolled along its length
// (distance along the track against the angle around it, or the offset across a flat track),
// with every piece drawn by kind and colour (gates, obstacles, limit triggers, rails, rival
// riders, fail volumes, the finish, marbles, landing decks, the ending), the allowed angle
// along the run, percent marks, a legend, and the level checker's problems marked at the
// pieces they are about. The level is read from its template built inert: nothing runs.

#include "engine/ContentError.h"
#include "engine/ContentJson.h"
#include "engine/Math.h"
#include "engine/Spline.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tb {

class GameObject;
class RasterCanvas;
class SplineComponent;

class LevelMap {
 public:
  /// Void: a fail volume below the track's surface, which only a fall reaches.
  enum class Kind { Start, GoodGate, BadGate, Obstacle, Bumper, Guard, Limit, Rail, Rider, Fail, Void, Finish, Marble, Deck, Ending };

  /// One piece as the map shows it: where it lies along the track and around (or across) it.
  struct Piece {
    Kind Type = Kind::Obstacle;
    std::string Name;
    std::string Label;              ///< a gate's value, a rival's number, what a trigger does
    float From = 0.0f, To = 0.0f;   ///< distance along the track, near and far edge
    float Low = 0.0f, High = 0.0f;  ///< degrees around (or units across a flat track)
    bool Across = false;            ///< spans the whole way around (it reaches the centre line)
    std::vector<Vec2> Top;          ///< its outline from above (world x, z); one point for a dot
  };

  /// A problem the checker found, at the piece it is about when that piece is on the map.
  struct Problem {
    std::string Text;
    const GameObject* Object = nullptr;
    std::optional<Vec2> Unrolled;   ///< (distance along, angle or offset)
    std::optional<Vec2> Top;        ///< world (x, z)
  };

  /// The allowed angle from a distance along the track on (the rider's limits, then each trigger's).
  struct LimitStep {
    float From = 0.0f;
    Vec2 Range{-85.0f, 85.0f};
  };

  std::string Name;             ///< the template's name
  std::string Mode;             ///< as --list-levels shows it
  bool Flat = false;            ///< a flat track: the map's second axis is the offset across it
  float FlatWidth = 0.0f;
  float Length = 0.0f;          ///< of the ridden path: the main track, then each spline switched to
  float Radius = 3.5f;          ///< the tube's, as the player rides it
  std::vector<Vec3> Track;      ///< the ridden path's points, evenly along it
  std::vector<float> TrackAlong;  ///< the distance along the path of each of them
  std::vector<Piece> Pieces;
  std::vector<LimitStep> Limits;
  std::vector<Problem> Problems;

  /// Reads the level under `root` (its LevelComponent names the main track); none when the
  /// level has no track to draw along.
  static std::optional<LevelMap> Read(const GameObject& root, const std::string& name);

  /// Adds a problem about `object` (null: about the whole level).
  void AddProblem(std::string text, const GameObject* object);

  /// The picture of the map.
  RasterCanvas Draw() const;

  /// The colour a kind is drawn in (the legend's).
  static Color ColorOf(Kind kind);
  static const char* NameOf(Kind kind);

  /// Where a world point lies on the unrolled map: (distance along, angle or offset).
  Vec2 Unroll(Vec3 point) const;
  /// The nearest point of the ridden path to `point` and its distance along the path.
  struct Located {
    SplineSample Sample;
    float Along = 0.0f;
  };
  Located Locate(Vec3 point) const;
  /// The pixel of the picture at which an unrolled point (distance along, angle or offset) is drawn.
  Vec2 PixelOf(Vec2 unrolled) const;

  /// Draws every level template of `contentDir` into `outDir/<Template>.png`, with the
  /// `problems` of the level checker marked; the written files in `written`. False with
  /// `error` set when `outDir` cannot be made or written.
  static bool WriteAll(const std::filesystem::path& contentDir, const std::filesystem::path& outDir,
                       const std::vector<ContentError>& problems, std::vector<std::filesystem::path>& written,
                       std::string& error);

 private:
  /// A stretch of the ridden path: `Spline` from percent `From` to `To`, starting `Start`
  /// units along the path. Valid while the built level lives.
  struct PathPart {
    const SplineComponent* Spline = nullptr;
    float From = 0.0f, To = 1.0f, Start = 0.0f;
  };
  std::vector<PathPart> _path;
};

}  // namespace tb
