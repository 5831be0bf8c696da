#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/play_fixture.h"

namespace {

using play_fixture::anyPixel;
using play_fixture::rgb;

// Colour of walk image i: distinct, never black.
std::uint32_t walkColour(int i) { return 0x100000u * static_cast<std::uint32_t>(i + 1) | 0x0000c0u; }

// A stage built in a scratch folder with no assets: every handle -1, so only
// what a test loads is seen.
class StageDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    play_fixture::startLibrary();
    resetRunState();
    lib::setDrawBrightness(255, 255, 255);
    lib::setBlendMode(lib::kBlendNone, 0);
    stage = std::make_unique<Stage>();
  }

  // Clears the picture and draws the stage once.
  void drawFrame() {
    lib::clearScreen();
    stage->draw();
  }

  int loadSolid(const std::string& name, int width, int height, std::uint32_t colour) {
    play_fixture::writeSolidPng(name, width, height, colour);
    return lib::loadImage(name.c_str(), 0);
  }

  // Gives the player its 14 walk images, each one colour.
  void loadWalkImages() {
    for (int i = 0; i < kWalkImageCount; ++i) {
      stage->player.walkImages[i] = loadSolid("walk" + std::to_string(i) + ".png", 40, 80, walkColour(i));
    }
  }

  // The walk image shown at the player's place, or -1 when none is drawn.
  int shownWalkImage() {
    const std::uint32_t seen = rgb(stage->player.x + 20, stage->player.y + 40);
    for (int i = 0; i < kWalkImageCount; ++i) {
      if (seen == walkColour(i)) return i;
    }
    return -1;
  }

  play_fixture::ScratchDir scratch;
  std::unique_ptr<Stage> stage;
};

// The background moves 640 pixels over the 4000-pixel map, truncated toward
// zero: d = first cell's x - player's x.
TEST_F(StageDraw, BackgroundFollowsThePlayerAcrossTheMap) {
  // Column x of the background has red x % 256 and green x / 256.
  std::vector<std::uint32_t> columns(800 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 800; ++x) columns[y * 800 + x] = 0xff000080u | (x % 256) << 16 | (x / 256) << 8;
  }
  play_fixture::writePng("background.png", 800, 4, columns);
  stage->backgroundImage = lib::loadImage("background.png", 0);
  ASSERT_NE(stage->backgroundImage, -1);

  struct Case {
    int d;
    int backgroundX;
  };
  const Case cases[] = {{0, 0}, {-3000, -480}, {-7, -1}, {-6, 0}, {-4000, -640}, {7, 1}, {-3999, -639}};
  for (const Case& c : cases) {
    stage->player.x = 500;
    stage->grid[0].x = 500 + c.d;
    drawFrame();
    const int screenX = 5;
    const int column = screenX - c.backgroundX;
    EXPECT_EQ(rgb(screenX, 1), 0x000080u | (column % 256) << 16 | (column / 256) << 8) << "d = " << c.d;
  }
}

// On the ground with one direction held the walk images run 1, 2, ..., 13, 0,
// 1, ...; anything else shows image 0 and the next walk starts at 1.
TEST_F(StageDraw, WalkImagesStepWhileWalkingOnTheGround) {
  loadWalkImages();
  stage->player.x = 300;
  stage->player.y = 200;
  stage->player.facing = -1;
  struct Frame {
    int onGround, right, left;
    int image;
  };
  std::vector<Frame> frames;
  for (int i = 1; i <= 15; ++i) frames.push_back({1, 1, 0, i % 14});
  frames.push_back({1, 1, 1, 0});  // both held
  frames.push_back({1, 0, 1, 1});  // walking left
  frames.push_back({1, 0, 1, 2});
  frames.push_back({0, 0, 1, 0});  // in the air
  frames.push_back({1, 0, 0, 0});  // standing
  frames.push_back({1, 1, 0, 1});
  for (std::size_t i = 0; i < frames.size(); ++i) {
    stage->player.onGround = frames[i].onGround;
    stage->player.rightHeld = frames[i].right;
    stage->player.leftHeld = frames[i].left;
    drawFrame();
    EXPECT_EQ(shownWalkImage(), frames[i].image) << "frame " << i + 1;
  }
}

// Facing +1 draws the image mirrored; any other facing draws it as loaded.
TEST_F(StageDraw, PlayerIsMirroredWhenFacingRight) {
  std::vector<std::uint32_t> halves(40 * 80);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 40; ++x) halves[y * 40 + x] = x < 20 ? 0xffff0000u : 0xff0000ffu;
  }
  play_fixture::writePng("halves.png", 40, 80, halves);
  stage->player.walkImages[0] = lib::loadImage("halves.png", 0);
  stage->player.x = 100;
  stage->player.y = 100;
  struct Case {
    int facing;
    std::uint32_t left, right;
  };
  const Case cases[] = {{1, 0x0000ff, 0xff0000}, {-1, 0xff0000, 0x0000ff}, {0, 0xff0000, 0x0000ff}};
  for (const Case& c : cases) {
    stage->player.facing = c.facing;
    drawFrame();
    EXPECT_EQ(rgb(100, 140), c.left) << "facing " << c.facing;
    EXPECT_EQ(rgb(139, 140), c.right) << "facing " << c.facing;
  }
}

