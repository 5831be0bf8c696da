// The look-ahead tile collision of objects and shots.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/Object.h"
#include "game/Shot.h"
#include "support/grid_builder.h"
#include "support/steered_object.h"

namespace {

// One cell code written over a case's picture after the grid is built. The cases use it for codes
// a picture letter does not give, such as -1 or 10, and for far cells such as row 28, column 99.
struct Extra {
  int row, column, code;
};

// The grid of a case, its lattice starting at (originX, originY).
Grid caseGrid(const std::vector<std::string>& picture, const std::vector<Extra>& extras, int originX,
              int originY) {
  // The picture is laid first and the extras after it, so an extra wins over the picture's letter
  // in the same cell.
  Grid grid = buildGrid(picture, originX, originY);
  for (const Extra& e : extras) setCode(grid, e.row, e.column, e.code);
  return grid;
}

// Every case runs on the lattice from (0, 0) and again with the lattice and
// the box shifted together, as the camera leaves them.
constexpr int kShifts[][2] = {{0, 0}, {-1234, -567}, {2000, 300}};

// A collision case holds the grid and the box's position, size, speed and held keys going in. It
// also holds the speeds, ground flag and collide result expected out. No position is expected,
// because the test requires the box to come back where it started.
struct CollideCase {
  const char* name;
  std::vector<std::string> picture;
  std::vector<Extra> extras;
  int x, y, width, height;
  float vx, vy;
  int up, left, right;
  float wantVx, wantVy;
  int wantOnGround, wantResult;
};

const std::string kEmpty;
// kBlocks and kHidden each fill a whole row of kGridColumns cells with the letters the cases use
// for blocks and hidden solids.
const std::string kBlocks(kGridColumns, '#');
const std::string kHidden(kGridColumns, 'h');

// The expected speeds follow from a few factors these cases trace. Each block cell the box stands
// on scales vx by 0.98: 3.0 on one block gives 2.94, and across two it gives 2.8812. Hidden solids
// give no friction. Each wall cell beside a falling box with the key held toward it scales vy by
// 0.95, so 2.0 against three cells gives 2*0.95^3 = 1.71475. A wall or ceiling cuts the speed to
// the gap: a right edge at 115 against a wall at 120 gives vx 5, and a top at 90 under a ceiling
// ending at 80 gives vy -10.
const CollideCase kCollideCases[] = {
    // Standing: the floor of the frame's gravity, and the blocks' ground friction once per cell.
    {"standing across two blocks", {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kBlocks}, {},
     100, 120, 40, 80, 3.0f, 0.5f, 0, 0, 0, 2.8812f, 0.0f, 1, 0},
    {"standing on one block", {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kBlocks}, {},
     120, 120, 40, 80, 3.0f, 0.5f, 0, 0, 0, 2.94f, 0.0f, 1, 0},
    {"standing on one block, a speed whose share rounds apart in single precision",
     {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kBlocks}, {},
     120, 120, 40, 80, 3.77f, 0.5f, 0, 0, 0, 0x1.d8e8a6p+1f /* 3.6946 */, 0.0f, 1, 0},
    {"standing on hidden solids", {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kHidden}, {},
     100, 120, 40, 80, 3.0f, 0.5f, 0, 0, 0, 3.0f, 0.0f, 1, 0},
    {"other codes are empty", {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, "..2347860"}, {{5, 4, -1}, {5, 3, 10}},
     100, 120, 40, 80, 3.0f, 0.5f, 0, 0, 0, 3.0f, 0.5f, 0, 0},

    // Touching edges.
    {"next bottom on the top lands", {kEmpty, kEmpty, kEmpty, kEmpty, "..#"}, {},
     80, 100, 40, 40, 0.0f, 20.0f, 0, 0, 0, 0.0f, 20.0f, 1, 0},
    {"next bottom one short of the top", {kEmpty, kEmpty, kEmpty, kEmpty, "..#"}, {},
     80, 100, 40, 40, 0.0f, 19.0f, 0, 0, 0, 0.0f, 19.0f, 0, 0},
    {"still against a wall on the right", {kEmpty, kEmpty, "...#"}, {},
     80, 80, 40, 40, 0.0f, 2.0f, 0, 0, 1, 0.0f, 1.9f, 0, 0},
    {"leaving a wall on the right", {kEmpty, kEmpty, "...#"}, {},
     80, 80, 40, 40, -1.0f, 2.0f, 0, 0, 1, -1.0f, 2.0f, 0, 0},
    {"still against a wall on the left", {kEmpty, kEmpty, "..#"}, {},
     120, 80, 40, 40, 0.0f, 2.0f, 0, 1, 0, 0.0f, 1.9f, 0, 0},
    {"leaving a wall on the left", {kEmpty, kEmpty, "..#"}, {},
     120, 80, 40, 40, 1.0f, 2.0f, 0, 1, 0, 1.0f, 2.0f, 0, 0},
    {"next right edge on the left edge of a floor cell", {}, {{5, 3, kTileHiddenSolid}},
     100, 120, 40, 80, -20.0f, 0.5f, 0, 1, 0, -20.0f, 0.0f, 1, 0},
    {"next left edge on the right edge of a floor cell", {}, {{5, 3, kTileHiddenSolid}},
     140, 120, 40, 80, 20.0f, 0.5f, 0, 0, 1, 20.0f, 0.0f, 1, 0},
    {"sunk in a cell, next top on its top", {kEmpty, kEmpty, "..#"}, {},
     80, 90, 40, 40, 0.0f, -10.0f, 0, 0, 0, 0.0f, -10.0f, 0, 0},
    {"sunk in a cell, next bottom on its bottom", {kEmpty, kEmpty, "..#"}, {},
     80, 70, 40, 40, 0.0f, 10.0f, 0, 0, 0, 0.0f, 10.0f, 0, 0},
    {"diagonal under a cell's corner", {kEmpty, kEmpty, "..#"}, {},
     120, 120, 40, 40, -5.0f, -1.0f, 0, 1, 0, -5.0f, -1.0f, 0, 0},
    {"rising past a wall, next bottom on its top", {kEmpty, kEmpty, "...#"}, {},
     80, 70, 40, 40, 5.0f, -30.0f, 0, 0, 1, 0.0f, -30.0f, 0, 0},
    {"falling past a wall, next top on its bottom", {kEmpty, kEmpty, "...#"}, {},
     80, 90, 40, 40, 5.0f, 30.0f, 0, 0, 1, 0.0f, 28.5f, 0, 0},
    {"narrow box, next left on the cell's left edge", {kEmpty, kEmpty, "...#"}, {},
     115, 80, 5, 40, 5.0f, 0.0f, 0, 0, 1, 0.0f, 0.0f, 0, 0},
    {"a whole cell's width in one frame", {kEmpty, kEmpty, "..#"}, {},
     40, 80, 40, 40, 40.0f, 0.0f, 0, 0, 1, 40.0f, 0.0f, 0, 0},
    {"wide box reaches the window's last column", {kEmpty, kEmpty, ".....#"}, {},
     100, 80, 80, 40, 20.0f, 2.0f, 0, 0, 1, 20.0f, 1.9f, 0, 0},
    {"corner only", {kEmpty, kEmpty, "...#"}, {},
     80, 40, 40, 40, 5.0f, 5.0f, 0, 0, 1, 5.0f, 5.0f, 0, 0},

    // Ceiling.
    {"ceiling reached", {kEmpty, kBlocks}, {},
     100, 90, 40, 80, 0.0f, -15.0f, 0, 0, 0, 0.0f, -10.0f, 0, 0},
    {"ceiling not reached this frame", {kEmpty, kBlocks}, {},
     100, 100, 40, 80, 0.0f, -15.0f, 0, 0, 0, 0.0f, -15.0f, 0, 0},

    // Walls; the slide damping needs a block, the key toward it and a fall.
    {"wall", {kEmpty, kEmpty, "...#", "...#", "...#"}, {},
     75, 100, 40, 80, 6.0f, 0.5f, 0, 0, 0, 5.0f, 0.5f, 0, 0},
    {"wall, falling with the key held", {kEmpty, kEmpty, "...#", "...#", "...#"}, {},
     75, 100, 40, 80, 6.0f, 2.0f, 0, 0, 1, 5.0f, 0x1.b6f9dap+0f /* 1.71475, stored in single at each step */, 0, 0},
    {"wall, falling without the key", {kEmpty, kEmpty, "...#", "...#", "...#"}, {},
     75, 100, 40, 80, 6.0f, 2.0f, 0, 0, 0, 5.0f, 2.0f, 0, 0},
    {"wall, rising with the key held", {kEmpty, kEmpty, "...#", "...#", "...#"}, {},
     75, 100, 40, 80, 6.0f, -2.0f, 0, 0, 1, 5.0f, -2.0f, 0, 0},
    {"hidden wall, falling with the key held", {kEmpty, kEmpty, "...h", "...h", "...h"}, {},
     75, 100, 40, 80, 6.0f, 2.0f, 0, 0, 1, 5.0f, 2.0f, 0, 0},

    // Wall and floor in one frame: the wall (scanned first) sets 3, the floor reduces it.
    {"wall then floor, walking right", {kEmpty, kEmpty, kEmpty, "...#", "...#", kBlocks}, {},
     77, 120, 40, 80, 3.2f, 0.5f, 0, 0, 1, 2.94f, 0.0f, 1, 0},
    {"wall then floor, walking left", {kEmpty, kEmpty, kEmpty, "...#", "...#", kBlocks}, {},
     163, 120, 40, 80, -3.2f, 0.5f, 0, 1, 0, -2.94f, 0.0f, 1, 0},

    // Doors: met only with up held, never a change of speed or ground.
    {"door beside the top half", {kEmpty, kEmpty, kEmpty, "..D", kEmpty, kHidden}, {},
     100, 120, 40, 80, 0.0f, 0.5f, 1, 0, 0, 0.0f, 0.0f, 1, 1},
    {"door beside the top half, up not held", {kEmpty, kEmpty, kEmpty, "..D", kEmpty, kHidden}, {},
     100, 120, 40, 80, 0.0f, 0.5f, 0, 0, 0, 0.0f, 0.0f, 1, 0},
    {"door beside the lower half only", {kEmpty, kEmpty, kEmpty, kEmpty, "..DD", kHidden}, {},
     100, 120, 40, 80, 0.0f, 0.5f, 1, 0, 0, 0.0f, 0.0f, 1, 0},
    {"walking into a low door from the left", {kEmpty, kEmpty, kEmpty, kEmpty, "..D", kHidden}, {},
     37, 120, 40, 80, 3.5f, 0.5f, 1, 0, 1, 3.5f, 0.0f, 1, 1},
    {"walking into a low door from the right", {kEmpty, kEmpty, kEmpty, kEmpty, "..D", kHidden}, {},
     123, 120, 40, 80, -3.5f, 0.5f, 1, 1, 0, -3.5f, 0.0f, 1, 1},
    {"falling into a door", {kEmpty, kEmpty, kEmpty, kEmpty, "..D"}, {},
     80, 100, 40, 80, 0.0f, 6.0f, 1, 0, 0, 0.0f, 6.0f, 0, 1},
    {"next top exactly on a door's bottom", {kEmpty, "..D"}, {},
     80, 90, 40, 80, 0.0f, -10.0f, 1, 0, 0, 0.0f, -10.0f, 0, 1},
    {"a door before a floor does not end the scan", {kEmpty, kEmpty, kEmpty, "..D", kEmpty, kBlocks}, {},
     100, 120, 40, 80, 3.0f, 0.5f, 1, 0, 0, 2.8812f, 0.0f, 1, 1},

    // Near and beyond the grid's edges.
    {"top-left corner of the grid", {kEmpty, kEmpty, kBlocks}, {},
     0, 0, 40, 80, 0.0f, 0.5f, 0, 0, 0, 0.0f, 0.0f, 1, 0},
    {"bottom-right corner of the grid", {}, {{28, 99, kTileBlock}},
     3960, 1080, 40, 40, 0.0f, 0.5f, 0, 0, 0, 0.0f, 0.0f, 1, 0},
    {"half beyond the right edge", {}, {{28, 99, kTileBlock}},
     3990, 1080, 40, 40, 0.0f, 0.5f, 0, 0, 0, 0.0f, 0.0f, 1, 0},
    {"just below the last row", {}, {{29, 10, kTileBlock}, {29, 11, kTileBlock}},
     400, 1201, 40, 80, 0.0f, 6.35f, 0, 0, 0, 0.0f, 6.35f, 0, 0},
};

}  // namespace

