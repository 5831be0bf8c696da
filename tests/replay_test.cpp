// Each stage can be finished: a recorded pad script, played headless from the
// stage's load with a fixed random seed, walks the player into the stage's
// door with health to spare.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

  const auto runs = readReplay(std::string(BEXO_SOURCE_DIR) + "/tests/replays/stage" + std::to_string(number) + ".txt");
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

}  // namespace
