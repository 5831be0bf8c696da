#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/play_fixture.h"

namespace {

using play_fixture::rgb;

// Stage 1: the player starts above a column of doors and falls into it; two
// coins and an enemy on a floor to the right.
const std::vector<std::string> kDoorStage = {
    "",
    "",
    "...P",
    "...D",
    "...D",
    "...D",
    "...D",
    "...D.........c.c..e",
    "...D################",
    "...D",
    "...D",
    "...#",
};
// The next stage: a start on a floor, one coin, no door.
const std::vector<std::string> kPlainStage = {
    "",
    "",
    "..P....c",
    "",
    "########",
};
// The next stage with doors around its start.
const std::vector<std::string> kDoorAtStartStage = {
    "",
    "",
    "..PD...c",
    "...D",
    "########",
};

// The transition's draw brightness in its frame t (1 to 255).
int transitionBrightness(int t) {
  if (t <= 127) return 257 - 2 * t;
  if (t == 128) return 0;
  return 2 * (t - 128);
}

class PlayFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    play_fixture::startLibrary();
    resetRunState();
    lib::testing::seedRandom(7);
    lib::setDrawBrightness(255, 255, 255);
    lib::setBlendMode(lib::kBlendNone, 0);
    play_fixture::copyFixture("tone.ogg", "set/soundData/草原bgm.ogg");
    play_fixture::copyFixture("tone2.ogg", "set/soundData/ラストステージbgm.ogg");
    for (int i = 2; i <= 5; ++i) writeStage(i, kPlainStage);
    writeStage(1, kDoorStage);
    lib::testing::mixFrames(0);  // the sounds move on only when a test mixes them
    makeStage();
    ASSERT_TRUE(lib::testing::soundState(stage->grasslandMusic).valid);
    ASSERT_TRUE(lib::testing::soundState(stage->lastStageMusic).valid);
  }
  void TearDown() override { lib::testing::unscriptPad(); }

  // A new Stage, with stage 1 loaded.
  void makeStage() {
    stage = std::make_unique<Stage>();
    stage->loadStage("stageData", "1");
  }

  static void writeStage(int number, const std::vector<std::string>& picture) {
    play_fixture::writeStage("set/stageData/stage" + std::to_string(number) + ".txt", picture);
  }

  // One play frame on a cleared picture; the brightness it drew with is read
  // from the gauge's band, whose red is full.
  int frame() {
    lib::clearScreen();
    return stage->playFrame();
  }
  int drawnBrightness() { return static_cast<int>(rgb(630, 435) >> 16); }

  // Position relative to the map's corner, which the camera does not change.
  int mapX(int x) { return x - stage->grid[0].x; }

  // Plays three normal frames, in which the stage's music starts, then holds
  // up until the player's door starts a transition; that frame is transition
  // frame 1.
  void enterDoor() {
    lib::testing::scriptPad(0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(frame(), 1);
    ASSERT_TRUE(musicPlaying(runState().stageNumber == 5 ? stage->lastStageMusic : stage->grasslandMusic));
    lib::testing::scriptPad(lib::kPadUp);
    for (int i = 0; i < 60; ++i) {
      ASSERT_EQ(frame(), 1);
      if (runState().playRunning == 0) return;
    }
    FAIL() << "the door was never entered";
  }

  static bool musicPlaying(int music) { return !play_fixture::playingVolumes(music).empty(); }
  bool eitherMusicPlaying() const {
    return musicPlaying(stage->grasslandMusic) || musicPlaying(stage->lastStageMusic);
  }

  play_fixture::ScratchDir scratch;
  std::unique_ptr<Stage> stage;
};

// A door fades out over 127 frames (255, 253, ..., 3), changes the stage in
// frame 128 and draws it at 0, fades in (2, ..., 254) and resumes play in frame
// 256 at 254. Only the player moves meanwhile; the music is stopped.
TEST_F(PlayFrame, DoorTransitionRunsItsTimeline) {
  ASSERT_EQ(stage->items.size(), 2u);
  ASSERT_EQ(stage->enemies.size(), 1u);
  enterDoor();
  EXPECT_EQ(drawnBrightness(), 255);
  EXPECT_FALSE(eitherMusicPlaying()) << "both stage musics stop in every transition frame";
  const int enemyX = mapX(stage->enemies[0].x);
  const int enemyY = stage->enemies[0].y - stage->grid[0].y;
  for (int t = 2; t <= 255; ++t) {
    ASSERT_EQ(frame(), 1) << "frame " << t;
    EXPECT_EQ(drawnBrightness(), transitionBrightness(t)) << "frame " << t;
    EXPECT_EQ(stage->player.x, 320);
    EXPECT_EQ(stage->player.y, 190);
    EXPECT_FALSE(eitherMusicPlaying()) << "frame " << t << ": both stage musics stop in every transition frame";
    if (t < 128) {
      EXPECT_EQ(runState().stageNumber, 1);
      ASSERT_EQ(stage->enemies.size(), 1u);
      EXPECT_EQ(mapX(stage->enemies[0].x), enemyX) << "frame " << t;
      EXPECT_EQ(stage->enemies[0].y - stage->grid[0].y, enemyY) << "frame " << t;
    } else {
      EXPECT_EQ(runState().stageNumber, 2);
      EXPECT_EQ(stage->items.size(), 1u);
      EXPECT_EQ(stage->enemies.size(), 0u);
    }
    EXPECT_EQ(runState().playRunning, t == 255 ? 1 : 0);
  }
  // Frame 256 is a normal frame: the music plays, the brightness stays 254.
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(drawnBrightness(), 254);
  EXPECT_TRUE(musicPlaying(stage->grasslandMusic));
  EXPECT_EQ(runState().playRunning, 1);
}

