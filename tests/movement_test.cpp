// One frame of motion: acceleration, friction, limits, gravity, jumping and
// the truncating position update, checked to the last float bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Object.h"
#include "support/checkpoints.h"
#include "support/grid_builder.h"
#include "support/steered_object.h"

namespace {

// A grid whose row `row` is hidden solid all across (no friction of its own).
Grid hiddenFloor(int row, int originX = 0, int originY = 0) {
  Grid grid = emptyGrid(originX, originY);
  for (int column = 0; column < kGridColumns; ++column) setCode(grid, row, column, kTileHiddenSolid);
  return grid;
}

// A 40 x 80 box standing on the hidden floor of row 5 at column offset x,
// settled by one idle frame.
Steered standingOn(const Grid& grid, int x, int y = 120) {
  Steered box(x, y, 40, 80);
  box.move(grid);
  EXPECT_EQ(box.onGround, 1);
  EXPECT_EQ(box.vy, 0.0f);
  EXPECT_EQ(box.y, y);
  return box;
}

struct Figure {
  double written;  // the figure as the arithmetic is usually quoted
  float exact;     // the float the single/double steps really give
};

}  // namespace

TEST(Walking, FromRestOnHiddenSolidsFollowsTheQuotedSpeeds) {
  const std::vector<Figure> speeds = {
      {0.35, 0x1.666666p-2f}, {0.70, 0x1.666668p-1f}, {1.05, 0x1.0ccccep+0f},
      {1.40, 0x1.666668p+0f}, {1.75, 0x1.c00002p+0f}, {2.10, 0x1.0cccccp+1f},
      {2.45, 0x1.399998p+1f}, {2.80, 0x1.666664p+1f}, {3.15, 0x1.93333p+1f},
      {3.50, 0x1.bffffcp+1f}, {3.85, 0x1.ecccc8p+1f}, {4.20, 0x1.0ccccap+2f},
      {4.05, 0x1.03333p+2f},  {3.90, 0x1.f3332cp+1f}, {4.25, 0x1.0ffffcp+2f},
  };
  const std::vector<int> positions = {100, 100, 101};
  const Grid grid = hiddenFloor(5);
  Steered box = standingOn(grid, 100);
  box.keys.right = 1;
  for (std::size_t frame = 0; frame < speeds.size(); ++frame) {
    box.move(grid);
    EXPECT_EQ(box.vx, speeds[frame].exact) << "frame " << frame + 1;
    EXPECT_NEAR(box.vx, speeds[frame].written, 1e-6) << "frame " << frame + 1;
    if (frame < positions.size()) {
      EXPECT_EQ(box.x, positions[frame]) << "frame " << frame + 1;
    }
    EXPECT_EQ(box.onGround, 1);
    EXPECT_EQ(box.facing, 1);
  }
}

// On blocks every floor cell under the box takes 2 % of the speed: two cells
// while the box straddles a column boundary, one when it is aligned (x 120)
// or its next left edge has passed the first cell.
TEST(Walking, OnBlocksEachFloorCellTakesItsShare) {
  const std::vector<Checkpoint> checkpoints = {
      {1, 0x1.583516p-2f, 100},  {3, 0x1.f02292p-1f, 100},  {4, 0x1.444bbep+0f, 101},
      {12, 0x1.a175aep+1f, 117}, {13, 0x1.c503b4p+1f, 120}, {14, 0x1.e7dbb0p+1f, 123},
      {25, 0x1.f81e84p+1f, 160}, {30, 0x1.fa53dap+1f, 177},
  };
  const Grid grid = buildGrid({"", "", "", "", "", std::string(kGridColumns, '#')});
  Steered box = standingOn(grid, 100);
  box.keys.right = 1;
  runThroughCheckpoints(box, checkpoints, [&](int) { box.move(grid); });
  EXPECT_NEAR(checkpoints[0].vx, 0.35 * 0.98 * 0.98, 1e-6);
}

TEST(Walking, TopSpeedBandWithAndWithoutDash) {
  struct Case {
    int dash;
    float low, high;
  };
  for (const Case& c : {Case{0, 3.85f, 4.35f}, Case{1, 5.85f, 6.35f}}) {
    // Starting at the far left so that 600 frames stay on the floor.
    const Grid grid = hiddenFloor(5);
    Steered box = standingOn(grid, 0);
    box.keys.right = 1;
    box.keys.dash = c.dash;
    for (int frame = 1; frame <= 600; ++frame) {
      box.move(grid);
      if (frame < 30) continue;  // still climbing
      EXPECT_GE(box.vx, c.low) << "dash " << c.dash << " frame " << frame;
      EXPECT_LE(box.vx, c.high) << "dash " << c.dash << " frame " << frame;
    }
  }
}