// Each case runs at every shift in kShifts, with the box moved by the same amount as the lattice,
// so the outcome must not depend on where the camera has put the grid.
TEST(Collide, Cases) {
  for (const CollideCase& c : kCollideCases) {
    for (const auto& shift : kShifts) {
      const Grid grid = caseGrid(c.picture, c.extras, shift[0], shift[1]);
      Steered box(c.x + shift[0], c.y + shift[1], c.width, c.height);
      box.vx = c.vx;
      box.vy = c.vy;
      box.upHeld = c.up;
      box.leftHeld = c.left;
      box.rightHeld = c.right;
      // Brings the corners up to date with the position and size set above before collide runs.
      box.updateCorners();
      const int result = box.collide(grid);
      // Only the x shift goes into the message; the three shifts differ in x, so it is enough to
      // tell them apart.
      const std::string where = std::string(c.name) + " shifted by " + std::to_string(shift[0]);
      EXPECT_EQ(box.vx, c.wantVx) << where;
      EXPECT_EQ(box.vy, c.wantVy) << where;
      EXPECT_EQ(box.onGround, c.wantOnGround) << where;
      EXPECT_EQ(result, c.wantResult) << where;
      // collide changes only the speeds, the ground flag and its result; the box must stay exactly
      // where it was.
      EXPECT_EQ(box.x, c.x + shift[0]) << where;
      EXPECT_EQ(box.y, c.y + shift[1]) << where;
    }
  }
}