// Up held in a door throughout changes nothing while a transition runs; still
// standing in a door with up held after the fade-in starts the next one.
TEST_F(PlayFrame, DoorHeldAfterTheFadeInStartsTheNextTransition) {
  writeStage(2, kDoorAtStartStage);
  enterDoor();
  for (int t = 2; t <= 255; ++t) {
    ASSERT_EQ(frame(), 1);
    ASSERT_EQ(drawnBrightness(), transitionBrightness(t)) << "frame " << t;
  }
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(runState().playRunning, 0);
  EXPECT_EQ(drawnBrightness(), 255);
  EXPECT_EQ(runState().fadeOutLevel, 253);
}

// The fifth stage's door: 127 fade-out frames, then the clear in frame 128
// with the lists emptied and neither camera nor drawing; the fade-in is left
// for the next game, whose first 127 frames finish it.
TEST_F(PlayFrame, FifthDoorReportsTheClearAndLeavesTheFadeIn) {
  runState().stageNumber = 5;
  enterDoor();
  for (int t = 2; t <= 127; ++t) {
    ASSERT_EQ(frame(), 1) << "frame " << t;
    EXPECT_FALSE(eitherMusicPlaying()) << "frame " << t << ": both stage musics stop in every transition frame";
  }
  // Changes that a camera or a drawing would show.
  const float shownBefore = stage->gauge.shownHealth;
  stage->player.health = 37;
  stage->player.x = 400;
  lib::clearScreen();
  EXPECT_EQ(stage->playFrame(), 3);
  EXPECT_EQ(stage->gauge.shownHealth, shownBefore);
  EXPECT_EQ(stage->player.x, 400);
  EXPECT_EQ(stage->items.size(), 0u);
  EXPECT_EQ(stage->enemies.size(), 0u);
  EXPECT_EQ(stage->shots.size(), 0u);
  const RunState& run = runState();
  EXPECT_EQ(run.stageNumber, 1);
  EXPECT_EQ(run.playRunning, 0);
  EXPECT_EQ(run.fadingOut, 0);
  EXPECT_EQ(run.fadeOutLevel, 255);
  EXPECT_EQ(run.fadeInLevel, 2);
  EXPECT_EQ(run.stageChangePending, 0);

  // The next game: stage 1 again, opening with the rest of the fade-in.
  lib::testing::scriptPad(0);
  writeStage(1, kPlainStage);
  stage->loadStage("stageData", "1");
  auto shot = std::make_unique<Shot>();
  shot->x = stage->grid[cellIndex(1, 5)].x;
  shot->y = stage->grid[cellIndex(1, 5)].y;
  shot->vx = 1;
  stage->shots.append(std::move(shot));
  const int shotX = mapX(stage->shots[0].x);
  for (int j = 1; j <= 127; ++j) {
    ASSERT_EQ(frame(), 1);
    EXPECT_EQ(drawnBrightness(), 2 * j) << "frame " << j;
    EXPECT_EQ(mapX(stage->shots[0].x), shotX) << "frame " << j;
    EXPECT_FALSE(musicPlaying(stage->grasslandMusic));
  }
  EXPECT_EQ(runState().stageNumber, 1);
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(mapX(stage->shots[0].x), shotX + 1);
  EXPECT_TRUE(musicPlaying(stage->grasslandMusic));
}