// The position update truncates toward zero: on the positive side a step to
// the left moves at once, on the negative side a step to the right does.
TEST(Walking, FirstStepTruncatesTowardZero) {
  struct Case {
    int startX, right, left;
    Figure speed;
    int endX;
  };
  const Case cases[] = {
      {100, 1, 0, {0.35, 0x1.666666p-2f}, 100},
      {100, 0, 1, {-0.35, -0x1.666666p-2f}, 99},
      {-100, 1, 0, {0.35, 0x1.666666p-2f}, -99},
      {-100, 0, 1, {-0.35, -0x1.666666p-2f}, -100},
  };
  for (const Case& c : cases) {
    // The lattice starts left of the box so that the negative positions stand on the floor.
    const Grid grid = hiddenFloor(5, -2000, 0);
    Steered box = standingOn(grid, c.startX);
    box.keys.right = c.right;
    box.keys.left = c.left;
    box.move(grid);
    EXPECT_EQ(box.vx, c.speed.exact) << c.startX << " " << c.right;
    EXPECT_EQ(box.x, c.endX) << c.startX << " " << c.right;
    EXPECT_EQ(box.facing, c.right ? 1 : -1);
  }
}

TEST(Walking, InTheAirSpeedGrowsByFifteenHundredthsAFrame) {
  const std::vector<Figure> speeds = {
      {0.15, 0x1.333334p-3f}, {0.30, 0x1.333334p-2f}, {0.45, 0x1.cccccep-2f},
      {0.60, 0x1.333334p-1f}, {0.75, 0x1.800002p-1f},
  };
  for (int leftward = 0; leftward <= 1; ++leftward) {
    const Grid grid = emptyGrid();
    Steered box(400, 200, 40, 80);
    box.keys.right = 1 - leftward;
    box.keys.left = leftward;
    const float sign = leftward ? -1.0f : 1.0f;
    for (std::size_t frame = 0; frame < speeds.size(); ++frame) {
      box.move(grid);
      EXPECT_EQ(box.onGround, 0);
      EXPECT_EQ(box.vx, sign * speeds[frame].exact) << frame;
      EXPECT_NEAR(box.vx, sign * speeds[frame].written, 1e-6) << frame;
    }
  }
}

// Speed 4.05 reached by walking (frame 13), then the direction keys change.
TEST(Walking, FrictionAloneStopsTheBoxAfterTwentySixFrames) {
  struct Case {
    const char* name;
    int direction;    // +1 walking right first, -1 left
    int right, left;  // then held
  };
  const Case cases[] = {
      {"right, released", 1, 0, 0},
      {"right, both held", 1, 1, 1},
      {"left, released", -1, 0, 0},
  };
  for (const Case& c : cases) {
    const Grid grid = hiddenFloor(5);
    Steered box = standingOn(grid, 1000);
    box.keys.right = c.direction > 0;
    box.keys.left = c.direction < 0;
    for (int frame = 0; frame < 13; ++frame) box.move(grid);
    ASSERT_NEAR(box.vx, 4.05 * c.direction, 1e-6);
    box.keys.right = c.right;
    box.keys.left = c.left;
    std::vector<float> speeds;
    for (int frame = 0; frame < 26; ++frame) {
      box.move(grid);
      speeds.push_back(box.vx * static_cast<float>(c.direction));
    }
    EXPECT_NEAR(speeds[0], 3.90, 1e-5) << c.name;
    EXPECT_NEAR(speeds[1], 3.75, 1e-5) << c.name;
    EXPECT_NEAR(speeds[24], 0.30, 1e-5) << c.name;
    EXPECT_EQ(speeds[25], 0.0f) << c.name;
    EXPECT_EQ(box.facing, c.direction) << c.name;  // a speed of 0 leaves the facing alone
  }
}

TEST(Walking, BothDirectionsFromRestNeverMove) {
  const Grid grid = hiddenFloor(5);
  Steered box = standingOn(grid, 100);
  box.keys.right = 1;
  box.keys.left = 1;
  for (int frame = 0; frame < 10; ++frame) box.move(grid);
  EXPECT_EQ(box.vx, 0.0f);
  EXPECT_EQ(box.x, 100);
  EXPECT_EQ(box.facing, 1);
}

