// A game started outside the folder that holds "set/" runs on with nothing
// loaded, and says so in one line on standard error at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/RunState.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/play_fixture.h"

namespace {

namespace fs = std::filesystem;

// The lines of `text` that contain `part`.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find(part) != std::string::npos) found.push_back(line);
    start = end + 1;
  }
  return found;
}

struct FolderCase {
  const char* name;
  std::function<void()> prepare;  // what lies in the working folder
  const char* reason;             // nullptr: no line expected
};

TEST(StartUpFolder, OneLineNamesTheFolderLookedInWhenSetIsMissing) {
  const std::vector<FolderCase> cases = {
      {"nothing there", [] {}, "no such folder"},
      {"a file named set", [] { std::ofstream("set") << "not a folder\n"; }, "not a folder"},
      {"an empty set folder", [] { fs::create_directory("set"); }, nullptr},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    play_fixture::ScratchDir scratch;
    c.prepare();
    resetRunState();
    lib::testing::useHeadless();
    lib::testing::setClock(100);
    lib::testing::scriptPad(0);

    Game game;
    ::testing::internal::CaptureStderr();
    const int started = game.startUp();
    const std::string err = ::testing::internal::GetCapturedStderr();
    lib::testing::unscriptPad();
    lib::testing::useRealClock();

    // The game runs on all the same.
    ASSERT_EQ(started, 0);
    EXPECT_NE(game.stage, nullptr);

    const std::vector<std::string> lines = linesWith(err, "were not found");
    if (c.reason == nullptr) {
      EXPECT_TRUE(lines.empty()) << err;
      continue;
    }
    const std::string folder = (fs::current_path() / "set").string();
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_EQ(lines[0], "bexo: the game's pictures, sounds and stages were not found in " + folder + ": " +
                            c.reason);
  }
}

}  // namespace