// Health at 0 after a frame: the frame is drawn in full, then both musics
// stop, the lists are emptied and the stage number goes back to 1.
TEST_F(PlayFrame, DeathEmptiesTheListsAfterAFullFrame) {
  lib::testing::scriptPad(0);
  for (int number : {3, 5}) {
    stage->loadStage("stageData", "1");
    runState().stageNumber = number;
    ASSERT_EQ(frame(), 1);
    ASSERT_TRUE(eitherMusicPlaying());
    stage->shots.append(std::make_unique<Shot>());
    stage->player.health = 0;
    EXPECT_EQ(frame(), 2);
    EXPECT_EQ(drawnBrightness(), 255);
    EXPECT_EQ(stage->gauge.shownHealth, 0.0f);
    EXPECT_EQ(stage->items.size(), 0u);
    EXPECT_EQ(stage->enemies.size(), 0u);
    EXPECT_EQ(stage->shots.size(), 0u);
    EXPECT_EQ(runState().stageNumber, 1);
    EXPECT_FALSE(eitherMusicPlaying()) << "stage " << number << ": a death stops both musics";
  }
}

// Stages 1 to 4 start the grassland music, stage 5 the last-stage music:
// one looping buffer at 150 in the first normal frame. Each stage is played
// on a Stage of its own, so no buffer is left over from another stage.
TEST_F(PlayFrame, EachStageStartsItsOwnMusicAt150) {
  lib::testing::scriptPad(0);
  for (int number = 1; number <= 5; ++number) {
    makeStage();
    runState().stageNumber = number;
    ASSERT_EQ(frame(), 1);
    const int music = number == 5 ? stage->lastStageMusic : stage->grasslandMusic;
    const int silent = number == 5 ? stage->grasslandMusic : stage->lastStageMusic;
    EXPECT_EQ(play_fixture::playingVolumes(music), std::vector<int>{150}) << "stage " << number;
    EXPECT_TRUE(lib::testing::soundState(music).buffers[0].looping) << "stage " << number;
    EXPECT_FALSE(musicPlaying(silent)) << "stage " << number;
  }
}

// A playing music is left alone: the stage music starts one buffer in each
// of the first three normal frames, each where the one before has reached,
// and later frames start none again, so all three run on in step.
TEST_F(PlayFrame, APlayingStageMusicIsLeftAlone) {
  lib::testing::scriptPad(0);
  constexpr int kFrameSamples = 735;  // 1/60 s at 44100 Hz
  constexpr int kFrames = 10;
  for (int n = 1; n <= kFrames; ++n) {
    ASSERT_EQ(frame(), 1);
    lib::testing::mixFrames(kFrameSamples);
  }
  const lib::testing::SoundState music = lib::testing::soundState(stage->grasslandMusic);
  ASSERT_LT(kFrames * kFrameSamples, music.lengthFrames);
  for (std::size_t i = 0; i < music.buffers.size(); ++i) {
    EXPECT_TRUE(music.buffers[i].playing) << "buffer " << i;
    EXPECT_EQ(music.buffers[i].position, kFrames * kFrameSamples)
        << "buffer " << i << ": a playing music is left alone, not started again";
  }
}

// The camera moves everything by the same amount so that (x, y) lands on
// (320, 190).
TEST_F(PlayFrame, CameraPutsThePointAtTheAnchor) {
  stage->shots.append(std::make_unique<Shot>());
  struct Case {
    int x, y;
  };
  const Case cases[] = {{320, 190}, {0, 0}, {1000, -50}, {-77, 333}};
  for (const Case& c : cases) {
    stage->player.x = c.x;
    stage->player.y = c.y;
    const int cellX = stage->grid[2999].x, cellY = stage->grid[2999].y;
    const int itemX = stage->items[1].x, itemY = stage->items[1].y;
    const int enemyX = stage->enemies[0].x, enemyY = stage->enemies[0].y;
    const int shotX = stage->shots[0].x, shotY = stage->shots[0].y;
    stage->scroll(c.x, c.y);
    EXPECT_EQ(stage->player.x, 320);
    EXPECT_EQ(stage->player.y, 190);
    EXPECT_EQ(stage->grid[2999].x, cellX - c.x + 320);
    EXPECT_EQ(stage->grid[2999].y, cellY - c.y + 190);
    EXPECT_EQ(stage->items[1].x, itemX - c.x + 320);
    EXPECT_EQ(stage->items[1].y, itemY - c.y + 190);
    EXPECT_EQ(stage->enemies[0].x, enemyX - c.x + 320);
    EXPECT_EQ(stage->enemies[0].y, enemyY - c.y + 190);
    EXPECT_EQ(stage->shots[0].x, shotX - c.x + 320);
    EXPECT_EQ(stage->shots[0].y, shotY - c.y + 190);
  }
}

