#!/usr/bin/env python3
"""Writes the marble runner's pieces (content/templates/marble/*.json), its materials and its
levels (content/levels/Marble*.json).

A marble level is a closed tube: the player's ball rolls along its floor at a constant speed,
turned up the wall by the drag. Waiting marbles lie on the wall in small heaps, marble gates
copy (+) or destroy (-) the marbles passing them, bumpers knock marbles out of the group, and
after the finish ring the tube opens onto the arena where the cannon stands with the saved
creature beyond it.

    tools/levelgen/marble_levels.py [CONTENT_DIR]

Run it again after changing a table below; it rewrites the files it owns only.
"""
import json
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from themes import set_theme  # noqa: E402  (the looks of every level live in themes.py)

CONTENT = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "content"

TUBE_RADIUS = 4.6
BALL_RADIUS = 0.8          # the player's ball
MARBLE_SCALE = 0.9         # a plain marble's diameter
SPEED = 10.0               # the ball's speed along the track, units per second
FLOOR = TUBE_RADIUS - 0.02
CREATURES = ["Ogre", "Dragon", "Golem", "Crab", "Yeti"]

# === Small builders ==========================================================================


def mesh(name, mesh_name, material, position=(0, 0, 0), scale=1, rotation=None, shadows=True):
    o = {"name": name, "position": list(position), "scale": scale if isinstance(scale, (int, float)) else list(scale),
         "components": [{"type": "MeshFilter", "Mesh": mesh_name},
                        {"type": "MeshRenderer", "Material": material, "CastShadows": shadows}]}
    if rotation is not None:
        o["rotation"] = list(rotation)
    return o


def write_template(name, root, comment):
    path = CONTENT / "templates" / "marble" / f"{name}.json"
    path.write_text(f"// {comment}\n// Written by tools/levelgen/marble_levels.py.\n"
                    + json.dumps({"template": name, "root": root}, indent=1) + "\n")


def write_material(name, fields):
    (CONTENT / "materials" / f"{name}.json").write_text(json.dumps(fields) + "\n")


# === Materials ===============================================================================


def materials():
    write_material("MarbleWhite", {"Color": [1.0, 1.0, 1.0, 1.0], "Smoothness": 0.75})
    write_material("MarblePlayer", {"Color": [0.2, 0.75, 1.0, 1.0], "Smoothness": 0.8, "Emission": [0.05, 0.12, 0.2, 1.0]})
    write_material("MarbleTube", {"Color": [0.82, 0.9, 0.98, 1.0], "MainTexture": "Stripes", "TextureScale": [1.0, 1.0],
                                  "Smoothness": 0.1})
    write_material("MarbleTubeStripe", {"Color": [0.25, 0.55, 0.95, 1.0], "Smoothness": 0.2})
    write_material("MarbleBumper", {"Color": [0.95, 0.25, 0.3, 1.0], "MainTexture": "Checker", "Smoothness": 0.3})
    write_material("CannonBody", {"Color": [0.22, 0.24, 0.32, 1.0], "Smoothness": 0.6})
    write_material("CannonTrim", {"Color": [1.0, 0.78, 0.2, 1.0], "Smoothness": 0.5})
    write_material("MarblePop", {"Color": [1.0, 0.45, 0.4, 0.9], "Blend": "Transparent", "Lit": False})


# === Pieces ==================================================================================


