// Each stage can be finished: a recorded pad script, played headless from the
// stage's load with a fixed random seed, walks the player into the stage's
// door with health to spare.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/Game.h"
#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/stage_fixture.h"

namespace {

constexpr std::uint32_t kSeed = 1;

// "frames mask" per line.
std::vector<std::pair<int, int>> readReplay(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::pair<int, int>> runs;
  int frames, mask;
  while (in >> frames >> mask) runs.push_back({frames, mask});
  return runs;
}

std::vector<std::pair<int, int>> replayOf(int stage) {
  return readReplay(std::string(BEXO_SOURCE_DIR) + "/tests/replays/stage" + std::to_string(stage) + ".txt");
}

class Replay : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { lib::testing::unscriptPad(); }
};

TEST_P(Replay, ReachesTheDoorWithHealthLeft) {
  const int number = GetParam();
  startHeadlessLibrary();
  lib::testing::seedRandom(kSeed);
  auto stage = makeStage();
  runState().stageNumber = number;
  stage->loadStage("stageData", std::to_string(number));

  const auto runs = replayOf(number);
  ASSERT_FALSE(runs.empty());
  int scripted = 0;
  for (auto [frames, mask] : runs) scripted += frames;
  int frame = 0;
  bool atDoor = false;
  for (auto [frames, mask] : runs) {
    for (int i = 0; i < frames && !atDoor; ++i, ++frame) {
      lib::testing::scriptPad(mask);
      ASSERT_EQ(stage->playFrame(), 1) << "frame " << frame;
      // A door starts the transition: play stops running normal frames.
      atDoor = runState().playRunning == 0;
    }
    if (atDoor) break;
  }
  EXPECT_TRUE(atDoor) << "the script ran out after " << frame << " frames";
  // The script was planned on the same movement code: the door comes on its last frame.
  EXPECT_EQ(frame, scripted);
  EXPECT_GT(stage->player.health, 0);
  // The coins on the way were collected.
  EXPECT_GT(stage->player.yen, 0);
}

INSTANTIATE_TEST_SUITE_P(Stages, Replay, ::testing::Values(1, 2, 3, 4, 5));

// The whole shipped game from the title: the five replays one after another,
// each stage faded in after the door before it, end on the clear screen, and
// the first button leads back to the title.
TEST(ReplayGame, TitleThroughAllFiveStagesToTheClearScreen) {
  resetRunState();
  lib::testing::useHeadless();
  lib::testing::setClock(1000);
  lib::testing::seedRandom(kSeed);
  lib::testing::scriptPad(0);
  Game game;
  ASSERT_EQ(game.startUp(), 0);
  auto step = [&](int pad) {
    lib::testing::scriptPad(pad);
    return game.frame();
  };
  ASSERT_TRUE(step(0));
  ASSERT_TRUE(step(lib::kPadButton1));  // "start"
  ASSERT_EQ(game.screen, kScreenPlay);

  for (int number = 1; number <= 5; ++number) {
    SCOPED_TRACE(number);
    ASSERT_EQ(runState().stageNumber, number);
    for (auto [frames, mask] : replayOf(number)) {
      for (int i = 0; i < frames && runState().playRunning == 1; ++i) ASSERT_TRUE(step(mask));
    }
    ASSERT_EQ(game.screen, kScreenPlay);
    ASSERT_EQ(runState().playRunning, 0) << "the door was not reached";
    EXPECT_GT(game.stage->player.health, 0);
    // Nothing held while the stage fades out and the next one fades in.
    for (int t = 2; t <= 255 && game.screen == kScreenPlay; ++t) ASSERT_TRUE(step(0));
    if (number < 5) {
      EXPECT_EQ(runState().playRunning, 1);
    }
  }
  EXPECT_EQ(game.screen, kScreenClear);
  EXPECT_EQ(runState().stageNumber, 1);
  ASSERT_TRUE(step(0));
  ASSERT_TRUE(step(lib::kPadButton1));
  EXPECT_EQ(game.screen, kScreenTitle);
}

}  // namespace