// The steps of a normal frame run in their order: move, music, fire, shot
// tests, shot movement, enemies, contact, coins, camera, drawing. Each test
// sets up what one pair of neighbouring steps would show if they swapped.
// A bare stage (empty grid, no assets) with the player in the air at the
// camera's anchor, where a frame without speed leaves it.
class NormalFrameOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    play_fixture::startLibrary();
    lib::setDefaultFontSize(18);  // as the game sets it
    lib::testing::seedRandom(3);
    stage = std::make_unique<Stage>();
    stage->player.x = 320;
    stage->player.y = 190;
    lib::testing::scriptPad(0);
  }
  void TearDown() override { lib::testing::unscriptPad(); }

  // One normal frame on a cleared picture.
  void frame() {
    lib::clearScreen();
    ASSERT_EQ(stage->playFrame(), 1);
  }
  void addEnemy(int x, int y, float vy) {
    stage->enemies.append(std::make_unique<Enemy>(x, y));
    stage->enemies[stage->enemies.size() - 1].vy = vy;
  }
  int loadSolid(const char* name, std::uint32_t colour, int width, int height) {
    play_fixture::writeSolidPng(name, width, height, colour);
    return lib::loadImage(name, 0);
  }

  play_fixture::ScratchDir scratch;
  std::unique_ptr<Stage> stage;
};

// Falling 5 pixels in the frame, the player fires: the shot starts at its
// centre after the move and moves by its speed (20, 0) in the same frame.
TEST_F(NormalFrameOrder, AShotStartsWhereThePlayerHasMoved) {
  stage->player.vy = 5.0f;
  lib::testing::scriptPad(lib::kPadButton3);
  frame();
  ASSERT_EQ(stage->shots.size(), 1u);
  EXPECT_EQ(stage->shots[0].x - stage->player.x, 20 + 20) << "fired from the player's centre, then moved";
  EXPECT_EQ(stage->shots[0].y - stage->player.y, 40) << "fired after the player's move";
}

// The new shot touches an enemy where it starts and not where its speed
// takes it: it is tested before it moves, in the frame it is fired.
TEST_F(NormalFrameOrder, AShotIsTestedWhereItStartsBeforeItMoves) {
  addEnemy(300, 225, 0.0f);  // its right edge on the shot's left edge at (340, 230)
  lib::testing::scriptPad(lib::kPadButton3);
  frame();
  EXPECT_TRUE(stage->enemies.empty()) << "fire, then the shot tests, then the shots move";
  EXPECT_TRUE(stage->shots.empty());
}

// An enemy falling 5 pixels away from a shot that touches it: the shot meets
// it where it stood before this frame's enemy movement.
TEST_F(NormalFrameOrder, ShotsMeetTheEnemiesBeforeTheyMove) {
  auto shot = std::make_unique<Shot>();
  shot->x = 100;
  shot->y = 100;
  stage->shots.append(std::move(shot));
  addEnemy(98, 105, 5.0f);  // its top on the shot's bottom edge
  frame();
  EXPECT_TRUE(stage->enemies.empty()) << "the shot tests come before the enemies move";
}

// An enemy falling onto the player reaches it only by this frame's move: the
// contact is tested where the enemies have moved to.
TEST_F(NormalFrameOrder, ContactIsTestedAfterTheEnemiesMove) {
  addEnemy(320, 147, 5.0f);  // 3 pixels above the player's head, 5 pixels of fall
  frame();
  EXPECT_EQ(stage->player.health, 40) << "the enemies move before the contact test";
}

// A coin taken in a frame is not drawn in it, and the yen counter drawn in
// that frame already holds it.
TEST_F(NormalFrameOrder, ACoinTakenIsNeitherDrawnNorLateOnTheCounter) {
  const int coin = loadSolid("coin.png", 0xffd700, 40, 40);
  stage->items.append(std::make_unique<Item>(Item{330, 200, 40, 40, 5, coin}));
  frame();
  ASSERT_EQ(stage->player.yen, 5);
  EXPECT_FALSE(play_fixture::anyPixel(0, 0, 640, 480, 0xffd700)) << "coins are collected before the drawing";
  EXPECT_EQ(play_fixture::differenceFrom({265, 430, 640, 480},
                                         [] {
                                           lib::drawBox(0, 430, 640, 480, lib::colour(255, 100, 255), 1);
                                           lib::drawFormattedText(320, 450, lib::colour(0, 0, 0), "%d 円", 5);
                                         }),
            "")
      << "the counter drawn in the frame of the pick-up shows it";
}

// The player away from the anchor: the frame shows it at (320, 190), where
// the camera has put it before the drawing.
TEST_F(NormalFrameOrder, TheCameraMovesEverythingBeforeTheDrawing) {
  stage->player.walkImages[0] = loadSolid("walk.png", 0x3080c0, 40, 80);
  stage->player.x = 500;
  stage->player.y = 300;
  frame();
  EXPECT_EQ(rgb(340, 230), 0x3080c0u) << "the camera comes before the drawing";
  EXPECT_FALSE(play_fixture::anyPixel(360, 270, 640, 430, 0x3080c0));
}

}  // namespace
