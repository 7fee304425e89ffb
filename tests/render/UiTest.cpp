/*
 * Checks the canvas user interface end to end: anchored rectangles, scaling, safe areas,
 * hit-testing, button clicks, drawn quads and conversion between screen and canvas points. The
 * UiTest fixture owns a world with one canvas, and its helpers hang elements under that canvas or
 * another parent; ButtonTest builds on it with a button, a click target and a scripted finger.
 * Tests change fields directly, then run a world frame, call UpdateLayout or emit quads, and
 * compare the result with rectangles worked out by hand in pixels. Pixel coordinates start at the
 * bottom-left corner of the screen, with y growing upwards. Finger input reaches the buttons when
 * a frame runs, so press, move and release calls mean nothing to them until then.
 */
#include "engine/Camera.h"
#include "engine/HeadlessRunner.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "render/ui/Button.h"
#include "render/ui/Canvas.h"
#include "render/ui/Image.h"
#include "render/ui/RectTransform.h"
#include "render/ui/SafeArea.h"
#include "render/ui/UIText.h"
#include "render/ui/UiEventSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tb {
namespace {

// Compares each component on its own, so a failure tells position from size. The tolerance absorbs
// float rounding from anchors and scale factors; tests that scale the canvas pass a wider one.
void ExpectRect(const Rect& actual, const Rect& expected, float tolerance = 0.01f) {
  EXPECT_NEAR(actual.X, expected.X, tolerance);
  EXPECT_NEAR(actual.Y, expected.Y, tolerance);
  EXPECT_NEAR(actual.Width, expected.Width, tolerance);
  EXPECT_NEAR(actual.Height, expected.Height, tolerance);
}

/// A screen of the reference size with one canvas.
struct UiTest : testing::Test {
  World world;
  // Members are initialised in the order they are declared, so the world has to stay above the
  // objects and components made from it.
  GameObject& canvasObject = world.CreateObject("Canvas");
  Canvas& canvas = canvasObject.AddComponent<Canvas>();

  // At this size the canvas scale factor is 1, so tests that leave the screen alone can give sizes
  // in pixels. Tests that resize the screen either switch to ConstantPixelSize or work the factor
  // into what they expect.
  UiTest() { world.GetScreen().Resize(1080, 2340); }