// Flush stops through whole frames: walking right on blocks ends one pixel
// short of a wall (the floor trims the last step), walking left ends flush
// (the position update truncates toward zero).
TEST(Collide, WalkingIntoAWallOnBlocks) {
  // firstX is where the box is after the frame it meets the wall, and restX is where the following
  // 30 frames must keep it.
  struct Case {
    int startX, right, left;
    int firstX;  // after the first frame against the wall
    int restX;   // where it stays
  };
  // On the right, 77 + 2.94 = 79.94 is kept as 79, leaving the 40-wide box one pixel short of the
  // wall at 120. On the left, 163 - 2.94 = 160.06 is kept as 160, flush with the wall's right
  // edge.
  for (const Case& c : {Case{77, 1, 0, 79, 79}, Case{163, 0, 1, 160, 160}}) {
    const Grid grid = buildGrid({kEmpty, kEmpty, kEmpty, "...#", "...#", kBlocks});
    Steered box(c.startX, 120, 40, 80);
    // The box starts with its bottom at 200, the top of the block row, so one move lands it.
    box.move(grid);  // settle on the floor
    ASSERT_EQ(box.onGround, 1);
    // Enter the frame with the speed that reaches the collision as 3.2.
    box.vx = c.right ? 3.2f + 0.15f - 0.5f : -(3.2f + 0.15f - 0.5f);
    box.keys.right = c.right;
    box.keys.left = c.left;
    box.move(grid);
    EXPECT_EQ(box.x, c.firstX) << c.startX;
    EXPECT_NEAR(box.vx, c.right ? 2.94 : -2.94, 1e-6) << c.startX;
    for (int frame = 0; frame < 30; ++frame) {
      box.move(grid);
      EXPECT_EQ(box.x, c.restX) << c.startX << " frame " << frame;
      EXPECT_EQ(box.onGround, 1);
    }
    // At rest the gap to the wall sets the speed, and the floor then reduces it. A 1-pixel gap on
    // the right gives 1 * 0.98 = 0.98, and no gap on the left gives 0.
    EXPECT_NEAR(box.vx, c.right ? 0.98 : 0.0, 1e-6) << c.startX;
  }
}

