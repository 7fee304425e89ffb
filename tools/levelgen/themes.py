#!/usr/bin/env python3
"""The look of every shipped level: one theme a level (tube wall, rings and stripes, sky, fog,
sun and ambient light), written into the level file as its LevelTheme component.

    tools/levelgen/themes.py [CONTENT_DIR]

Run it again after changing a theme below; it only sets the LevelTheme of each level file and
leaves the rest of the file as it was. voxel_levels.py and marble_levels.py take the themes of
their levels from here as they write them, so running those keeps the looks.
"""
import json
import re
import sys
from pathlib import Path

CONTENT = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "content"

# The surfaces each kind of level draws its tube with: the wall and the stripes along it.
TUBE = {"Walls": ["TubeWall"], "Stripes": ["TubeStripe"]}
ENDING = {"Walls": ["TubeWall"], "Stripes": ["TubeStripe", "ArenaRim"]}  # the arena's rim in the stripe colour
MARBLE = {"Walls": ["MarbleTube"], "Stripes": ["MarbleTubeStripe"]}
CUBE = {"Walls": ["CubeTube"], "Stripes": ["CubeTubeStripe"]}
PIPE = {"Walls": ["SkaterPipe"], "Stripes": []}
TRACK = {"Walls": ["SkaterTrack"], "Stripes": []}


def theme(surfaces, wall, ring, ring_width, stripe, sky_top, horizon, fog, fog_range, sun, sun_color, sun_power,
          ambient_sky, ambient_ground):
    """A LevelTheme component. Colours are "#RRGGBB"; fog_range is (start, end); sun is the
    sun's euler rotation (its pitch below 25 degrees leaves the tube's floor dim)."""
    return {
        "type": "LevelTheme",
        "Tube": {"Color": wall, "RingColor": ring, "RingWidth": ring_width, "StripeColor": stripe,
                 "Walls": surfaces["Walls"], "Stripes": surfaces["Stripes"]},
        "Sky": {"Top": sky_top, "Horizon": horizon},
        "Fog": {"Color": fog, "Start": fog_range[0], "End": fog_range[1]},
        "Light": {"Rotation": sun, "Color": sun_color, "Intensity": sun_power},
        "Ambient": {"Sky": ambient_sky, "Ground": ambient_ground},
    }


