#!/usr/bin/env python3
"""Writes the voxel-ending levels (content/levels/Voxel*.json).

Each level takes the run of a tube level (its pieces, at the same distances along the track)
onto a new track of its own, and ends it with the voxel ending instead of the finish ring:
the aim trigger, a straight last stretch to aim in, the launch trigger where the tube opens,
and the launcher with the creature standing on the arena beyond.

    tools/levelgen/voxel_levels.py [CONTENT_DIR]

Run it again after changing a table below; it rewrites the level files it owns only.
"""
import json
import math
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from themes import set_theme  # noqa: E402  (the looks of every level live in themes.py)

CONTENT = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "content"

# The creatures, in fighting order, are the ending's own (templates/voxel_ending/VoxelEnding.json):
# every voxel level holds them all, and the saved creature number picks the one to fight, so
# the same creature returns until it falls.

AIM_RUN = 85.0      # units from the aim trigger to the launch trigger: time to aim
LAUNCH_TAIL = 40.0  # track left beyond the launch trigger (the follower still projects on it)
STRAIGHT = 150.0    # the last stretch before the launch is straight, so the creature is ahead


def explosion_tables(mode):
    """Impact radius and effect size by the rider's number: a bigger number breaks a bigger hole."""
    if mode == "2048":  # the number is the exponent, 0..11
        radii = [round(1.6 + 0.28 * i, 2) for i in range(12)]
    elif mode == "size":  # the number is the size, from 100 up; smaller entries are never used
        radii = [round(min(5.0, 1.6 + max(0, i - 60) * 0.0125), 3) for i in range(0, 361)]
    else:  # board only: the number stays 0
        radii = [3.2]
    return [round(r * 1.1, 3) for r in radii], radii


LEVELS = [
    # name, base level, seed, comment. The run is the base level's mirrored (left for right),
    # so that it does not open as its base does.
    ("Voxel1", "Level2", 3,
     "Size numbers. Grow on the small riders, then aim at the creature: a bigger rider breaks a bigger hole."),
    ("Voxel2", "Level3", 7,
     "2048 numbers. Double up through the gates, then launch at the creature at the end of the tube."),
    ("Voxel3", "Level1", 11,
     "Board only. A gentle run to the creature; steer the launch at a neck or a limb to cut it off."),
    ("Voxel4", "Level6", 19,
     "2048 numbers. Rivals that match your number, then the creature again: finish it."),
]

# A rival rider's lane when his piece does not set it (templates/skate/SkateAI.json).
AI_LANE = [35, 70]


def mirrored(piece):
    """The piece on the other side of the tube: angles, lanes and limits turned over, a gate
    pair's left and right gates swapped."""
    p = json.loads(json.dumps(piece))
    if "onSpline" in p and p["onSpline"]["angle"]:  # 0 stays 0, not -0
        p["onSpline"]["angle"] = -p["onSpline"]["angle"]
    if p.get("instance") == "GatePair" and "overrides" in p:
        swapped = {}
        for key, value in p["overrides"].items():
            side, _, rest = key.partition("/")
            side = {"GateLeft": "GateRight", "GateRight": "GateLeft"}.get(side, side)
            swapped[side + ("/" + rest if rest else "")] = value
        p["overrides"] = swapped
    if p.get("instance") == "SkateAI":
        ai = p.setdefault("overrides", {}).setdefault("AI", {}).setdefault("AISkateController", {})
        lo, hi = ai.get("RotationLimits", AI_LANE)
        ai["RotationLimits"] = [-hi, -lo]
        if "RotationAngle" in ai:
            ai["RotationAngle"] = -ai["RotationAngle"]
    if "LimitsTriggerComponent" in p and "Limits" in p["LimitsTriggerComponent"]:
        lo, hi = p["LimitsTriggerComponent"]["Limits"]
        p["LimitsTriggerComponent"]["Limits"] = [-hi, -lo]
    return p


def load(path):
    text = Path(path).read_text()
    return json.loads(re.sub(r"^\s*//.*$", "", text, flags=re.M))


