// The player run frame by frame through the library's pad: dropped onto a
// floor of blocks, walking right into a wall and jumping onto it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Player.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/checkpoints.h"
#include "support/grid_builder.h"
#include "support/headless.h"

namespace {

// Floor of blocks on row 10 (top 400); a wall in column 12 (x 480..520) on
// rows 7 to 9 (top 280).
Grid wallAndFloor() {
  const std::string wallRow = std::string(12, '.') + "#";
  return buildGrid({"", "", "", "", "", "", "", wallRow, wallRow, wallRow,
                    std::string(kGridColumns, '#')});
}

class PlayerScenario : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(headless::start(), 0); }
  void TearDown() override { lib::testing::unscriptPad(); }

  // One play frame's movement with the given pad state.
  int frame(int pad) {
    lib::testing::scriptPad(pad);
    return player.move(grid);
  }

  Grid grid = wallAndFloor();
  Player player;
};

}  // namespace

TEST_F(PlayerScenario, DropWalkIntoTheWallAndJumpOntoIt) {
  // The drop from (80, 80): 49 frames until the bottom rests on the floor.
  for (int n = 1; n <= 48; ++n) {
    frame(0);
    ASSERT_EQ(player.onGround, 0) << "frame " << n;
  }
  frame(0);
  EXPECT_EQ(player.onGround, 1);
  EXPECT_EQ(player.y, 320);
  EXPECT_EQ(player.vy, 6.0f);  // the last step is the whole distance that was left
  EXPECT_EQ(player.x, 80);

  // Walking right on the blocks. The wall's left edge is 480, so flush would
  // be x 440; the floor's share of the last step keeps the player at 439.
  const std::vector<Checkpoint> walk = {
      {1, 0x1.5f3b64p-2f, 80},    {2, 0x1.5bb83ep-1f, 80},    {3, 0x1.0230d0p+0f, 81},
      {50, 0x1.d95d28p+1f, 226},  {112, 0x1.f379b0p+1f, 436}, {113, 0x1.f5c290p+1f, 439},
      {114, 0x1.f5c290p-1f, 439}, {150, 0x1.f5c290p-1f, 439},
  };
  int lastX = player.x;
  runThroughCheckpoints(player, walk, [&](int n) {
    frame(lib::kPadRight);
    ASSERT_GE(player.x, lastX) << "frame " << n;
    ASSERT_LE(player.x, 439) << "frame " << n;
    ASSERT_EQ(player.y, 320) << "frame " << n;
    lastX = player.x;
  });
  EXPECT_NEAR(walk[5].vx, 4.0 * 0.98, 1e-6);   // the wall leaves 4, the floor takes 2 %
  EXPECT_NEAR(walk[6].vx, 0.98, 1e-6);         // then 1 a frame, less 2 %
  EXPECT_EQ(player.facing, 1);
  EXPECT_EQ(player.jumpArmed, 1);

  // Jump, still pressing right. Off the floor nothing trims the wall's 1, so
  // the take-off frame ends flush against the wall.
  const int pad = lib::kPadRight | lib::kPadButton1;
  frame(pad);
  EXPECT_EQ(player.jumping, 1);
  EXPECT_EQ(player.x, 440);
  EXPECT_EQ(player.y, 305);
  // The rise: 23 frames and 177 pixels, as on any floor.
  int apexFrame = 1;
  int apex = player.y;
  for (int k = 2; k <= 30; ++k) {
    frame(pad);
    if (player.y < apex) {
      apex = player.y;
      apexFrame = k;
    }
  }
  EXPECT_EQ(apex, 320 - 177);
  EXPECT_EQ(apexFrame, 23);
  // Over the wall's top by now, drifting right, it lands on the wall.
  for (int k = 0; k < 60 && player.onGround == 0; ++k) frame(pad);
  EXPECT_EQ(player.onGround, 1);
  EXPECT_EQ(player.y, 200);
  EXPECT_GT(player.x, 440);
  EXPECT_LT(player.x, 520);
}