def pieces():
    # The player: the controller on a kinematic ball that carries the magnet; the visible ball
    # is his own marble (a child with a MarbleComponent and no body of its own).
    write_template("MarblePlayer", {"children": [
        {"name": "Player", "tag": "Player", "position": [0, -(TUBE_RADIUS - BALL_RADIUS), 0],
         "components": [
             {"type": "MarbleController", "TubeFollower": "TubeFollower", "SplineCamera": "TubeFollower/SplineCamera",
              "PlayerModel": "Player/Ball", "Merge": True, "RotationLimits": [-80, 80], "ForwardSpeed": SPEED,
              "SideSpeed": 400, "PlayerOffset": TUBE_RADIUS - BALL_RADIUS},
             {"type": "Rigidbody", "IsKinematic": True, "UseGravity": False, "Mass": 5},
             {"type": "SphereCollider", "Radius": BALL_RADIUS},
             {"type": "MagnetComponent", "MagnetLayer": ["Marble"], "MagnetRadius": 12, "MagnetForce": 600,
              "MagnetDamping": 1}],
         "children": [
             dict(mesh("Ball", "Sphere", "MarblePlayer", scale=2 * BALL_RADIUS),
                  components=[{"type": "MeshFilter", "Mesh": "Sphere"},
                              {"type": "MeshRenderer", "Material": "MarblePlayer"},
                              {"type": "MarbleComponent", "StartAsKinematic": False}])]},
        {"name": "TubeFollower", "children": [
            {"name": "Rotator"},
            {"name": "SplineCamera", "position": [0, 2.4, -12.0],
             "components": [{"type": "VirtualCamera", "Priority": 10, "FieldOfView": 70, "BlendTime": 0}]}]},
    ]}, "The marble player: his ball with the magnet, the follower with its rotator and the camera down the track.")

    gradient = {"colors": [[0, "#FF5E5B"], [0.33, "#FFD23F"], [0.66, "#3BCEAC"], [1, "#5F6CFF"]]}
    marble = {"layer": "Marble", "scale": MARBLE_SCALE,
              "components": [
                  {"type": "MeshFilter", "Mesh": "Sphere"},
                  {"type": "MeshRenderer", "Material": "MarbleWhite"},
                  {"type": "Rigidbody", "Mass": 1, "Drag": 0.5, "AngularDrag": 0.5, "IsKinematic": True},
                  {"type": "SphereCollider", "Radius": 0.5},
                  {"type": "MarbleComponent", "TubeLayer": ["Default"], "PlayerActivationRange": 15,
                   "StartAsKinematic": True, "RandomizeColor": True, "ColorGradient": gradient}]}
    write_template("Marble", marble, "One marble: waits on the track until the player comes near, joins his group when touched.")

    ball = {"layer": "Marble", "scale": 1.0,
            "components": [
                {"type": "MeshFilter", "Mesh": "Sphere"},
                {"type": "MeshRenderer", "Material": "MarbleWhite"},
                {"type": "Rigidbody", "Mass": 2, "IsKinematic": False},
                {"type": "SphereCollider", "Radius": 0.5},
                # No track to settle on and no waiting: a cannon ball flies at once.
                {"type": "MarbleComponent", "TubeLayer": [], "StartAsKinematic": False},
                {"type": "CannonProjectileComponent", "DestroyRadius": 0.8, "InstantDestroyRadiusPercent": 0.3,
                 "Force": 9, "Torque": 2},
                {"type": "DestroyAfterTime", "Time": 6}]}
    write_template("CannonBall", ball, "A ball fired by the cannon: a marble that breaks the creature where it lands.")

    write_template("MarblePop", {"components": [
        {"type": "ParticleSystem", "Material": "MarblePop", "CastShadows": False, "PlayOnAwake": True, "Looping": False,
         "Duration": 0.5, "EmissionRate": 0, "Bursts": [{"Time": 0, "Count": 14}], "Shape": "Sphere", "ShapeRadius": 0.3,
         "StartSpeed": 4, "SpeedVariation": 0.5, "StartLifetime": 0.4, "LifetimeVariation": 0.3, "StartSize": 0.5,
         "EndSize": 0.05, "GravityModifier": 0.5, "WorldSpace": True},
        {"type": "DestroyAfterTime", "Time": 1.5}]}, "The puff where a destroying gate takes a marble.")

    def gate(name, value, good, x=0.0, angle=0.0):
        colour = "GateGood" if good else "GateBad"
        post = "GatePostGood" if good else "GatePostBad"
        w, h = 3.2, 2.4
        a = math.radians(angle)
        pos = [round(FLOOR * math.sin(a), 4), round(-FLOOR * math.cos(a), 4), 0]
        return {"name": name, "tag": "Gate", "position": pos, "rotation": [0, 0, angle],
                "components": [
                    {"type": "BoxCollider", "IsTrigger": True, "Center": [0, h / 2, 0], "Size": [w, h, 0.8]},
                    {"type": "GateComponent", "Text": f"{name}/Label", "DoNotUpdateText": False, "MarbleGate": True,
                     "Addition": value}],
                "children": [
                    mesh("Panel", "Cube", colour, (0, h / 2, 0), [w - 0.2, h, 0.06], shadows=False),
                    mesh("PostL", "Cube", post, (-w / 2, h / 2, 0), [0.18, h, 0.18]),
                    mesh("PostR", "Cube", post, (w / 2, h / 2, 0), [0.18, h, 0.18]),
                    mesh("Top", "Cube", post, (0, h, 0), [w + 0.2, 0.18, 0.18]),
                    {"name": "Label", "position": [0, h * 0.6, -0.12],
                     "components": [{"type": "TextLabel", "Text": "", "FontSize": 1.7, "Color": "#FFFFFF",
                                     "Effect": "Outline", "EffectColor": "#1B2A4ECC", "EffectDistance": 0.08}]}]}

    write_template("MarbleGate", {"children": [gate("Gate", 2, True)]},
                   "A marble gate on the tube's floor: a plus gate copies every marble that passes, a minus gate destroys it.")
    write_template("MarbleBadGate", {"children": [gate("Gate", -2, False)]},
                   "A destroying marble gate: every marble through it is lost (the player's own ball is not).")
    write_template("MarbleGatePair", {"children": [gate("GateLeft", 2, True, angle=-48.0), gate("GateRight", -2, False, angle=48.0)]},
                   "Two marble gates side by side: the levels set which one copies and which one destroys.")

    write_template("MarbleBumper", {"tag": "JumpTrigger",
                                    "components": [{"type": "BoxCollider", "Center": [0, 0.55, 0], "Size": [2.2, 1.1, 0.9]}],
                                    "children": [mesh("Block", "Cube", "MarbleBumper", (0, 0.55, 0), [2.2, 1.1, 0.9]),
                                                 mesh("Stripe", "Cube", "FailBlack", (0, 0.9, -0.46), [2.22, 0.16, 0.02],
                                                      shadows=False)]},
                   "A bumper on the tube's wall: a marble that hits it is knocked out of the group and left behind.")

    # The end: the tube's mouth opens onto the arena; the cannon stands on it with its barrel,
    # the aim markers and its camera, and the saved creature waits beyond.
    write_template("MarbleEnding", {"children": [
        {"name": "Cannon", "position": [0, -3.2, 8],
         "components": [{"type": "CannonController", "CannonCam": "Cannon/CannonCam", "LaunchPoint": "Cannon/Barrel/LaunchPoint",
                         "CannonRotator": "Cannon/Barrel", "TrajectoryPredictor": "Cannon/Predictor", "Curve": 0.012,
                         "ContinuousShooting": False, "ShootDelay": 0.1, "VoxelLayer": ["Voxel"]}],
         "children": [
             mesh("Base", "Cube", "CannonBody", (0, -0.8, 0), [2.4, 0.8, 2.4]),
             mesh("Ring", "Cylinder", "CannonTrim", (0, -0.35, 0), [1.9, 0.12, 1.9]),
             {"name": "Barrel", "position": [0, 0.2, 0], "rotation": [-20, 0, 0], "children": [
                 mesh("Tube", "Cylinder", "CannonBody", (0, 0, 1.0), [1.1, 1.3, 1.1], rotation=[90, 0, 0]),
                 mesh("Muzzle", "Cylinder", "CannonTrim", (0, 0, 2.3), [1.3, 0.15, 1.3], rotation=[90, 0, 0]),
                 mesh("Back", "Sphere", "CannonBody", (0, 0, -0.2), 1.3),
                 {"name": "LaunchPoint", "position": [0, 0, 2.6]}]},
             {"name": "Predictor", "components": [
                 {"type": "TrajectoryPredictor", "MarkerPrefab": {"template": "AimMarker"}, "MaxMarkerCount": 40,
                  "MarkerInterval": 0.05}]},
             {"name": "CannonCam", "active": False, "position": [0, 4.2, -7.5],
              "components": [{"type": "VirtualCamera", "Priority": 20, "FieldOfView": 60,
                              "LookAt": "CreatureSpot/Focus", "BlendTime": 0.6}]}]},
        {"name": "CreatureSpot", "position": [0, -4.6, 44],
         "components": [{"type": "VoxelEnemySpawner", "VoxelObjectPosition": "CreatureSpot",
                         "VoxelObjects": [{"template": c} for c in CREATURES]}],
         "children": [{"name": "Focus", "position": [0, 4, -6]}]},
        {"name": "Arena", "children": [
            dict(mesh("Floor", "Cube", "ArenaFloor", (0, -5.1, 34), [44, 1, 72]),
                 components=[{"type": "MeshFilter", "Mesh": "Cube"}, {"type": "MeshRenderer", "Material": "ArenaFloor"},
                             {"type": "BoxCollider"}]),
            dict(mesh("RimL", "Cube", "ArenaRim", (-22.5, -4.1, 35), [1, 1.2, 70]),
                 components=[{"type": "MeshFilter", "Mesh": "Cube"}, {"type": "MeshRenderer", "Material": "ArenaRim"},
                             {"type": "BoxCollider"}]),
            dict(mesh("RimR", "Cube", "ArenaRim", (22.5, -4.1, 35), [1, 1.2, 70]),
                 components=[{"type": "MeshFilter", "Mesh": "Cube"}, {"type": "MeshRenderer", "Material": "ArenaRim"},
                             {"type": "BoxCollider"}]),
            dict(mesh("RimBack", "Cube", "ArenaRim", (0, -4.1, 70.5), [46, 1.2, 1]),
                 components=[{"type": "MeshFilter", "Mesh": "Cube"}, {"type": "MeshRenderer", "Material": "ArenaRim"},
                             {"type": "BoxCollider"}])]},
    ]}, "The end of a marble level, placed where the tube opens: the cannon, its aim markers and camera, the arena and the saved creature.")