  /// An element under `parent` (the canvas by default).
  RectTransform& Element(const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position, Vec2 size,
                         GameObject* parent = nullptr) {
    // A null parent means the canvas object. The parent is given at creation, so siblings follow
    // each other in the order they were made, which is also the drawing order the hit-testing and
    // batching tests count on.
    GameObject& o = world.CreateObject(name, &(parent ? *parent : canvasObject).GetTransform());
    RectTransform& rt = o.AddComponent<RectTransform>();
    rt.AnchorMin = anchorMin;
    rt.AnchorMax = anchorMax;
    rt.Pivot = pivot;
    rt.AnchoredPosition = position;
    rt.SizeDelta = size;
    return rt;
  }
  Image& ImageAt(const std::string& name, Rect pixels, GameObject* parent = nullptr) {
    // Pinned to the bottom-left corner, so that canvas units are the given pixels at scale 1.
    RectTransform& rt = Element(name, {0, 0}, {0, 0}, {0, 0}, {pixels.X, pixels.Y}, {pixels.Width, pixels.Height}, parent);
    // The image shares its object with the RectTransform made above. With a parent given, `pixels`
    // is measured from that parent's bottom-left corner, not from the screen's.
    return rt.GetGameObject().AddComponent<Image>();
  }
  // No frame is run here. Tests that change a field and call this straight away also check that
  // EmitQuads works from the current values and not from those of the last frame.
  std::vector<QuadBatch> Emit() {
    std::vector<QuadBatch> out;
    canvas.EmitQuads(out);
    return out;
  }
};

// ============================================================================================
// Anchors, pivots and scaling
// ============================================================================================

TEST_F(UiTest, AnchorsAndPivotsGiveTheRectsAtTwoScreenSizes) {
  canvas.ScaleMode = CanvasScaleMode::ConstantPixelSize;  // canvas units are pixels
  struct Case {
    const char* Name;
    Vec2 AnchorMin, AnchorMax, Pivot, Position, Size;
    Rect AtReference;  // 1080 x 2340
    Rect AtSmall;      // 720 x 1280, another shape
  };
  // The pivot point sits at the anchor position plus Position, and Size is added to the span
  // between the anchors. For "centred" at 1080 x 2340, x is 540 - 100 = 440 and y is 1170 - 50 =
  // 1120. For "bottom bar" the anchors span 1080, so the width is 1080 - 100 = 980 and the left
  // edge is 540 - 490 = 50.
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {440, 1120, 200, 100}, {260, 590, 200, 100}},
      {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -60}, {20, 30, 1040, 2280}, {20, 30, 680, 1220}},
      {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {300, 80}, {10, 2240, 300, 80}, {10, 1180, 300, 80}},
      {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 50}, {-100, 40}, {50, 50, 980, 40}, {50, 50, 620, 40}},
      {"right edge, pivot right", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-30, 0}, {100, 200}, {950, 1070, 100, 200}, {590, 540, 100, 200}},
      {"stretched across, pivot left", {0, 0.5f}, {1, 0.5f}, {0, 0.5f}, {20, 0}, {-100, 60}, {20, 1140, 980, 60}, {20, 610, 620, 60}},
      {"top third", {0, 2.0f / 3.0f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 1560, 1080, 780}, {0, 853.333f, 720, 426.667f}},
  };
  std::vector<RectTransform*> rects;
  for (const Case& c : cases) rects.push_back(&Element(c.Name, c.AnchorMin, c.AnchorMax, c.Pivot, c.Position, c.Size));
  // Inside a centred 400 x 400 panel: the bottom-left quarter.
  RectTransform& panel = Element("panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400});
  // Its anchors are fractions of the panel, not of the screen. The panel's corner is at 540 - 200
  // = 340 and 1170 - 200 = 970, and half of 400 gives the 200 x 200 quarter at that same corner.
  RectTransform& quarter = Element("quarter", {0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, &panel.GetGameObject());

  // The same elements go through both sizes, so the second pass fails if anything worked out for
  // the first screen is kept.
  for (bool small : {false, true}) {
    SCOPED_TRACE(small ? "720 x 1280" : "1080 x 2340");
    world.GetScreen().Resize(small ? 720 : 1080, small ? 1280 : 2340);
    world.Frame(1.0f / 60.0f);
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].Name);
      ExpectRect(rects[i]->ScreenRect(), small ? cases[i].AtSmall : cases[i].AtReference);
      // Size() is in canvas units, which can be compared with pixels here because the canvas does
      // not scale.
      EXPECT_NEAR(rects[i]->Size().x, (small ? cases[i].AtSmall : cases[i].AtReference).Width, 0.01f);
    }
    ExpectRect(quarter.ScreenRect(), small ? Rect{160, 440, 200, 200} : Rect{340, 970, 200, 200});
  }
}

// The layout keeps its walk of the elements between frames: what changes in between (a new
// element, one moved under another panel, one destroyed, anchors changed) is laid out at the
// next frame all the same.
TEST_F(UiTest, ElementsAddedMovedAndRemovedBetweenFramesAreLaidOut) {
  canvas.ScaleMode = CanvasScaleMode::ConstantPixelSize;
  RectTransform& left = Element("left", {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 400});
  RectTransform& right = Element("right", {0, 0}, {0, 0}, {0, 0}, {600, 100}, {400, 400});
  // The left panel spans 100 to 500 on both axes, so its centre is at 300 and a 100 wide child
  // starts at 250.
  RectTransform& inner = Element("inner", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}, &left.GetGameObject());
  world.Frame(1.0f / 60.0f);
  ExpectRect(inner.ScreenRect(), {250, 250, 100, 100});

  // Pinned to the top-right corner of the right panel, which is at (1000, 500). Taking off its own
  // 50 x 50 gives (950, 450).
  RectTransform& added = Element("added", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50}, &right.GetGameObject());
  world.Frame(1.0f / 60.0f);
  ExpectRect(added.ScreenRect(), {950, 450, 50, 50});

  // AnchoredPosition is not reset here. The expected corner (600, 100), that of the new parent,
  // needs the move to leave it at zero.
  inner.GetTransform().SetParent(&right.GetTransform(), false);
  inner.AnchorMin = inner.AnchorMax = {0, 0};
  inner.Pivot = {0, 0};
  world.Frame(1.0f / 60.0f);
  ExpectRect(inner.ScreenRect(), {600, 100, 100, 100});

  // The inner element has already moved to the right panel, so it outlives its old parent. Moving
  // the right panel to the origin in the same step must carry its children along: the added one
  // lands at 400 - 50 = 350.
  world.Destroy(left.GetGameObject());
  right.AnchoredPosition = {0, 0};
  world.Frame(1.0f / 60.0f);
  ExpectRect(right.ScreenRect(), {0, 0, 400, 400});
  ExpectRect(added.ScreenRect(), {350, 350, 50, 50});
  // Destroy is given the RectTransform here, not its object as above. The sibling must still be
  // laid out afterwards.
  world.Destroy(added);
  world.Frame(1.0f / 60.0f);
  ExpectRect(inner.ScreenRect(), {0, 0, 100, 100});
}