// With 40-pixel rows from y 0, the grid ends at 1200, so a box whose top is at 1210 lies wholly
// below it. Every cell is a block, yet the box must find no ground and fall more than 500 pixels
// in 100 frames.
TEST(Collide, EntirelyBelowTheGridKeepsFalling) {
  const Grid grid = buildGrid({}, 0, 0);
  // Blocks are written into a copy; grid itself is not used after this.
  Grid full = grid;
  for (Cell& cell : full) cell.code = kTileBlock;
  Steered box(400, 1210, 40, 80);
  for (int frame = 0; frame < 100; ++frame) box.move(full);
  EXPECT_EQ(box.onGround, 0);
  EXPECT_GT(box.y, 1210 + 500);
}

// Whatever the positions, the window never leaves the 3000 cells and nothing
// overflows (the sanitizer build checks the "nothing").
TEST(Collide, ExtremePositionsMeetNothing) {
  struct Case {
    int x, y, originX, originY;
  };
  // These cases put the box at the int limits with the lattice set far away, and plainly above,
  // right of and below the grid. Each grid is full of blocks, so any cell the checks looked at
  // would count.
  const Case cases[] = {
      {INT_MAX, INT_MAX, 0, 0},          {INT_MIN, INT_MIN, 0, 0},
      {INT_MAX, 0, INT_MIN, 0},          {0, INT_MIN, 0, INT_MAX - 1200},
      {INT_MIN, INT_MAX, INT_MAX - 4000, INT_MIN}, {-200, -200, 0, 0},
      {5000, 100, 0, 0},                 {100, 2000, 0, 0},
  };
  for (const Case& c : cases) {
    Grid grid = emptyGrid(c.originX, c.originY);
    for (Cell& cell : grid) cell.code = kTileBlock;
    Steered box(c.x, c.y, 40, 80);
    box.keys.right = 1;
    box.keys.up = 1;
    box.vy = 5.0f;
    // move must return 0 and leave onGround clear even with right and up held and a downward
    // speed.
    EXPECT_EQ(box.move(grid), 0) << c.x << "," << c.y;
    EXPECT_EQ(box.onGround, 0) << c.x << "," << c.y;

    Shot shot;
    shot.x = c.x;
    shot.y = c.y;
    // setSpeed doubles its arguments, so the shot moves 20 right and 20 up.
    shot.setSpeed(10, -10);
    EXPECT_EQ(shot.hitsSolidTile(grid), 0) << c.x << "," << c.y;
    EXPECT_EQ(shot.alive, 1);
  }
}