# === Levels ==================================================================================


def rng(seed):
    state = (seed * 2654435761) & 0xFFFFFFFF

    def rand():
        nonlocal state
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        return state / 0x7FFFFFFF
    return rand


def track_points(seed, length):
    """Points every 10 units: gentle bends and a gentle fall, straight for the last 40 units."""
    rand = rng(seed)
    a1, p1, f1 = 3.0 + 2.0 * rand(), 150 + 80 * rand(), 6.28 * rand()
    a2, p2, f2 = 1.0 + 1.0 * rand(), 70 + 40 * rand(), 6.28 * rand()
    points, y = [], 0.0
    n = int(math.ceil((length + 20.0) / 10.0)) + 1
    straight = length - 40.0
    for i in range(n):
        z = -20.0 + 10.0 * i
        fade = 0.0 if z <= 0 else min(1.0, z / 40.0) * (1.0 if z < straight - 40 else max(0.0, (straight - z) / 40.0))
        x = fade * (a1 * math.sin(2 * math.pi * z / p1 + f1) + a2 * math.sin(2 * math.pi * z / p2 + f2))
        if i > 0 and 0 < z < straight:
            y -= 0.25 + 0.15 * math.sin(z / 60.0 + seed)
        points.append({"Position": [round(x, 4), round(y, 4), z]})
    return points


