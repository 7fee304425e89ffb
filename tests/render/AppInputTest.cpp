/*
 * Checks how window sizes, pointer positions and SDL events become the game's input. Letterbox
 * fits a 540 by 1170 shape into a window and maps window fractions, measured from the top left, to
 * game pixels measured from the bottom left. SdlInput turns hand-made SDL events into changes on
 * an InputState, using that mapping. The tests call Handle for the events of a frame first and
 * BeginFrame after them, and only then read buttons, keys and position.
 */
#include "engine/Input.h"
#include "platform/Letterbox.h"
#include "platform/SdlInput.h"

#include <SDL2/SDL_touch.h>
#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(AppInputTest, LetterboxKeepsThePhoneShapeCentredInAnyWindow) {
  struct Case {
    int W, H;
    Rect Expected;
  };
  // At 1920x1080 the height is the limit: 1080 * 540 / 1170 gives a width of 498, and (1920 - 498)
  // / 2 puts it at x 711. At 540x2000 the width is the limit, so (2000 - 1170) / 2 leaves 415
  // above and below.
  for (const Case c : {Case{540, 1170, {0, 0, 540, 1170}}, Case{1920, 1080, {711, 0, 498, 1080}},
                       Case{540, 2000, {0, 415, 540, 1170}}, Case{1080, 2340, {0, 0, 1080, 2340}}}) {
    Letterbox box(540, 1170);
    box.Fit(c.W, c.H);
    EXPECT_EQ(box.Area(), c.Expected) << c.W << "x" << c.H;
  }
}

TEST(AppInputTest, WindowPositionsMapIntoGamePixelsFromTheBottomLeft) {
  Letterbox box(540, 1170);
  box.Fit(1920, 1080);  // game area 498x1080 at x 711
  EXPECT_EQ(box.ToGame(711.0f / 1920.0f, 0.0f), Vec2(0, 1080)) << "window top-left of the area is game top-left";
  // Half of 1920 is 960, and 960 - 711 = 249 from the area's left edge.
  EXPECT_EQ(box.ToGame(0.5f, 1.0f), Vec2(249, 0));
  EXPECT_EQ(box.ToGame(0.0f, 0.5f), Vec2(0, 540)) << "the bars clamp to the area's edge";
}

SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  // Motion and button data are separate members of the SDL_Event union, so the position has to go
  // into the one that matches the type.
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = which;
  }
  return e;
}

SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

TEST(AppInputTest, MouseAndFirstFingerDriveThePointer) {
  Letterbox box(540, 1170);
  box.Fit(540, 1170);
  SdlInput sdl;
  InputState input;
  sdl.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 100, 170), input, box, 540, 1170);
  input.BeginFrame();
  EXPECT_TRUE(input.ButtonDown());
  // SDL counts y downwards, so 170 from the top becomes 1170 - 170 = 1000 from the bottom.
  EXPECT_EQ(input.PointerPosition(), Vec2(100, 1000));
  sdl.Handle(Mouse(SDL_MOUSEMOTION, 200, 170), input, box, 540, 1170);
  sdl.Handle(Mouse(SDL_MOUSEBUTTONUP, 220, 170), input, box, 540, 1170);
  input.BeginFrame();
  EXPECT_TRUE(input.ButtonUp());
  // The move to 200 and the release at 220 fall in the same frame; the later event's position
  // wins.
  EXPECT_EQ(input.PointerPosition(), Vec2(220, 1000));

  // A touch: SDL's mouse copy of it is ignored, a second finger does not steal the pointer.
  sdl.Handle(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f), input, box, 540, 1170);
  sdl.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID), input, box, 540, 1170);
  sdl.Handle(Finger(SDL_FINGERDOWN, 2, 0.9f, 0.9f), input, box, 540, 1170);
  sdl.Handle(Finger(SDL_FINGERMOTION, 2, 0.1f, 0.1f), input, box, 540, 1170);
  input.BeginFrame();
  EXPECT_TRUE(input.ButtonDown());
  // Finger positions are fractions of the window: 0.5 * 540 = 270 and 0.5 * 1170 = 585.
  EXPECT_EQ(input.PointerPosition(), Vec2(270, 585));
  sdl.Handle(Finger(SDL_FINGERUP, 2, 0.1f, 0.1f), input, box, 540, 1170);
  input.BeginFrame();
  EXPECT_TRUE(input.ButtonHeld()) << "lifting the second finger does not release the first";
  sdl.Handle(Finger(SDL_FINGERMOTION, 1, 0.75f, 0.5f), input, box, 540, 1170);
  sdl.Handle(Finger(SDL_FINGERUP, 1, 0.75f, 0.5f), input, box, 540, 1170);
  input.BeginFrame();
  EXPECT_TRUE(input.ButtonUp());
  EXPECT_EQ(input.PointerPosition(), Vec2(405, 585));
}

TEST(AppInputTest, EscapeIsTheBackKeyAndClosingTheWindowQuits) {
  Letterbox box;
  SdlInput sdl;
  InputState input;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_ESCAPE;
  // Handle returns true only when the program should quit, so a back key must give false.
  EXPECT_FALSE(sdl.Handle(key, input, box, 540, 1170));
  key.key.keysym.sym = SDLK_AC_BACK;
  key.type = SDL_KEYUP;
  sdl.Handle(key, input, box, 540, 1170);
  input.BeginFrame();
  EXPECT_TRUE(input.KeyPressed(Key::Escape));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_TRUE(sdl.Handle(quit, input, box, 540, 1170));
}

}  // namespace
}  // namespace tb
