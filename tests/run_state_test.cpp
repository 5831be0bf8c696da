#include <gtest/gtest.h>

#include <vector>

#include "game/RunState.h"

// The pulse of the game-over and clear screens: a 52-frame cycle in which 25
// and 0 each last two frames.
TEST(Pulse, RunsUpAndDownHoldingEachEndTwice) {
  Pulse pulse;
  std::vector<int> levels;
  for (int i = 0; i < 56; ++i) {
    pulse.advance();
    levels.push_back(pulse.level);
  }
  for (int i = 0; i < 25; ++i) EXPECT_EQ(levels[i], i + 1) << i;
  EXPECT_EQ(levels[25], 25);
  for (int i = 26; i < 51; ++i) EXPECT_EQ(levels[i], 50 - i) << i;
  EXPECT_EQ(levels[50], 0);
  EXPECT_EQ(levels[51], 0);
  EXPECT_EQ(levels[52], 1);
  EXPECT_EQ(levels[55], 4);
}
