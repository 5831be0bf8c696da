#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/RunState.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/play_fixture.h"

namespace {

// Stage 1: the start two cells left of a door, on a floor.
const std::vector<std::string> kFirstStage = {
    "", "", "", "", "", "", "", "", "", "",
    "...P.D",
    ".....D",
    "############",
};
// Stage 2: the start at the bottom of a narrow shaft with an enemy above it.
const std::vector<std::string> kSecondStage = {
    "....#.#",
    "....#.#",
    "....#e#",
    "....#.#",
    "....#.#",
    "....#.#",
    "....#.#",
    "....#.#",
    "....#.#",
    "....#.#",
    "....#P#",
    "....#.#",
    "#########",
};

// The whole game, headless, played by a scripted pad from the title through
// stage 1's door into stage 2, where an enemy drops on the player until it
// dies; then the game-over screen leads back to the title.
TEST(EndToEnd, TitleThroughADoorToDeathAndBack) {
  play_fixture::ScratchDir scratch;
  play_fixture::writeStage("set/stageData/stage1.txt", kFirstStage);
  play_fixture::writeStage("set/stageData/stage2.txt", kSecondStage);
  resetRunState();
  lib::testing::useHeadless();
  lib::testing::setClock(1000);
  lib::testing::seedRandom(11);
  lib::testing::scriptPad(0);

  Game game;
  ASSERT_EQ(game.startUp(), 0);
  ASSERT_FALSE(game.quitBeforeFirstFrame);

  std::vector<int> screens;  // each screen once, in the order visited
  auto step = [&](int pad) {
    lib::testing::scriptPad(pad);
    EXPECT_TRUE(game.frame());
    if (screens.empty() || screens.back() != game.screen) screens.push_back(game.screen);
  };

  step(0);
  step(lib::kPadButton1);  // "start"
  ASSERT_EQ(game.screen, kScreenPlay);
  EXPECT_EQ(game.stage->player.health, 50);

  // Walk right into the door with up held.
  int frames = 0;
  while (runState().playRunning == 1 && frames++ < 120) step(lib::kPadRight | lib::kPadUp);
  ASSERT_EQ(runState().playRunning, 0) << "the door was never entered";
  EXPECT_EQ(runState().stageNumber, 1);

  // The transition loads stage 2 half-way and ends after 255 frames.
  for (int t = 2; t <= 255; ++t) step(0);
  EXPECT_EQ(runState().stageNumber, 2);
  EXPECT_EQ(runState().playRunning, 1);
  EXPECT_EQ(game.stage->enemies.size(), 1u);

  // The enemy falls into the shaft and hurts the player every 120 frames.
  frames = 0;
  int lowestHealth = 50;
  while (game.screen == kScreenPlay && frames++ < 1200) {
    step(0);
    lowestHealth = std::min(lowestHealth, game.stage->player.health);
  }
  ASSERT_EQ(game.screen, kScreenGameOver);
  EXPECT_EQ(lowestHealth, 0);
  EXPECT_EQ(runState().stageNumber, 1);
  EXPECT_TRUE(game.stage->enemies.empty());
  EXPECT_GT(frames, 4 * 120);

  // Back to the title: the button has to be seen up on the game-over screen.
  step(lib::kPadButton1);
  EXPECT_EQ(game.screen, kScreenGameOver);
  step(0);
  step(lib::kPadButton1);
  EXPECT_EQ(game.screen, kScreenTitle);
  step(0);
  EXPECT_EQ(screens, (std::vector<int>{kScreenTitle, kScreenPlay, kScreenGameOver, kScreenTitle}));

  // A second game starts on stage 1 with full health.
  step(lib::kPadButton1);
  EXPECT_EQ(game.screen, kScreenPlay);
  EXPECT_EQ(game.stage->player.health, 50);
  EXPECT_EQ(game.stage->player.x - game.stage->grid[0].x, 120);
  lib::testing::unscriptPad();
  lib::testing::useRealClock();
}

}  // namespace