// The target speed follows the dash key one frame late.
TEST(Walking, DashFirstHeldAtTopSpeedAcceleratesOneFrameLater) {
  const Grid grid = hiddenFloor(5);
  Steered box = standingOn(grid, 100);
  box.keys.right = 1;
  for (int frame = 0; frame < 12; ++frame) box.move(grid);
  ASSERT_NEAR(box.vx, 4.20, 1e-6);
  box.keys.dash = 1;
  box.move(grid);
  EXPECT_NEAR(box.vx, 4.05, 1e-6);  // no acceleration: the target was still 4.0
  EXPECT_EQ(box.topSpeed, 6.0f);
  box.move(grid);
  EXPECT_NEAR(box.vx, 4.40, 1e-6);
  for (int frame = 0; frame < 20; ++frame) box.move(grid);
  EXPECT_GE(box.vx, 5.85f);
  // Letting go of dash: the climb stops from the next frame on.
  box.keys.dash = 0;
  box.move(grid);
  EXPECT_EQ(box.topSpeed, 4.0f);
}

// Take-off from standing on a hidden floor with nothing overhead.
TEST(Jumping, RiseLastsTwentyThreeFramesAndCovers177Pixels) {
  const std::vector<Figure> rise = {
      {-14.35, -0x1.cb3334p+3f}, {-13.70, -0x1.b66668p+3f}, {-13.05, -0x1.a1999cp+3f},
      {-12.40, -0x1.8cccd0p+3f}, {-11.75, -0x1.780004p+3f}, {-11.10, -0x1.633338p+3f},
      {-10.45, -0x1.4e666cp+3f}, {-9.80, -0x1.3999a0p+3f},  {-9.15, -0x1.24ccd4p+3f},
      {-8.50, -0x1.100008p+3f},  {-7.85, -0x1.f66678p+2f},  {-7.20, -0x1.ccccdep+2f},
      {-6.55, -0x1.a33344p+2f},  {-5.90, -0x1.7999aap+2f},  {-5.25, -0x1.500010p+2f},
      {-4.60, -0x1.266676p+2f},  {-3.95, -0x1.f999b8p+1f},  {-3.30, -0x1.a66684p+1f},
      {-2.65, -0x1.533350p+1f},  {-2.00, -0x1.00001cp+1f},  {-1.35, -0x1.5999d2p+0f},
      {-0.70, -0x1.6666d8p-1f},  {-0.05, -0x1.99a0c0p-5f},  {0.50, 0x1.0p-1f},
  };
  // Each frame the top moves by the speed, truncated toward zero.
  const std::vector<int> tops = {1065, 1051, 1037, 1024, 1012, 1000, 989, 979,
                                 969,  960,  952,  944,  937,  931,  925, 920,
                                 916,  912,  909,  907,  905,  904,  903, 903};
  const Grid grid = hiddenFloor(29);
  Steered box = standingOn(grid, 100, 1080);
  box.move(grid);  // a frame with the button released arms the jump
  ASSERT_EQ(box.jumpArmed, 1);
  box.keys.jump = 1;
  for (std::size_t frame = 0; frame < rise.size(); ++frame) {
    box.move(grid);
    EXPECT_EQ(box.vy, rise[frame].exact) << "frame " << frame + 1;
    EXPECT_NEAR(box.vy, rise[frame].written, 1e-5) << "frame " << frame + 1;
    EXPECT_EQ(box.y, tops[frame]) << "frame " << frame + 1;
    EXPECT_EQ(box.onGround, 0);
    EXPECT_EQ(box.jumping, 1);
    EXPECT_EQ(box.jumpArmed, 0);
  }
  EXPECT_EQ(1080 - tops[22], 177);
  EXPECT_EQ(box.takeOffs, 1);
}

TEST(Jumping, FreeFallSettlesAtSixPixelsAFrame) {
  const Grid grid = emptyGrid();
  Steered box(400, 0, 40, 80);
  for (int frame = 0; frame < 20; ++frame) box.move(grid);
  EXPECT_EQ(box.vy, 0x1.966666p+2f);
  EXPECT_NEAR(box.vy, 6.35, 1e-6);
  const int before = box.y;
  box.move(grid);
  EXPECT_EQ(box.y - before, 6);
  EXPECT_EQ(box.vy, 0x1.966666p+2f);
}

