#pragma once
// The images of the game's screens, painted at start-up from shapes (the game ships no art
// files): buttons, cards, badges, the hand cursor, stars, a glow and small icons. Each is a
// white-to-grey texture registered by name, so scenes colour it with the image's Color:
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

/// Paints and registers the screens' textures (safe to call more than once).
void RegisterGameUiArt();

}  // namespace tb
