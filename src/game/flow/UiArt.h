#pragma once
// The images of the game's screens, painted from shapes (the game ships no art files):
// buttons, cards, badges, the hand cursor, stars, a glow and small icons. Each is a
// white-to-grey texture registered by name, so scenes colour it with the image's Color.
// Registering is cheap (each is a clear pixel, there so that content can name it); painting
// them at their sizes takes a good part of a start-up and is left to the runs that draw, so
// a headless run never pays for pictures nobody sees:
//
//   UiButton  512x176  a pill button with a darker lip below its face
//   UiPanel   512x640  a card with rounded corners and a soft shadow
//   UiPill    512x128  a flat pill (badges, hints)
//   UiHand    256x256  a pointing hand, fingertip at (0.40, 0.94) of the image
//   UiStar    256x256  a five-pointed star with an outline
//   UiGlow    256x256  a soft round glow
//   UiRetry   128x128  a circular arrow
//   UiArrow   128x128  a chevron pointing right

namespace tb {

/// Registers the screens' textures, clear until PaintGameUiArt (safe to call more than once).
void RegisterGameUiArt();
/// Paints the textures that are not painted yet, at their full sizes (registering them first
/// when needed). A texture still a placeholder is replaced, so call it before the scenes
/// that show the images are loaded (references made earlier would read as empty).
void PaintGameUiArt();
/// True once every texture of the screens is painted.
bool GameUiArtPainted();

}  // namespace tb