// Releasing the button while `jumping` is set zeroes the speed before the
// friction, whichever way the box is going.
TEST(Jumping, ReleaseCutsTheSpeedRisingOrFalling) {
  for (int heldFrames : {3, 22, 30}) {
    const Grid grid = hiddenFloor(29);
    Steered box = standingOn(grid, 100, 1080);
    box.move(grid);
    box.keys.jump = 1;
    for (int frame = 0; frame < heldFrames; ++frame) box.move(grid);
    ASSERT_EQ(box.jumping, 1);
    const int before = box.y;
    box.keys.jump = 0;
    box.move(grid);
    EXPECT_EQ(box.vy, 0.5f) << heldFrames;
    EXPECT_EQ(box.jumping, 0) << heldFrames;
    EXPECT_EQ(box.y, before) << heldFrames;  // 0.5 truncates away
  }
}

// Per frame: 'J' the jump button held, '.' released. The box starts standing
// or 20 pixels above the floor; the take-off frames are the frames (from 1)
// in which onJump ran.
TEST(Jumping, ArmingRules) {
  struct Case {
    const char* name;
    bool startsInAir;
    std::string buttons;
    std::vector<int> takeOffs;
  };
  const Case cases[] = {
      {"new object is not armed", false, "JJJJ", {}},
      {"release then press", false, ".J", {2}},
      {"held through the landing", true, std::string(40, 'J'), {}},
      {"held through the landing, then released", true, std::string(30, 'J') + ".J", {32}},
      {"released in the air does not arm", true, "...J", {}},
      {"a second jump needs a release", false, "." + std::string(90, 'J') + ".J", {2, 93}},
  };
  for (const Case& c : cases) {
    const Grid grid = hiddenFloor(29);
    Steered box(100, c.startsInAir ? 1060 : 1080, 40, 80);
    if (!c.startsInAir) {
      box.move(grid);
      ASSERT_EQ(box.onGround, 1);
      ASSERT_EQ(box.jumpArmed, 0) << "the settling frame arms only from the next";
      box.jumpArmed = 0;
    }
    std::vector<int> takeOffs;
    for (std::size_t frame = 0; frame < c.buttons.size(); ++frame) {
      box.keys.jump = c.buttons[frame] == 'J';
      const int before = box.takeOffs;
      box.move(grid);
      if (box.takeOffs != before) takeOffs.push_back(static_cast<int>(frame) + 1);
    }
    EXPECT_EQ(takeOffs, c.takeOffs) << c.name;
  }
}

// Walking off a ledge with the jump armed: the arming lasts through the fall
// unless the button is pressed in the air.
TEST(Jumping, ArmingSurvivesWalkingOffALedge) {
  for (int pressInAir = 0; pressInAir <= 1; ++pressInAir) {
    // Upper floor (row 10) ends at column 4; lower floor on row 20.
    Grid grid = hiddenFloor(20);
    for (int column = 0; column <= 4; ++column) setCode(grid, 10, column, kTileHiddenSolid);
    Steered box = standingOn(grid, 120, 320);
    box.keys.right = 1;
    for (int frame = 0; frame < 200 && box.onGround == 1; ++frame) box.move(grid);  // off the edge
    ASSERT_EQ(box.onGround, 0);
    EXPECT_EQ(box.jumpArmed, 1) << pressInAir;
    box.keys.right = 0;
    int airFrames = 0;
    while (box.onGround == 0) {
      box.keys.jump = pressInAir && airFrames == 5 ? 1 : 0;
      box.move(grid);
      ++airFrames;
      ASSERT_LT(airFrames, 200);
    }
    EXPECT_EQ(box.y, 720) << pressInAir;
    EXPECT_EQ(box.jumpArmed, pressInAir ? 0 : 1);
    box.keys.jump = 1;
    box.move(grid);
    EXPECT_EQ(box.takeOffs, pressInAir ? 0 : 1) << pressInAir;
  }
}

TEST(ObjectCopy, IsAPlainObject) {
  const Grid grid = hiddenFloor(5);
  Steered box = standingOn(grid, 100);
  box.keys.right = 1;
  box.move(grid);
  Object copy = box;
  EXPECT_EQ(copy.x, box.x);
  EXPECT_EQ(copy.vx, box.vx);
  EXPECT_EQ(copy.rightHeld, 1);
  copy.input();  // the plain input clears every flag
  EXPECT_EQ(copy.rightHeld, 0);
  EXPECT_EQ(box.rightHeld, 1);
  const Object fresh;
  EXPECT_EQ(fresh.facing, 1);
  EXPECT_EQ(fresh.topSpeed, 4.0f);
  EXPECT_EQ(fresh.state, 1);
}