def track_points(seed, length):
    """Points every 10 units: gentle bends that die out on the straight last stretch, downhill."""
    rnd = (seed * 2654435761) & 0xFFFFFFFF

    def rand():
        nonlocal rnd
        rnd = (rnd * 1103515245 + 12345) & 0x7FFFFFFF
        return rnd / 0x7FFFFFFF

    a1, p1, f1 = 3.0 + 2.0 * rand(), 140 + 80 * rand(), 6.28 * rand()
    a2, p2, f2 = 1.0 + 1.5 * rand(), 60 + 40 * rand(), 6.28 * rand()
    points, y = [], 1.0
    n = int(math.ceil((length + 20.0) / 10.0)) + 1
    end_bends = length - STRAIGHT
    for i in range(n):
        z = -20.0 + 10.0 * i
        fade = 1.0 if z < end_bends - 60 else max(0.0, (end_bends - z) / 60.0)
        x = fade * (a1 * math.sin(2 * math.pi * z / p1 + f1) + a2 * math.sin(2 * math.pi * z / p2 + f2))
        x -= a1 * math.sin(f1) + a2 * math.sin(f2)  # the run starts on the axis
        if i > 0:
            slope = 0.45 + 0.3 * math.sin(z / 70.0 + seed) if z < end_bends else 0.2
            y -= slope * (0.5 if z <= 0 else 1.0)
        points.append({"Position": [round(x * (1.0 if z > 0 else 0.0), 4), round(y, 4), z]})
    return points


def arc_lengths(points):
    out, total = [0.0], 0.0
    for a, b in zip(points, points[1:]):
        total += math.dist(a["Position"], b["Position"])
        out.append(total)
    return out


def on_spline(percent, angle=0.0, offset=0.0):
    return {"spline": "Track", "percent": round(percent, 5), "angle": angle, "offset": offset}


def build(name, base_name, seed, comment):
    base = load(CONTENT / "levels" / f"{base_name}.json")
    root = base["root"]
    children = root["children"]
    old_track = children[0]["components"][0]["Points"]
    old_len = arc_lengths(old_track)[-1]
    pieces = [c for c in children[2:] if c.get("instance") != "Finish"]
    finish = next(c for c in children if c.get("instance") == "Finish")
    mode = ("size" if pieces[0]["overrides"]["Player"]["SkateTubeController"].get("UseSkaterSize")
            else "2048" if pieces[0]["overrides"]["Player"]["SkateTubeController"].get("Use2048") else "board")

    aim_at = finish["onSpline"]["percent"] * old_len
    launch_at = aim_at + AIM_RUN
    length = launch_at + LAUNCH_TAIL
    points = track_points(seed, length)
    lengths = arc_lengths(points)
    total = lengths[-1]

    track = children[0]
    track["components"][0]["Points"] = points
    tube = children[1]
    # The tube opens just before the launch trigger: the rider rolls out of its mouth onto
    # the arena and is launched from there, clear of the tube's wall.
    mouth = launch_at - 1.5
    last = next(i for i, d in enumerate(lengths) if d >= mouth)
    a, b = points[last - 1]["Position"], points[last]["Position"]
    t = (mouth - lengths[last - 1]) / (lengths[last] - lengths[last - 1])
    end = [round(a[k] + (b[k] - a[k]) * t, 4) for k in range(3)]
    tube["components"][0]["Points"] = points[:last] + [{"Position": end}]

    placed = []
    for piece in pieces:
        p = mirrored(piece)
        d = piece["onSpline"]["percent"] * old_len
        p["onSpline"] = dict(piece["onSpline"], percent=round(d / total, 5))
        placed.append(p)

    fx_size, radii = explosion_tables(mode)
    placed.append({"instance": "VoxelAimTrigger", "name": "AimTrigger", "onSpline": on_spline(aim_at / total)})
    placed.append({"instance": "VoxelLaunchTrigger", "name": "LaunchTrigger", "onSpline": on_spline(launch_at / total)})
    placed.append({
        "instance": "VoxelEnding", "name": "VoxelEnding", "onSpline": on_spline(launch_at / total),
        "overrides": {"Launcher": {"SkateLauncher": {
            "ExplosionDestroyRadius": radii,
            "ExplosionFXSize": fx_size,
        }}},
    })
    root["children"] = [track, tube] + placed
    set_theme(root, name)
    out = {"template": name, "root": root}
    header = f"// {name}: {comment}\n// Written by tools/levelgen/voxel_levels.py from the run of {base_name}, mirrored.\n"
    (CONTENT / "levels" / f"{name}.json").write_text(header + json.dumps(out, indent=1) + "\n")
    print(f"{name}: {mode}, {len(placed)} pieces, track {total:.0f} units, aim at {aim_at:.0f}, launch at {launch_at:.0f}")


if __name__ == "__main__":
    for level in LEVELS:
        build(*level)