// A hurt player shows in one frame of six: hidden in hurt frames 1 to 5,
// drawn in 6; the cycle goes on where it stopped in the next hurt period.
TEST_F(StageDraw, HurtPlayerBlinksOnceInSixFrames) {
  loadWalkImages();
  stage->player.x = 300;
  stage->player.y = 200;
  struct Frame {
    int state;
    bool drawn;
  };
  const std::vector<Frame> frames = {
      {-1, false}, {-1, false}, {-1, false}, {-1, false}, {-1, false}, {-1, true},
      {-1, false}, {-1, false},                              // counter at 2
      {1, true},   {1, true},                                // not hurt: always drawn
      {-1, false}, {-1, false}, {-1, false}, {-1, true},     // 3, 4, 5, 0
      {-1, false},
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    stage->player.state = frames[i].state;
    drawFrame();
    EXPECT_EQ(shownWalkImage() == 0, frames[i].drawn) << "frame " << i + 1;
  }
}

// Tiles: blocks and doors at their cells; every other code draws nothing.
// Shots are white boxes of their own size; coins with value 0 are not drawn.
TEST_F(StageDraw, DrawsTilesShotsAndCoinsWhereTheyLie) {
  stage->blockImage = loadSolid("block.png", 40, 40, 0x804000);
  stage->doorImage = loadSolid("door.png", 40, 40, 0x00a0a0);
  const int coin = loadSolid("coin.png", 40, 40, 0xffd700);
  const int codes[] = {1, 5, 9, 2, 3, 4, 6, -1};
  for (int i = 0; i < 8; ++i) stage->grid[cellIndex(1, i)].code = codes[i];
  stage->player.x = 600;  // out of the way
  stage->player.y = 400;

  auto shot = std::make_unique<Shot>();
  shot->x = 50;
  shot->y = 200;
  stage->shots.append(std::move(shot));
  stage->items.append(std::make_unique<Item>(Item{100, 300, 40, 40, 5, coin}));
  stage->items.append(std::make_unique<Item>(Item{200, 300, 40, 40, 0, coin}));
  drawFrame();

  EXPECT_EQ(rgb(0, 40), 0x804000u);
  EXPECT_EQ(rgb(79, 79), 0x00a0a0u);
  for (int i = 2; i < 8; ++i) {
    for (int shift : {16, 8, 0}) {
      EXPECT_EQ(play_fixture::brightest(40 * i, 40, 40 * i + 40, 80, shift), 0) << "code " << codes[i];
    }
  }

  EXPECT_EQ(rgb(50, 200), 0xffffffu);
  EXPECT_EQ(rgb(54, 204), 0xffffffu);
  EXPECT_EQ(rgb(55, 204), 0u);
  EXPECT_EQ(rgb(54, 205), 0u);

  EXPECT_EQ(rgb(120, 320), 0xffd700u);
  EXPECT_FALSE(anyPixel(200, 300, 240, 340, 0xffd700));
}

// Nothing but the gauge is drawn for a stage without images and empty lists.
TEST_F(StageDraw, EmptyStageDrawsOnlyTheGauge) {
  drawFrame();
  const std::vector<std::uint32_t> pixels = lib::testing::readPixels();
  for (int y = 0; y < 430; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(pixels[y * 640 + x] & 0xffffffu, 0u) << x << ", " << y;
    }
  }
  EXPECT_EQ(rgb(600, 470), 0xff64ffu);
}

// Each part of the picture is drawn over the ones before it: background,
// tiles, shots, player, enemies, coins, and the gauge over everything in the
// bottom 50 rows. One pixel at (320, 415) lies under every part; each case
// adds the next part on top and sees it.
TEST_F(StageDraw, EachPartCoversThePartsDrawnBeforeIt) {
  for (int i = 0; i < 3; ++i) {
    play_fixture::writeSolidPng("set/stageData/1yen/" + std::to_string(i) + ".png", 40, 40, 0xc03030);
  }
  loadWalkImages();
  const int background = loadSolid("background.png", 640, 480, 0x204060);
  const int block = loadSolid("block.png", 40, 40, 0x804000);
  const int coin = loadSolid("coin.png", 40, 40, 0xffd700);
  stage->player.x = 300;
  stage->player.y = 400;  // its lower half lies under the gauge's band
  struct Case {
    const char* top;  // the part drawn last of those present
    std::uint32_t seen;
  };
  const Case cases[] = {{"background", 0x204060}, {"tile", 0x804000},        {"shot", 0xffffff},
                        {"player", walkColour(0)}, {"enemy", 0xc03030},       {"coin", 0xffd700}};
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    stage->backgroundImage = background;
    stage->blockImage = block;
    stage->grid[cellIndex(10, 8)].code = n >= 1 ? kTileBlock : kTileEmpty;  // the cell at (320, 400)
    stage->shots.clear();
    stage->enemies.clear();
    stage->items.clear();
    if (n >= 2) {
      auto shot = std::make_unique<Shot>();
      shot->x = 318;
      shot->y = 413;
      stage->shots.append(std::move(shot));
    }
    stage->player.state = n >= 3 ? 1 : -1;  // hurt: hidden in this frame
    if (n >= 4) stage->enemies.append(std::make_unique<Enemy>(300, 400));
    if (n >= 5) stage->items.append(std::make_unique<Item>(Item{300, 400, 40, 40, 5, coin}));
    resetRunState();  // the hurt blink starts from its first, hidden frame
    drawFrame();
    EXPECT_EQ(rgb(320, 415), cases[n].seen) << "the " << cases[n].top << " is drawn over the parts before it";
    EXPECT_EQ(rgb(320, 432), 0xff64ffu) << "the gauge is drawn over the " << cases[n].top;
  }
}

}  // namespace
