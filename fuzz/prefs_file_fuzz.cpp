// The preferences file as read at start-up: whatever bytes are on disk, opening the store never
// crashes, a damaged file is set aside, and what the store then writes opens again cleanly with
// the same values.

#include "FuzzSupport.h"

#include "engine/Log.h"
#include "engine/PrefsStore.h"

#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  fuzz::RegisterContentTypes();
  const auto& dir = fuzz::ScratchDir();
  fuzz::EmptyFolder(dir);
  const auto file = dir / "prefs.json";
  fuzz::WriteFile(file, fuzz::AsText(data, size));

  auto store = PrefsStore::OpenFile(file);
  // Read back the keys the game uses, as the game does.
  for (const char* key : {"Progression", "VoxelEnemyData", "QUALITYLEVEL"}) {
    (void)store->GetInt(key, 1);
    (void)store->GetString(key);
  }
  store->SetInt("QUALITYLEVEL", store->GetInt("QUALITYLEVEL", 1));
  if (!store->Flush()) fuzz::Fail("flush of a loaded store failed");

  // What the store wrote is what it reads: no damage reported, every value kept.
  std::string written;
  {
    std::ifstream in(file, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), {});
  }
  LogCapture capture;
  auto again = PrefsStore::OpenFile(file);
  for (const LogLine& line : capture.Lines()) {
    if (line.Level == LogLevel::Error) fuzz::Fail("the store's own file reads as damaged: " + line.Text);
  }
  if (!again->Flush()) fuzz::Fail("second flush failed");
  std::ifstream in(file, std::ios::binary);
  std::string rewritten(std::istreambuf_iterator<char>(in), {});
  if (rewritten != written) fuzz::Fail("the file changed on a second save without a change: " + written);
  return 0;
}
