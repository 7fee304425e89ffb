/*
 * Checks that a handler with a shader collection logs its count once over two frames, while one
 * without a collection logs nothing, by running both in one world and counting the captured lines.
 */
#include "engine/Log.h"
#include "engine/World.h"
#include "game/flow/StartupHandler.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(StartupHandler, AnnouncesTheShaderCountOnItsFirstFrameOnlyWhenACollectionIsSet) {
  World world;
  LogCapture log;
  ShaderVariantCollection collection("Three", {"a", "b", "c"});
  world.CreateObject("unset").AddComponent<StartupHandler>();
  world.CreateObject("set").AddComponent<StartupHandler>().WarmupShaderCollection = &collection;
  world.Frame(0.02f);
  world.Frame(0.02f);
  EXPECT_EQ(log.Count("Warming up 3 shaders"), 1);
  EXPECT_EQ(log.Lines().size(), 1u) << "headless: no renderer, nothing else to say";
}

}  // namespace
}  // namespace tb