def arc_lengths(points):
    out, total = [0.0], 0.0
    for a, b in zip(points, points[1:]):
        total += math.dist(a["Position"], b["Position"])
        out.append(total)
    return out


def on_spline(percent, angle=0.0, offset=0.0):
    return {"spline": "Track", "percent": round(percent, 5), "angle": round(angle, 2), "offset": offset}


# Each level: name, seed, merging, the run (distance along the track, piece, arguments) and a
# comment. Distances are along the track from z = 0 (the player starts at 12).
#   heap angle count        waiting marbles on the wall
#   gate angle value        one marble gate (value > 0 copies, < 0 destroys)
#   pair left right         a gate pair at -48 / +48 degrees with these values
#   bump angle              a bumper
#   limit lo hi             a limit trigger
LEVELS = [
    ("Marble1", 5, False, "Roll into the heaps of marbles to gather them, take the plus gates, mind the red bumpers; "
     "then fire every ball at the creature.", [
        (40, "heap", 0, 4), (70, "heap", -30, 4), (100, "gate", 0, 2), (130, "heap", 35, 5), (160, "bump", -35),
        (185, "pair", 3, -3), (215, "heap", -20, 5), (245, "bump", 30), (270, "heap", 20, 6), (300, "bump", 0),
        (330, "heap", -35, 5), (360, "pair", -5, 2),
    ], 400),
    ("Marble2", 9, True, "Equal marbles merge into a bigger one: bigger balls break bigger holes in the creature.", [
        (40, "heap", 0, 6), (70, "gate", 0, 2), (100, "heap", -35, 5), (125, "bump", 35), (150, "pair", 2, -5),
        (180, "heap", 30, 6), (210, "bump", -30), (235, "heap", -25, 6), (265, "gate", 0, 3), (290, "bump", 25),
        (320, "heap", 25, 6), (350, "pair", -2, 4), (380, "heap", -20, 6), (410, "gate", 0, 2),
    ], 450),
    ("Marble3", 13, True, "A narrow stretch between the limits, then gates that split the group; keep the good side.", [
        (40, "heap", -25, 6), (65, "heap", 25, 6), (90, "gate", 0, 3), (115, "limit", -40, 40), (140, "bump", 30),
        (160, "heap", 0, 8), (185, "bump", -30), (205, "limit", -80, 80), (230, "pair", -3, 3), (260, "heap", -35, 6),
        (290, "gate", 0, 4), (315, "bump", 0), (345, "heap", 30, 6), (375, "pair", 4, -4), (405, "heap", 0, 6),
    ], 440),
    ("Marble4", 21, True, "A long run with many heaps and bumpers: bring a big group to finish the creature.", [
        (40, "heap", 0, 6), (65, "heap", -35, 6), (90, "gate", 0, 2), (115, "bump", 30), (140, "heap", 30, 8),
        (165, "pair", 5, -5), (195, "bump", -25), (220, "heap", -25, 7), (250, "gate", 0, 3), (275, "bump", 35),
        (300, "heap", 15, 8), (330, "pair", -3, 3), (360, "bump", -35), (385, "heap", -10, 8), (415, "gate", 0, 2),
        (445, "heap", 30, 6), (470, "bump", 0),
    ], 520),
]