// Match 0 follows the width ratio, 1 the height ratio, and values between blend them
// geometrically. For 1080 x 1920 the ratios are 1 and about 0.8205, so 0.5 gives their square
// root, about 0.9058.
TEST_F(UiTest, ScaleWithScreenSizeFitsTheReferenceResolution) {
  struct Case {
    int Width, Height;
    float Match, Factor;
  };
  const float tallRatio = 1920.0f / 2340.0f;
  for (const Case& c : {Case{1080, 2340, 0.5f, 1.0f}, Case{540, 1170, 0.5f, 0.5f}, Case{1080, 1920, 0.0f, 1.0f},
                        Case{1080, 1920, 1.0f, tallRatio}, Case{1080, 1920, 0.5f, std::sqrt(tallRatio)}}) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " match " << c.Match);
    world.GetScreen().Resize(c.Width, c.Height);
    canvas.MatchWidthOrHeight = c.Match;
    // Read straight after the resize, with no frame between, so the factor has to come from the
    // current screen and match value.
    EXPECT_NEAR(canvas.CurrentScaleFactor(), c.Factor, 1e-4f);
    // A bar along the top keeps its share of the screen, in pixels.
    RectTransform& bar = Element("bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 200});
    canvas.UpdateLayout();
    // The height of 200 is in canvas units and scales, while the width comes from the anchors and
    // stays the full screen. At the factor 0.9058 the bar is about 181 pixels high and starts at
    // about 1739.
    ExpectRect(bar.ScreenRect(), {0, static_cast<float>(c.Height) - 200 * c.Factor, static_cast<float>(c.Width), 200 * c.Factor},
               0.05f);
    world.Destroy(bar.GetGameObject());
    // A frame of zero length lets the world carry on after the destroy without advancing time,
    // before the next case adds another bar.
    world.Frame(0.0f);
  }
}