// A position update past the int range stays at its end.
TEST(Collide, PositionUpdateSaturatesAtTheIntRange) {
  const Grid grid = emptyGrid();
  Steered high(INT_MAX - 3, INT_MAX - 3, 40, 80);
  high.vx = 6.0f;
  high.move(grid);
  // INT_MAX - 3 + 6 lies past the int range, so x must stop at INT_MAX.
  EXPECT_EQ(high.x, INT_MAX);
  EXPECT_EQ(high.y, INT_MAX);
  Steered low(INT_MIN, INT_MIN, 40, 80);
  low.vx = -6.0f;
  low.vy = -30.0f;
  low.move(grid);
  // Moving -6 and -30 from INT_MIN must leave both coordinates at INT_MIN.
  EXPECT_EQ(low.x, INT_MIN);
  EXPECT_EQ(low.y, INT_MIN);
}

namespace {

// Each case sets the code of the one cell (2, 3) on an otherwise empty grid, the shot's start and
// speed, and whether hitsSolidTile must report a hit.
struct ShotCase {
  const char* name;
  int code;  // of cell (2, 3): x 120..160, y 80..120
  int x, y, vx, vy;
  int wantHit;
};

// A shot at x 95 moving 20 has its next right edge on 120, the block's left edge, and hits; at 94
// it stops one short. Touching only a corner, or standing still, does not hit. Of all the codes
// listed, only blocks and hidden solids stop a shot.
const ShotCase kShotCases[] = {
    {"next right edge exactly on the block", kTileBlock, 95, 100, 20, 0, 1},
    {"one pixel short", kTileBlock, 94, 100, 20, 0, 0},
    {"hidden solid", kTileHiddenSolid, 95, 100, 20, 0, 1},
    {"across the corner only", kTileBlock, 95, 75, 20, 10, 0},
    {"from below", kTileBlock, 130, 125, 0, -10, 1},
    {"from above, landing on the top", kTileBlock, 130, 65, 0, 10, 1},
    {"from the right", kTileBlock, 165, 100, -6, 0, 1},
    {"not moving", kTileBlock, 165, 100, 0, 0, 0},
    {"door", kTileDoor, 95, 100, 20, 0, 0},
    {"coin", kTileCoin, 95, 100, 20, 0, 0},
    {"enemy", kTileEnemy, 95, 100, 20, 0, 0},
    {"player start", kTilePlayerStart, 95, 100, 20, 0, 0},
    {"unknown code", 7, 95, 100, 20, 0, 0},
    {"negative code", -1, 95, 100, 20, 0, 0},
};

}  // namespace

// A hit returns 1 and clears alive. Position and speed stay as set, since the check never moves
// the shot.
TEST(ShotTiles, Cases) {
  for (const ShotCase& c : kShotCases) {
    for (const auto& shift : kShifts) {
      Grid grid = emptyGrid(shift[0], shift[1]);
      setCode(grid, 2, 3, c.code);
      Shot shot;
      shot.x = c.x + shift[0];
      shot.y = c.y + shift[1];
      shot.vx = c.vx;
      shot.vy = c.vy;
      EXPECT_EQ(shot.hitsSolidTile(grid), c.wantHit) << c.name;
      EXPECT_EQ(shot.alive, c.wantHit ? 0 : 1) << c.name;
      EXPECT_EQ(shot.x, c.x + shift[0]) << c.name;  // the test never moves the shot
      EXPECT_EQ(shot.vx, c.vx) << c.name;
    }
  }
}

// setSpeed stores twice each argument: (9, -10) becomes (18, -20), and zero stays zero.
TEST(ShotTiles, SetSpeedDoublesTheAim) {
  struct Case {
    int a, b, vx, vy;
  };
  for (const Case& c : {Case{-10, 0, -20, 0}, Case{0, 0, 0, 0}, Case{9, -10, 18, -20}}) {
    Shot shot;
    shot.setSpeed(c.a, c.b);
    EXPECT_EQ(shot.vx, c.vx);
    EXPECT_EQ(shot.vy, c.vy);
  }
}