THEMES = {
    # The first level keeps the game's own morning look: pale blue, sky-blue glow ahead.
    "Level1": theme(TUBE, "#D6E4F5", "#B4C6DD", 0.42, "#3EC1F3", "#5B9EED", "#8FD3F4", "#8FD3F4", (12, 90),
                    [50, -30, 0], "#FFF5E6", 0.75, "#94A3C2", "#5C5257"),
    "Level2": theme(TUBE, "#F9DCC8", "#F0A486", 0.5, "#FF6F61", "#FF8A65", "#FFC78A", "#FFB98C", (10, 80),
                    [30, -60, 0], "#FFD2A6", 0.85, "#C9A0A0", "#5E4048"),
    "Level3": theme(TUBE, "#D2F4E6", "#7CD6BB", 0.3, "#15A396", "#3FB8C9", "#A8EDE0", "#A8EDE0", (12, 95),
                    [55, 20, 0], "#F2FFF6", 0.75, "#8FC7BD", "#3E5450"),
    "Level4": theme(TUBE, "#414887", "#D64FD0", 0.16, "#38E8FF", "#0E1030", "#3B2A6B", "#2C2457", (10, 75),
                    [60, 10, 0], "#C4CEFF", 0.95, "#7D82C4", "#2F2447"),
    "Level5": theme(TUBE, "#F4DFB2", "#D9985A", 0.5, "#E0603A", "#E9A64B", "#FCE3A6", "#F6D58E", (12, 85),
                    [40, -80, 0], "#FFE7B8", 0.85, "#C9B08A", "#6B4F3A"),
    "Level6": theme(TUBE, "#E6DAF6", "#B395E0", 0.42, "#8E5CF0", "#9B7BE0", "#D9C8F7", "#D4C2F2", (12, 90),
                    [50, 40, 0], "#FFF0FA", 0.75, "#A99BC9", "#54466B"),
    "Level7": theme(TUBE, "#EEF8FC", "#62AEE6", 0.12, "#1763C7", "#2F7DD9", "#E1F3FF", "#E6F5FF", (8, 70),
                    [65, -10, 0], "#F0FAFF", 0.8, "#A9C8E8", "#5A6E85"),
    "Level8": theme(TUBE, "#6A3630", "#F0773A", 0.3, "#FFC53D", "#3A0F14", "#B8432A", "#8E2F20", (10, 75),
                    [35, 60, 0], "#FFB070", 1.0, "#B06A60", "#3A1E1E"),
    # The voxel levels: the tube opens onto the creature's arena, where the sky shows.
    "Voxel1": theme(ENDING, "#F6D0DA", "#E07A9B", 0.35, "#C2185B", "#6A5ACD", "#F7A1B5", "#F0A8BC", (12, 95),
                    [30, -45, 0], "#FFD9E0", 0.85, "#B89AB0", "#4E3A48"),
    "Voxel2": theme(ENDING, "#D5ECB8", "#7DB852", 0.45, "#2E7D32", "#4CAF8A", "#CDEFC1", "#BFE6B0", (11, 90),
                    [55, -20, 0], "#FFFBE0", 0.8, "#9CC08F", "#3D5234"),
    "Voxel3": theme(ENDING, "#C9D1DB", "#788599", 0.25, "#F5C518", "#3E4A5C", "#9AA7B8", "#9AA7B8", (10, 80),
                    [70, 30, 0], "#E6EEFF", 0.7, "#8C97A8", "#3A4048"),
    "Voxel4": theme(ENDING, "#FFE8B0", "#F2B632", 0.22, "#E07B00", "#F28C28", "#FFE2A0", "#FFD98A", (12, 95),
                    [25, -70, 0], "#FFD08A", 1.0, "#D9B27A", "#6B4A2A"),
    "Cube1": theme(CUBE, "#FFE0EC", "#FF9EC4", 0.5, "#FF4F9A", "#FF8CC6", "#FFE0F0", "#FFD1E6", (12, 90),
                   [50, -30, 0], "#FFF2F8", 0.8, "#C9A3B8", "#5E4452"),
    "Cube2": theme(CUBE, "#D0F0FF", "#5CC8F0", 0.3, "#0077C8", "#1E9BE8", "#C8ECFF", "#BDE6FA", (12, 90),
                   [60, 30, 0], "#F0FBFF", 0.8, "#98BCD6", "#3F5566"),
    "Cube3": theme(CUBE, "#ECF5C6", "#B0D456", 0.25, "#6B8E23", "#5D4AA8", "#F4E6A8", "#E8DDA8", (10, 85),
                   [30, -50, 0], "#FFEFC8", 0.9, "#B0AA8C", "#4A4630"),
    "Marble1": theme(MARBLE, "#E8F1FF", "#A9C7F5", 0.45, "#4A7BE0", "#6FA3F0", "#DDEBFF", "#D6E6FF", (12, 90),
                     [50, -30, 0], "#FFFFFF", 0.75, "#A3B3CF", "#4F5670"),
    "Marble2": theme(MARBLE, "#FFE3D6", "#FF9C80", 0.3, "#FF5A3C", "#2EC4C4", "#FFE0C8", "#FFD6C2", (12, 90),
                     [40, 50, 0], "#FFF0E0", 0.8, "#C9A899", "#5A4038"),
    "Marble3": theme(MARBLE, "#2E5368", "#3FD0C0", 0.2, "#FFD166", "#101D33", "#2F5F73", "#24505E", (10, 75),
                     [60, -20, 0], "#CFEFFF", 0.95, "#6F9BB0", "#22343E"),
    "Marble4": theme(MARBLE, "#FFF3C4", "#FFCB3D", 0.4, "#F08A00", "#5AB0F0", "#FFF0B8", "#FFEEB0", (12, 95),
                     [45, -60, 0], "#FFF6D8", 0.8, "#C9BC8F", "#5E5236"),
    # The spline skater rides in the open: farther fog, and the sky over the half-pipe.
    "SkaterOpen1": theme(PIPE, "#F6C9A0", "#E6965E", 0.5, "#FF6F3C", "#3FA0F0", "#BFE6FF", "#BFE6FF", (20, 140),
                         [50, -30, 0], "#FFF5E6", 0.8, "#A0AEC8", "#5C5250"),
    "SkaterFlat1": theme(TRACK, "#B9C0D9", "#7F88B5", 0.5, "#5A63A0", "#4B3C8F", "#F5A37A", "#E8A48A", (20, 140),
                         [25, -60, 0], "#FFC896", 0.9, "#A893B0", "#4A3A4E"),
    "SkaterOpen2": theme(PIPE, "#BFE9E6", "#66CCC2", 0.45, "#0F8F87", "#2A8DD6", "#D2F4FF", "#CDEFFF", (20, 140),
                         [55, 35, 0], "#F5FFFF", 0.8, "#94BFC4", "#3F5658"),
}


def set_theme(root, name):
    """Puts level `name`'s theme on its template root, replacing any theme it had, right after
    the LevelComponent."""
    components = [c for c in root.get("components", []) if c.get("type") != "LevelTheme"]
    at = next((i + 1 for i, c in enumerate(components) if c.get("type") == "LevelComponent"), len(components))
    components.insert(at, THEMES[name])
    root["components"] = components


def rewrite(path):
    text = path.read_text()
    header = "".join(line + "\n" for line in text.splitlines() if line.lstrip().startswith("//") and not line.startswith(" "))
    level = json.loads(re.sub(r"^\s*//.*$", "", text, flags=re.M))
    set_theme(level["root"], level["template"])
    path.write_text(header + json.dumps(level, indent=1) + "\n")


if __name__ == "__main__":
    levels = sorted((CONTENT / "levels").glob("*.json"))
    missing = [p.stem for p in levels if p.stem not in THEMES]
    if missing:
        sys.exit(f"themes.py: no theme for {', '.join(missing)}")
    for path in levels:
        rewrite(path)
        print(f"{path.stem}: {THEMES[path.stem]['Tube']['Color']} tube, {THEMES[path.stem]['Fog']['Color']} fog")
