#include "GameTestSupport.h"

#include "game/flow/GameSetup.h"

namespace tb::test {

GameTest::GameTest() {
  Log::SetEchoToConsole(false);
  Prefs::Use(PrefsStore::InMemory());
  RegisterGameTags();
  Haptics::SetDevice(&haptics);
}

GameTest::~GameTest() {
  Haptics::SetDevice(nullptr);
  Prefs::Use(nullptr);
  Log::SetEchoToConsole(true);
}

}  // namespace tb::test