FINISH_AFTER = 25.0   # the finish ring, after the last piece
MOUTH_AFTER = 14.0    # the tube opens this far after the finish
TAIL = 80.0           # track beyond the mouth (the cannon stands on it)


def tube(points_to_mouth):
    stripes = []
    for side, (a, b) in (("StripeL", (-92.5, -87.5)), ("StripeR", (87.5, 92.5))):
        stripes.append({"name": side, "components": [
            {"type": "MeshFilter"},
            {"type": "SplineMesh", "Spline": "Tube", "Radius": TUBE_RADIUS - 0.02, "Segments": 2, "FromAngle": a,
             "ToAngle": b, "TextureLength": 0},
            {"type": "MeshRenderer", "Material": "MarbleTubeStripe", "CastShadows": False}]})
    return {"name": "Tube", "components": [
        {"type": "SplineComponent", "Points": points_to_mouth},
        {"type": "MeshFilter"},
        {"type": "SplineMesh", "Radius": TUBE_RADIUS, "Segments": 48, "TextureLength": 6},
        {"type": "MeshRenderer", "Material": "MarbleTube", "CastShadows": False},
        {"type": "MeshCollider"}], "children": stripes}


def build(name, seed, merge, comment, run, finish_at):
    mouth_at = finish_at + MOUTH_AFTER
    length = mouth_at + TAIL
    points = track_points(seed, length)
    lengths = arc_lengths(points)
    total = lengths[-1]
    mouth_arc = mouth_at + 20.0  # distances count from z = 0, the track starts 20 units before
    last = next(i for i, d in enumerate(lengths) if d >= mouth_arc)
    a, b = points[last - 1]["Position"], points[last]["Position"]
    t = (mouth_arc - lengths[last - 1]) / (lengths[last] - lengths[last - 1])
    mouth = [round(a[k] + (b[k] - a[k]) * t, 4) for k in range(3)]

    def pct(d):
        return (d + 20.0) / total  # the track starts 20 units before z = 0

    rand = rng(seed * 7 + 1)
    # The tube is closed behind the start: a marble knocked back rolls against the cap.
    cap = {"name": "BackCap", "onSpline": on_spline(0.0), "components": [{"type": "BoxCollider", "Size": [10, 10, 1]}],
           "children": [mesh("Disc", "Cylinder", "MarbleTube", (0, 0, 0), [9.4, 0.5, 9.4], rotation=[90, 0, 0])]}
    placed = [cap, {"instance": "MarblePlayer", "name": "PlayerRig", "onSpline": on_spline(pct(12.0)),
               "overrides": {"Player": {"MarbleController": {"Merge": merge}}}}]
    marbles = 0
    for entry in run:
        d, kind, args = entry[0], entry[1], entry[2:]
        if kind == "heap":
            angle, count = args
            for i in range(count):
                row, col = divmod(i, 3)
                placed.append({"instance": "Marble", "name": f"Marble_{int(d)}_{i}",
                               "onSpline": on_spline(pct(d + row * 1.3 + 0.3 * rand()),
                                                     angle + (col - 1) * 9.0 + 3.0 * (rand() - 0.5),
                                                     TUBE_RADIUS - MARBLE_SCALE * 0.5 - 0.02)})
                marbles += 1
        elif kind == "gate":
            angle, value = args
            template = "MarbleGate" if value > 0 else "MarbleBadGate"
            placed.append({"instance": template, "name": f"Gate_{int(d)}", "onSpline": on_spline(pct(d), angle),
                           "overrides": {"Gate": {"GateComponent": {"Addition": value}}}})
        elif kind == "pair":
            left, right = args

            def side(v):
                good = v > 0
                return {"Panel": "GateGood" if good else "GateBad", "Post": "GatePostGood" if good else "GatePostBad"}
            ov = {}
            for gate_name, v in (("GateLeft", left), ("GateRight", right)):
                s = side(v)
                ov[gate_name] = {"GateComponent": {"Addition": v}}
                ov[f"{gate_name}/Panel"] = {"MeshRenderer": {"Material": s["Panel"]}}
                for part in ("PostL", "PostR", "Top"):
                    ov[f"{gate_name}/{part}"] = {"MeshRenderer": {"Material": s["Post"]}}
            placed.append({"instance": "MarbleGatePair", "name": f"GatePair_{int(d)}", "onSpline": on_spline(pct(d)),
                           "overrides": ov})
        elif kind == "bump":
            (angle,) = args
            placed.append({"instance": "MarbleBumper", "name": f"Bumper_{int(d)}", "onSpline": on_spline(pct(d), angle, FLOOR)})
        elif kind == "limit":
            lo, hi = args
            placed.append({"instance": "LimitTrigger", "name": f"Limit_{int(d)}", "onSpline": on_spline(pct(d)),
                           "LimitsTriggerComponent": {"Limits": [lo, hi]}})
    placed.append({"instance": "Finish", "name": "Finish", "onSpline": on_spline(pct(finish_at))})
    placed.append({"instance": "MarbleEnding", "name": "MarbleEnding", "onSpline": on_spline(pct(mouth_at))})

    root = {"tag": "Level", "components": [{"type": "LevelComponent", "Spline": "Track"}],
            "children": [{"name": "Track", "components": [{"type": "SplineComponent", "Points": points}]},
                         tube(points[:last] + [{"Position": mouth}])] + placed}
    set_theme(root, name)
    header = (f"// {name}: {comment}\n// Written by tools/levelgen/marble_levels.py: {marbles} marbles waiting, "
              f"{(finish_at - 12.0) / SPEED:.0f} s to the finish.\n")
    (CONTENT / "levels" / f"{name}.json").write_text(header + json.dumps({"template": name, "root": root}, indent=1) + "\n")
    print(f"{name}: merge {merge}, {marbles} marbles, {len(placed)} pieces, finish at {finish_at:.0f} "
          f"({(finish_at - 12.0) / SPEED:.0f} s), track {total:.0f} units")


if __name__ == "__main__":
    materials()
    pieces()
    for level in LEVELS:
        build(*level)