TEST_F(UiTest, MovingTheTransformMovesTheElement) {
  // The hand cursor is placed through its Transform; the layout keeps it there.
  canvas.ScaleMode = CanvasScaleMode::ConstantPixelSize;
  RectTransform& hand = Element("hand", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
  // The element is laid out once before its Transform is moved, so that the new position stands
  // out as a change made from outside the layout.
  canvas.UpdateLayout();
  hand.GetTransform().SetPosition({300, 700, 0});  // world units of an overlay canvas are pixels
  world.Frame(1.0f / 60.0f);
  ExpectRect(hand.ScreenRect(), {250, 650, 100, 100});
  // The move is written back as an offset from the anchor at the screen centre (540, 1170): 300 -
  // 540 = -240 and 700 - 1170 = -470. Without this, the next layout would pull the hand back to
  // the centre.
  EXPECT_NEAR(hand.AnchoredPosition.x, 300.0f - 540.0f, 1e-3f);
  EXPECT_NEAR(hand.AnchoredPosition.y, 700.0f - 1170.0f, 1e-3f);
  // And the anchored position still moves it afterwards.
  hand.AnchoredPosition += Vec2(10, 0);
  world.Frame(1.0f / 60.0f);
  ExpectRect(hand.ScreenRect(), {260, 650, 100, 100});
}

// ============================================================================================
// Safe area
// ============================================================================================

TEST_F(UiTest, SafeAreaFittingKeepsContentOffTheNotch) {
  struct Case {
    const char* Name;
    int Width, Height;
    Rect Safe;
  };
  RectTransform& container = Element("SafeArea", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  RectTransform& inset = Element("Inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20});
  for (const Case& c : {Case{"portrait notch and home bar", 1080, 2340, {0, 102, 1080, 2094}},
                        Case{"landscape notch on the left", 2340, 1080, {132, 63, 2076, 1017}},
                        Case{"no notch", 1080, 2340, {0, 0, 1080, 2340}}}) {
    SCOPED_TRACE(c.Name);
    world.GetScreen().Resize(c.Width, c.Height);
    // Set after the resize, because the rectangle is in pixels of the new screen.
    world.GetScreen().SafeArea = c.Safe;
    // Fit changes the anchors, so it has to come before UpdateLayout for the rectangles to show
    // it. The first call names its canvas; the second has to find one among the element's parents,
    // and its result says whether it did.
    SafeArea::Fit(container, canvas);
    EXPECT_TRUE(SafeArea::Fit(inset));
    canvas.UpdateLayout();
    ExpectRect(container.ScreenRect(), c.Safe, 0.05f);
    // The anchors hold the safe area as fractions of the screen: the portrait notch case gives 102
    // / 2340, about 0.0436.
    EXPECT_NEAR(container.AnchorMin.y, c.Safe.Y / static_cast<float>(c.Height), 1e-6f);
    // Offsets are kept: the inset stays 10 px inside the safe area on every side.
    ExpectRect(inset.ScreenRect(), {c.Safe.X + 10 * canvas.CurrentScaleFactor(), c.Safe.Y + 10 * canvas.CurrentScaleFactor(),
                                    c.Safe.Width - 20 * canvas.CurrentScaleFactor(), c.Safe.Height - 20 * canvas.CurrentScaleFactor()},
               0.05f);
    EXPECT_EQ(inset.SizeDelta, Vec2(-20, -20));
  }
  // Outside any canvas there is nothing to fit to.
  GameObject& loose = world.CreateObject("loose");
  EXPECT_FALSE(SafeArea::Fit(loose.AddComponent<RectTransform>()));
}

// ============================================================================================
// Hit-testing and buttons
// ============================================================================================

TEST_F(UiTest, HitTestingPicksTheTopMostRaycastTarget) {
  canvas.ScaleMode = CanvasScaleMode::ConstantPixelSize;
  ImageAt("Back", {0, 0, 1080, 2340});
  Image& panel = ImageAt("Panel", {100, 100, 400, 400});
  ImageAt("Decor", {100, 100, 200, 200}).RaycastTarget = false;  // drawn over the panel
  ImageAt("Hidden", {300, 300, 200, 200}).GetGameObject().SetActive(false);
  ImageAt("Disabled", {300, 100, 100, 100}).SetEnabled(false);
  // Placed from the panel's corner, so on screen it covers 100 to 150 on both axes. The point
  // (120, 120) therefore lies on Back, Panel, Decor and Child at once.
  ImageAt("Child", {0, 0, 50, 50}, &panel.GetGameObject());  // drawn after its parent
  canvasObject.AddComponent<UIText>().SetText("no rectangle, never hit");

  GameObject& overlayObject = world.CreateObject("Overlay");
  Canvas& overlay = overlayObject.AddComponent<Canvas>();
  overlay.ScaleMode = CanvasScaleMode::ConstantPixelSize;
  // The higher sort order puts this whole canvas above the main one. Popup and Panel overlap
  // between 450 and 500, where (480, 480) tells them apart.
  overlay.SortOrder = 5;
  ImageAt("Popup", {450, 450, 100, 100}, &overlayObject);
  canvas.SortOrder = 0;

  struct Case {
    Vec2 Point;
    const char* Expected;  // "" for none
  };
  UiEventSystem& events = world.Service<UiEventSystem>();
  // The first three points lie on Decor, Hidden and Disabled in turn. Each of those must let the
  // hit through to the panel below, for three different reasons: no raycast target, inactive
  // object, disabled component.
  for (const Case& c : {Case{{200, 150}, "Panel"}, Case{{400, 400}, "Panel"}, Case{{350, 150}, "Panel"},
                        Case{{120, 120}, "Child"}, Case{{480, 480}, "Popup"}, Case{{800, 2000}, "Back"},
                        Case{{-5, 10}, ""}}) {
    SCOPED_TRACE(testing::Message() << c.Point.x << "," << c.Point.y);
    Graphic* hit = events.Raycast(c.Point);
    EXPECT_EQ(hit ? hit->GetGameObject().Name() : std::string(), c.Expected);
  }
  // Lowering the overlay below the main canvas puts the panel on top there.
  overlay.SortOrder = -1;
  EXPECT_EQ(events.Raycast({480, 480})->GetGameObject().Name(), "Panel");
  overlayObject.SetActive(false);
  world.Frame(0.0f);
  EXPECT_EQ(events.Raycast({480, 480})->GetGameObject().Name(), "Panel");
}

/// Counts calls of its method Bump.
class Counter : public Component {
 public:
  TB_COMPONENT(Counter)
  int Count = 0;
  // The false result is how a caller learns that the name is unknown; the button turns it into an
  // error in the missing-method test below.
  bool Call(std::string_view method) override {
    if (method != "Bump") return false;
    ++Count;
    return true;
  }
};
// Has no Call of its own, so it cannot answer Bump. It stands in front of the Counter on the
// handler object.
class Other : public Component {
 public:
  TB_COMPONENT(Other)
};

// The base fixture is built first, so the initialisers below can use its world, canvas and
// helpers. Here too the order counts: Other has to be added before Counter for it to be the first
// component.
struct ButtonTest : UiTest {
  GameObject& handlerObject = world.CreateObject("Handler");
  Other& first = handlerObject.AddComponent<Other>();  // content references land on the first component
  Counter& counter = handlerObject.AddComponent<Counter>();
  Image& image = ImageAt("Start", {100, 200, 300, 100});
  Button& button = image.GetGameObject().AddComponent<Button>();
  ScriptedFinger finger{world};

  ButtonTest() {
    canvas.ScaleMode = CanvasScaleMode::ConstantPixelSize;
    // The call names the Other component, yet the tests expect the Counter to be bumped. The
    // button therefore has to look further among the components of the target's object.
    button.OnClick.push_back({Handle<Component>(&first), "Bump"});
    // Covers the button completely, so a press inside the button hits this child first.
    ImageAt("Label", {0, 0, 300, 100}, &image.GetGameObject()).RaycastTarget = true;  // a child over the button
  }
  void Frame() { world.Frame(1.0f / 60.0f); }
};

TEST_F(ButtonTest, PressAndReleaseInsideClicksOnce) {
  int listened = 0;
  button.AddListener([&] { ++listened; });
  finger.PressAtPixels({150, 250});  // on the child: the press goes up to the button
  Frame();
  EXPECT_TRUE(button.Pressed());
  EXPECT_EQ(image.Tint(), button.PressedColor);
  // Still inside the button, which spans 100 to 400 by 200 to 300. Moving within it must neither
  // cancel the press nor click: the count stays at 0 until the release.
  finger.MoveToPixels({390, 210});
  Frame();
  EXPECT_EQ(counter.Count, 0);
  finger.Release();
  Frame();
  EXPECT_EQ(counter.Count, 1);
  EXPECT_EQ(listened, 1);
  EXPECT_FALSE(button.Pressed());
  EXPECT_EQ(image.Tint(), button.NormalColor);
  Frame();
  EXPECT_EQ(counter.Count, 1);
  // A tap within one frame is a press and a release too.
  finger.PressAtPixels({200, 250});
  finger.Release();
  Frame();
  EXPECT_EQ(counter.Count, 2);
}

// The same button and counter run through the cases, so a press left over from one case could show
// up as a click in the next.
TEST_F(ButtonTest, NoClickWithoutPressAndReleaseOnTheSameButton) {
  struct Case {
    const char* Name;
    Vec2 Press, Release;
  };
  for (const Case& c : {Case{"released outside", {150, 250}, {150, 500}}, Case{"pressed outside", {150, 500}, {150, 250}},
                        Case{"both outside", {700, 700}, {710, 700}}}) {
    SCOPED_TRACE(c.Name);
    finger.PressAtPixels(c.Press);
    Frame();
    // Move and release fall into the same frame, so the release has to be judged at the new point
    // and not at the one seen in the last frame.
    finger.MoveToPixels(c.Release);
    finger.Release();
    Frame();
    EXPECT_EQ(counter.Count, 0);
    EXPECT_FALSE(button.Pressed());
  }
  // Greyed out: the press does nothing, the tint says so.
  button.Interactable = false;
  // The tint follows Interactable when a frame runs, so it is checked after one.
  Frame();
  EXPECT_EQ(image.Tint(), button.DisabledColor);
  finger.PressAtPixels({150, 250});
  finger.Release();
  Frame();
  EXPECT_EQ(counter.Count, 0);
}

TEST_F(ButtonTest, AClickOnAMissingMethodOrTargetSaysSo) {
  LogCapture log;
  // The errors are expected, so they are kept off the console while the capture still records
  // them. The echo is switched back on before the checks, for the tests that follow.
  Log::SetEchoToConsole(false);
  // The two broken entries come first, so the good one counts only if the loop goes on past them.
  // The empty handle plays the missing target.
  button.OnClick = {{Handle<Component>(&counter), "Nope"}, {Handle<Component>(), "Bump"}, {Handle<Component>(&counter), "Bump"}};
  button.Click();
  Log::SetEchoToConsole(true);
  EXPECT_EQ(counter.Count, 1);  // the broken entries do not stop the good one
  // The message names the button's object and the target's object, not their component types.
  EXPECT_TRUE(log.Contains("Button Start: Handler has no method Nope", LogLevel::Error));
  EXPECT_TRUE(log.Contains("Button Start: the target of Bump is missing", LogLevel::Error));
}

// The handler is not part of the copied object, so the copy's stored call still points at the
// original Counter and raises its count. Listeners added in code belong to the one button they
// were added to.
TEST_F(ButtonTest, ACopiedButtonKeepsItsCallsButNotItsListeners) {
  int listened = 0;
  button.AddListener([&] { ++listened; });
  GameObject& copy = world.Instantiate(button.GetGameObject(), &canvasObject.GetTransform());
  copy.GetComponent<Button>()->Click();
  EXPECT_EQ(counter.Count, 1);
  EXPECT_EQ(listened, 0);
}

// ============================================================================================
// Drawing
// ============================================================================================

TEST_F(UiTest, FillAmountClampsAndItsQuadCoversThatFraction) {
  canvas.ScaleMode = CanvasScaleMode::ConstantPixelSize;
  Image& bar = ImageAt("Health", {100, 1000, 400, 50});
  bar.Color = {1, 0, 0, 1};
  struct Case {
    float Fill;
    FillMethod Method;
    FillOrigin Origin;
    Rect Expected;  // pixels; zero width for nothing drawn
    float U0, U1;
  };
  const float nan = std::nanf("");
  // The filled part starts at the origin side and the texture is cut, not squeezed. A quarter of
  // 400 from the right starts at 100 + 300 = 400 and shows U from 0.75 to 1. Vertical fills keep
  // the full U range: 0.8 of 50 is 40 high, and from the top it starts at 1010. NaN gets its own
  // case because its ordered comparisons are false, so a plain clamp may let it through.
  const Case cases[] = {
      {0.25f, FillMethod::Horizontal, FillOrigin::Left, {100, 1000, 100, 50}, 0.0f, 0.25f},
      {0.25f, FillMethod::Horizontal, FillOrigin::Right, {400, 1000, 100, 50}, 0.75f, 1.0f},
      {0.8f, FillMethod::Vertical, FillOrigin::Bottom, {100, 1000, 400, 40}, 0.0f, 1.0f},
      {0.8f, FillMethod::Vertical, FillOrigin::Top, {100, 1010, 400, 40}, 0.0f, 1.0f},
      {1.7f, FillMethod::Horizontal, FillOrigin::Left, {100, 1000, 400, 50}, 0.0f, 1.0f},
      {-0.3f, FillMethod::Horizontal, FillOrigin::Left, {}, 0, 0},
      {0.0f, FillMethod::Horizontal, FillOrigin::Left, {}, 0, 0},
      {nan, FillMethod::Horizontal, FillOrigin::Left, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fill " << c.Fill << " method " << static_cast<int>(c.Method) << " origin "
                                    << static_cast<int>(c.Origin));
    // Written to the field directly, past SetFillAmount, so out-of-range values have to be handled
    // when the quad is made. The setter's own clamping is checked after the loop.
    bar.FillAmount = c.Fill;
    bar.Method = c.Method;
    bar.Origin = c.Origin;
    const std::vector<QuadBatch> batches = Emit();
    if (c.Expected.Width == 0) {
      EXPECT_TRUE(batches.empty());
      continue;
    }
    ASSERT_EQ(batches.size(), 1u);
    const std::vector<QuadVertex>& v = batches[0].Vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(batches[0].Space, QuadSpace::Screen);
    EXPECT_FALSE(batches[0].Texture);
    // Vertices 0 and 2 are opposite corners, bottom-left and top-right, which is enough to rebuild
    // the rectangle.
    ExpectRect({v[0].Position.x, v[0].Position.y, v[2].Position.x - v[0].Position.x, v[2].Position.y - v[0].Position.y},
               c.Expected);
    EXPECT_NEAR(v[0].UV.x, c.U0, 1e-5f);
    EXPECT_NEAR(v[2].UV.x, c.U1, 1e-5f);
    EXPECT_EQ(v[0].Tint, bar.Color);
  }
  bar.SetFillAmount(4.0f);
  EXPECT_EQ(bar.FillAmount, 1.0f);
  bar.SetFillAmount(-1.0f);
  EXPECT_EQ(bar.FillAmount, 0.0f);
}

TEST_F(UiTest, DrawOrderFollowsTheHierarchyAndSharesBatches) {
  canvas.ScaleMode = CanvasScaleMode::ConstantPixelSize;
  canvas.SortOrder = 3;
  TextureData sprite("button", 4, 4);
  ImageAt("A", {0, 0, 10, 10});
  ImageAt("B", {0, 0, 10, 10});
  ImageAt("C", {0, 0, 10, 10}).Sprite = Handle<TextureData>(&sprite);
  RectTransform& label = Element("Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  label.GetGameObject().AddComponent<UIText>().SetText("Level 3");
  const std::vector<QuadBatch> batches = Emit();
  // Neighbours in drawing order with the same texture are merged: A and B have none, so their two
  // quads share a batch of 8 vertices. The sprite and the font atlas each force a new one.
  ASSERT_EQ(batches.size(), 3u);  // A and B share one; the sprite; the text
  EXPECT_EQ(batches[0].Vertices.size(), 8u);
  EXPECT_EQ(batches[1].Texture.Get(), &sprite);
  EXPECT_TRUE(batches[2].AlphaIsCoverage);
  for (const QuadBatch& b : batches) EXPECT_EQ(b.SortOrder, 3);

  // A canvas inside the canvas is drawn by the outer one, in its place, at its sort order.
  GameObject& inner = world.CreateObject("Inner", &canvasObject.GetTransform());
  Canvas& nested = inner.AddComponent<Canvas>();
  nested.SortOrder = 9;
  ImageAt("D", {5, 5, 10, 10}, &inner);
  std::vector<QuadBatch> own;
  // The inner canvas must emit nothing by itself, or its elements would be drawn twice.
  nested.EmitQuads(own);
  EXPECT_TRUE(own.empty());
  const std::vector<QuadBatch> all = Emit();
  // D has no texture, like A and B, but comes after the text. Joining their batch would draw it
  // too early, so it gets a fourth one.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].SortOrder, 3);
  EXPECT_EQ(all[3].Vertices[0].Position, Vec3(5, 5, 0));

  canvas.SetEnabled(false);
  EXPECT_TRUE(Emit().empty());
}

TEST_F(UiTest, ScreenTextAlignsAndWrapsInItsRect) {
  canvas.ScaleMode = CanvasScaleMode::ConstantPixelSize;
  RectTransform& rt = Element("Level", {0, 0}, {0, 0}, {0, 0}, {100, 1000}, {600, 200});
  UIText& text = rt.GetGameObject().AddComponent<UIText>();
  text.SetText("Level 12");
  text.FontSize = 60.0f;
  struct Case {
    TextAlign Align;
    TextVerticalAlign Vertical;
  };
  for (const Case& c : {Case{TextAlign::Left, TextVerticalAlign::Top}, Case{TextAlign::Center, TextVerticalAlign::Middle},
                        Case{TextAlign::Right, TextVerticalAlign::Bottom}}) {
    text.Alignment = c.Align;
    text.VerticalAlignment = c.Vertical;
    const std::vector<QuadBatch> batches = Emit();
    ASSERT_EQ(batches.size(), 1u);
    // Starts inside out, so the first vertex sets both corners of the ink's bounds.
    Vec2 lo(1e9f), hi(-1e9f);
    for (const QuadVertex& v : batches[0].Vertices) {
      lo = glm::min(lo, Vec2(v.Position));
      hi = glm::max(hi, Vec2(v.Position));
    }
    EXPECT_GE(lo.x, 100.0f);
    EXPECT_LE(hi.x, 700.0f);
    EXPECT_GE(lo.y, 1000.0f);
    EXPECT_LE(hi.y, 1200.0f);
    // The ink sits against the aligned side (less its side bearing), or in the middle.
    const float left = lo.x - 100.0f, right = 700.0f - hi.x, top = 1200.0f - hi.y, bottom = lo.y - 1000.0f;
    // The space left over around the ink. The share of it on the left is 0, 0.5 or 1 for left,
    // centred and right text, whatever the width of the ink. The vertical check is looser, as a
    // line's height also holds room above and below its ink.
    const float freeX = left + right, freeY = top + bottom;
    EXPECT_NEAR(left / freeX, c.Align == TextAlign::Left ? 0.0f : c.Align == TextAlign::Center ? 0.5f : 1.0f, 0.03f);
    const float fromTop = c.Vertical == TextVerticalAlign::Top ? 0.0f : c.Vertical == TextVerticalAlign::Middle ? 0.5f : 1.0f;
    EXPECT_NEAR(top / freeY, fromTop, 0.2f);
  }
  // The line count is read with no frame between, so the text has to wrap to the rectangle's new
  // width by itself. With Wrap off the same text stays on one line, even where it is wider than
  // the box.
  rt.SizeDelta.x = 200.0f;  // "Level" fits, "Level 12" does not
  EXPECT_EQ(text.CurrentLayout().LineCount, 2);
  text.Wrap = false;
  EXPECT_EQ(text.CurrentLayout().LineCount, 1);
}

// ============================================================================================
// Canvas camera conversion
// ============================================================================================

TEST_F(UiTest, ScreenPointsConvertThroughTheCanvasCamera) {
  GameObject& camObject = world.CreateObject("Main Camera");
  camObject.SetTag("MainCamera");
  Camera& cam = camObject.AddComponent<Camera>();
  cam.FieldOfView = 50.0f;
  camObject.GetTransform().SetPositionAndRotation({3, 5, -8}, Euler(20, 30, 0));
  world.GetScreen().Resize(540, 1170);  // scale factor 0.5: one canvas unit is half a pixel

  RectTransform& target = Element("Target", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, -200}, {200, 100});
  RectTransform& hand = Element("Hand", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 80});
  // The anchor is the middle of the screen, (270, 585), and the offset (100, -200) is halved by
  // the scale factor. The target's 200 x 100 units likewise cover 100 x 50 pixels.
  const Vec2 centre(270.0f + 50.0f, 585.0f - 100.0f);  // the target's centre in pixels

  // Both passes expect the same pixels: a canvas seen through a camera has to fill the view just
  // as one drawn straight onto the screen does. The camera pass comes last because the check after
  // the loop needs the canvas still placed in front of it.
  for (bool withCamera : {false, true}) {
    SCOPED_TRACE(withCamera ? "seen through the camera" : "straight onto the screen");
    canvas.WorldCamera = withCamera ? Handle<Camera>(&cam) : Handle<Camera>();
    canvas.UpdateLayout();
    // Null when the canvas has no camera. The conversions below take this value, so that the same
    // calls serve both kinds of canvas.
    const Camera* eventCamera = canvas.EventCamera();
    EXPECT_EQ(eventCamera, withCamera ? &cam : nullptr);
    ExpectRect(target.ScreenRect(), {centre.x - 50, centre.y - 25, 100, 50}, 0.05f);

    struct Case {
      Vec2 Screen, Local;
      bool Inside;
    };
    // Local points are in canvas units from the target's pivot, here its centre. 40 pixels right
    // and 20 up become (80, 40), within the half size of 100 x 50; 60 pixels left become -120,
    // which is outside.
    for (const Case& c : {Case{centre, {0, 0}, true}, Case{centre + Vec2(40, 20), {80, 40}, true},
                          Case{centre + Vec2(-60, 0), {-120, 0}, false}}) {
      const std::optional<Vec2> local = target.ScreenPointToLocalPoint(c.Screen, eventCamera);
      ASSERT_TRUE(local.has_value());
      EXPECT_NEAR(local->x, c.Local.x, 0.05f);
      EXPECT_NEAR(local->y, c.Local.y, 0.05f);
      EXPECT_EQ(target.ContainsScreenPoint(c.Screen, eventCamera), c.Inside);
    }

    // The hand cursor: the finger's point in the canvas's rectangle, taken to world space.
    const Vec2 finger(100, 900);
    const RectTransform& canvasRect = *canvasObject.GetComponent<RectTransform>();
    const std::optional<Vec2> inCanvas = canvasRect.ScreenPointToLocalPoint(finger, eventCamera);
    ASSERT_TRUE(inCanvas.has_value());
    hand.GetTransform().SetPosition(canvasObject.GetTransform().TransformPoint(Vec3(*inCanvas, 0.0f)));
    // The frame lets the layout take over the position set through the Transform; the hand's
    // rectangle is read after that.
    world.Frame(1.0f / 60.0f);
    const Rect r = hand.ScreenRect();
    EXPECT_NEAR(r.X + r.Width * 0.5f, finger.x, 0.05f);
    EXPECT_NEAR(r.Y + r.Height * 0.5f, finger.y, 0.05f);
  }
  // With the camera the canvas lies on its view, PlaneDistance ahead.
  const Vec3 toCanvas = canvasObject.GetTransform().Position() - camObject.GetTransform().Position();
  // The dot product measures the distance along the view direction, so an offset sideways would
  // not count towards it.
  EXPECT_NEAR(glm::dot(toCanvas, camObject.GetTransform().Forward()), canvas.PlaneDistance, 1e-3f);
}

}  // namespace
}  // namespace tb
