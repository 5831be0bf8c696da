// Whole runs of several games, headless through the frame loop with the
// scripted pad, as a player goes through them: title, play, game over, title,
// play, clear, title, and so on. Nothing is rebuilt between the games, so
// what one game or one visit of a screen leaves behind is what the next one
// starts from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/Game.h"
#include "game/RunState.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/play_fixture.h"

namespace {

using play_fixture::brightest;
using play_fixture::pulseLevel;

constexpr int B = lib::kPadButton1;  // jump; chooses on the screens
constexpr int C = lib::kPadButton3;  // fire
constexpr int U = lib::kPadUp;
constexpr int D = lib::kPadDown;
constexpr int L = lib::kPadLeft;
constexpr int R = lib::kPadRight;

// The start on a floor beside a column of doors, which up held leaves at
// once, and a wall to walk against.
const std::vector<std::string> kDoorStage = {
    "",
    "",
    "..PD..#",
    "...D..#",
    "########",
};

// The first stage of the longer run: the start one cell above the floor, a
// coin touching it, a column of doors beside it, and an enemy shut in a box
// of its own that never reaches the player.
const std::vector<std::string> kFirstStage = {
    "",
    ".cPD.......###",
    "...D.......#e#",
    "...D.......#.#",
    "##############",
};
constexpr int kFirstStartX = 80;  // the start cell: column 2, row 1
constexpr int kFirstStartY = 40;

// A deep shaft of doors with an enemy at its bottom: a player who does not
// hold up falls onto it.
std::vector<std::string> shaftStage() {
  std::vector<std::string> rows = {".#P#"};
  for (int row = 1; row < 28; ++row) rows.push_back(".#D#");
  rows.push_back(".#e#");
  rows.push_back(".###");
  return rows;
}

// (holdingDecision, holdCount) after this many enemy updates since program
// start, all enemies counted together: the first update decides, and so does
// every 31st after it.
std::pair<int, int> sharedDecisionAfter(long updates) {
  if (updates == 0) return {0, 0};
  const int sinceDecision = static_cast<int>((updates - 1) % 31);
  return sinceDecision == 30 ? std::pair<int, int>{0, 0} : std::pair<int, int>{1, sinceDecision};
}

// What the player keeps from one game to the next: all but its place and its
// health, which the new game's stage load sets.
std::vector<std::pair<std::string, float>> carriedOver(const Player& p) {
  return {{"vx", p.vx},
          {"vy", p.vy},
          {"topSpeed", p.topSpeed},
          {"facing", static_cast<float>(p.facing)},
          {"state", static_cast<float>(p.state)},
          {"invincibleTimer", static_cast<float>(p.invincibleTimer)},
          {"jumping", static_cast<float>(p.jumping)},
          {"jumpArmed", static_cast<float>(p.jumpArmed)},
          {"onGround", static_cast<float>(p.onGround)},
          {"fireHeld", static_cast<float>(p.fireHeld)},
          {"yen", static_cast<float>(p.yen)}};
}

class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunState();
    lib::testing::useHeadless();
    lib::testing::setClock(1000);
    lib::testing::seedRandom(3);
    lib::testing::scriptPad(0);
    for (int number = 1; number <= 5; ++number) writeStage(number, kDoorStage);
  }
  void TearDown() override {
    lib::testing::unscriptPad();
    lib::testing::useRealClock();
  }

  static void writeStage(int number, const std::vector<std::string>& picture) {
    play_fixture::writeStage("set/stageData/stage" + std::to_string(number) + ".txt", picture);
  }

  // Start-up on what set/ holds by now, in the draw state of a new process.
  void startGame() {
    ASSERT_EQ(game.startUp(), 0);
    ASSERT_FALSE(game.quitBeforeFirstFrame);
    lib::setDrawBrightness(255, 255, 255);
    lib::setBlendMode(lib::kBlendNone, 0);
  }

  // One whole frame with the pad held as given; the screen after it. A play
  // frame that runs normally from start to end updates every enemy once.
  int step(int pad) {
    const bool normal = game.screen == kScreenPlay && runState().playRunning == 1;
    const std::size_t enemies = game.stage->enemies.size();
    lib::testing::scriptPad(pad);
    EXPECT_TRUE(game.frame());
    if (normal && runState().playRunning == 1) enemyUpdates += static_cast<long>(enemies);
    return game.screen;
  }

  // The first button, held over from the frame that brought the screen `here`,
  // does nothing there however long it stays down; released for a frame and
  // pressed again, it acts, and the screen becomes `next`. `firstFrame` looks
  // at the picture of the visit's first frame.
  static constexpr int kVisitFrames = 22;  // held, released, pressed
  void leaveByAFreshPress(int here, int next, const std::function<void()>& firstFrame = {}) {
    for (int frame = 1; frame <= kVisitFrames - 2; ++frame) {
      ASSERT_EQ(step(B), here) << "button held over, frame " << frame;
      if (frame == 1 && firstFrame) firstFrame();
    }
    ASSERT_EQ(step(0), here) << "button released";
    ASSERT_EQ(step(B), next) << "button pressed again";
  }

  // Play with the first button held until health 0 ends the game. A game
  // that follows a clear first runs the rest of the fade-in that the clear left.
  void dieHoldingTheButton() {
    for (int frame = 1; frame <= 127 && runState().playRunning == 0; ++frame) ASSERT_EQ(step(B), kScreenPlay);
    ASSERT_EQ(runState().playRunning, 1);
    ASSERT_EQ(step(B), kScreenPlay);
    game.stage->player.health = 0;
    ASSERT_EQ(step(B), kScreenGameOver);
  }

  // Up and the first button held through the door of every stage, to the clear.
  void clearHoldingTheButton() {
    for (int frame = 1; frame <= 5 * 256 && game.screen == kScreenPlay; ++frame) step(B | U);
    ASSERT_EQ(game.screen, kScreenClear);
  }

  // "push A or Z" of the game-over screen in the grey of the pulse `level`,
  // and that of the clear screen in its opacity.
  static void expectGameOverPulse(int level) {
    EXPECT_EQ(play_fixture::differenceFrom({340, 252, 480, 272},
                                           [level] {
                                             const int grey = 10 * level;
                                             lib::drawText(340, 250, "push A or Z", lib::colour(grey, grey, grey), 0);
                                           }),
              "")
        << "game-over pulse at level " << level;
  }
  static void expectClearPulse(int level) {
    EXPECT_EQ(play_fixture::differenceFrom({340, 340, 480, 362},
                                           [level] {
                                             lib::setBlendMode(lib::kBlendAlpha, 10 * level);
                                             lib::drawText(340, 340, "push A or Z", lib::colour(255, 255, 255), 0);
                                             lib::setBlendMode(lib::kBlendNone, 0);
                                           }),
              "")
        << "clear pulse at level " << level;
  }

  // The player's place on the map, which the camera does not change.
  int mapX() const { return game.stage->player.x - game.stage->grid[0].x; }
  int mapY() const { return game.stage->player.y - game.stage->grid[0].y; }
  // Whether the player's walk image shows at the camera's anchor.
  // (Its upper half: a shot fired down starts at its centre.)
  static bool playerShown() { return brightest(330, 195, 350, 225, 8) > 100; }
  // The draw brightness of the last play frame, read from the gauge's band,
  // whose red is full.
  static int playBrightness() { return static_cast<int>(play_fixture::rgb(630, 435) >> 16); }
  // The red of the title's white caption or of the white "Game Over".
  static int captionRed() { return brightest(40, 40, 100, 62, 16); }
  static int gameOverRed() { return brightest(270, 230, 370, 250, 16); }

  play_fixture::ScratchDir scratch;
  Game game;
  long enemyUpdates = 0;
};

// Title, play, game over, title, play, clear, title, twice over, with the first
// button still held across every change of screen. Each screen's gate acts
// once and is closed again: the held button does nothing on the next screen,
// nor on the same screen's next visit, until it is released and pressed anew.
// The pulse of each screen's "push A or Z" goes on where its last visit left it.
TEST_F(WholeRun, AButtonHeldOverFromTheScreenBeforeWaitsForAFreshPress) {
  ASSERT_NO_FATAL_FAILURE(startGame());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The pulse's level in the first frame of this round's visit.
    const int level = pulseLevel((round - 1) * kVisitFrames + 1);
    // Held since start-up, or since the press that left the clear screen.
    ASSERT_NO_FATAL_FAILURE(leaveByAFreshPress(kScreenTitle, kScreenPlay));
    ASSERT_NO_FATAL_FAILURE(dieHoldingTheButton());
    ASSERT_NO_FATAL_FAILURE(leaveByAFreshPress(kScreenGameOver, kScreenTitle, [=] { expectGameOverPulse(level); }));
    ASSERT_NO_FATAL_FAILURE(leaveByAFreshPress(kScreenTitle, kScreenPlay));
    ASSERT_NO_FATAL_FAILURE(clearHoldingTheButton());
    ASSERT_NO_FATAL_FAILURE(leaveByAFreshPress(kScreenClear, kScreenTitle, [=] { expectClearPulse(level); }));
  }
  for (int frame = 1; frame <= 20; ++frame) ASSERT_EQ(step(B), kScreenTitle) << "held on the title, frame " << frame;
}

// Four games in a row. The first goes through a door and dies on the next
// stage, falling onto an enemy; the second starts from what the first left,
// and leaves through the five doors to the clear; the third opens with the
// fade-in that the clear left pending, and ends while the player walks; the
// fourth goes on with that walk.
TEST_F(WholeRun, EachGameStartsFromWhatTheGameBeforeLeft) {
  writeStage(1, kFirstStage);
  writeStage(2, shaftStage());
  for (int i = 1; i <= kWalkImageCount; ++i) {
    play_fixture::writeSolidPng("set/stageData/qupri_walk@14fps/qupri_walk_" + std::to_string(i) + ".png", 40, 80,
                                0x40a0e0);
  }
  play_fixture::writeSolidPng("set/stageData/ClearDisplayGraph.png", 64, 64, 0x5090d0);
  ASSERT_NO_FATAL_FAILURE(startGame());
  const Player& player = game.stage->player;
  const RunState& run = runState();
  auto sharedDecision = [&] { return std::make_pair(run.holdingDecision, run.holdCount); };

  // The title: up moves the selection to "exit", down back to "start", and
  // with down still held the first button starts the first game.
  ASSERT_EQ(step(U), kScreenTitle);
  ASSERT_EQ(step(0), kScreenTitle);
  ASSERT_EQ(step(D), kScreenTitle);
  ASSERT_EQ(game.title->selection, 0);
  ASSERT_EQ(step(D | B), kScreenPlay);

  // Game 1. The coin beside the start is taken in the first frame; twenty
  // frames of down turn the aim straight down, and fire shoots that way.
  ASSERT_EQ(step(D), kScreenPlay);
  EXPECT_EQ(player.yen, 5);
  for (int frame = 2; frame <= 20; ++frame) ASSERT_EQ(step(D), kScreenPlay);
  ASSERT_EQ(step(D | C), kScreenPlay);
  ASSERT_EQ(game.stage->shots.size(), 1u);
  EXPECT_EQ(game.stage->shots[0].vx, 0);
  EXPECT_EQ(game.stage->shots[0].vy, 20);
  // Fire stays held from here to the end of the game: through the door...
  ASSERT_EQ(step(U | C), kScreenPlay);
  ASSERT_EQ(run.playRunning, 0) << "the door was not entered";
  for (int frame = 2; frame <= 255; ++frame) ASSERT_EQ(step(D | C), kScreenPlay);
  ASSERT_EQ(run.playRunning, 1);
  ASSERT_EQ(run.stageNumber, 2);
  // ...and down the shaft of stage 2 onto its enemy: with 10 health left the
  // first touch ends the game, and leaves the player hurt.
  game.stage->player.health = 10;
  for (int frame = 1; frame <= 300 && game.screen == kScreenPlay; ++frame) step(D | C);
  ASSERT_EQ(game.screen, kScreenGameOver);
  EXPECT_EQ(player.state, -1);
  EXPECT_EQ(player.vy, 6.35f) << "the player died falling";
  EXPECT_EQ(sharedDecision(), sharedDecisionAfter(enemyUpdates));
  const auto leftByGame1 = carriedOver(player);

  // Game over, and the title after it, are drawn at the brightness that the
  // door's completed fade-in left: 254. On the title, down held again does not
  // move the selection: the title still counts the down with which the first
  // game was started as held.
  ASSERT_EQ(step(D | C), kScreenGameOver);
  EXPECT_EQ(gameOverRed(), 254);
  ASSERT_EQ(step(D | C | B), kScreenTitle);
  ASSERT_EQ(step(D | C), kScreenTitle);
  EXPECT_EQ(captionRed(), 254);
  EXPECT_EQ(game.title->selection, 0);
  ASSERT_EQ(step(C), kScreenTitle);
  ASSERT_EQ(step(C | B), kScreenPlay);
  // The new game placed the player at stage 1's start with full health and
  // changed nothing else of it.
  EXPECT_EQ(carriedOver(player), leftByGame1);
  EXPECT_EQ(player.health, 50);
  EXPECT_EQ(mapY(), kFirstStartY);

  // Game 2 runs normal frames at once. Hurt by the hit that ended game 1,
  // the player shows in one frame of six, the blink going on from the death
  // frame (the run's first hurt frame, hidden), until the hurt state ends in
  // the 120th play frame. Fire, held since game 1, shoots only when pressed
  // anew, straight down as aimed then.
  for (int frame = 1; frame <= 130; ++frame) {
    ASSERT_EQ(step(frame == 2 ? D : D | C), kScreenPlay);
    EXPECT_EQ(playerShown(), frame >= 120 || (frame + 1) % 6 == 0) << "game 2, frame " << frame;
    if (frame == 1) {
      EXPECT_EQ(run.playRunning, 1);
      EXPECT_TRUE(game.stage->shots.empty()) << "fire held since game 1";
      EXPECT_EQ(player.yen, 10) << "the coin taken again, onto game 1's total";
      // Falling on at the 6.35 pixels a frame it died with; from rest the
      // first frame would move it by a pixel at most.
      EXPECT_GE(mapY() - kFirstStartY, 6) << "falling on at the speed the player died with";
    }
    if (frame == 3) {
      ASSERT_EQ(game.stage->shots.size(), 1u);
      EXPECT_EQ(game.stage->shots[0].vx, 0);
      EXPECT_EQ(game.stage->shots[0].vy, 20);
    }
  }
  // One decision in every 31 enemy updates, counted over both games.
  EXPECT_EQ(sharedDecision(), sharedDecisionAfter(enemyUpdates));

  // Up held through the doors of stages 1 and 2, and of stage 3 at the end
  // of the fade-in that brings it.
  for (int frame = 1; frame <= 3 * 256 && run.stageNumber < 3; ++frame) step(U);
  for (int frame = 1; frame <= 128 && run.playRunning == 0; ++frame) step(U);
  ASSERT_EQ(run.stageNumber, 3);
  ASSERT_EQ(step(U), kScreenPlay);
  ASSERT_EQ(run.playRunning, 0) << "stage 3's door was not entered";
  // Walking right on the ground through the rest of that transition, against
  // stage 3's wall and then from stage 4's start: the walk images step on
  // through the stage change (in frame 128), one a frame. The walk begins in
  // frame 9, so that the change falls in the middle of the images' cycle.
  int walkFrame = run.walkFrame;
  for (int frame = 2; frame <= 255; ++frame) {
    ASSERT_EQ(step(frame >= 9 ? R : 0), kScreenPlay);
    if (frame == 127) {
      ASSERT_NE(run.walkFrame, 0) << "a walk begun anew at the change would not show";
    }
    if (frame >= 120 && frame <= 136) {
      walkFrame = (walkFrame + 1) % kWalkImageCount;
      EXPECT_EQ(run.walkFrame, walkFrame) << "transition frame " << frame;
    } else {
      walkFrame = run.walkFrame;
    }
  }
  ASSERT_EQ(run.stageNumber, 4);
  // Back left to the door, which turns the player to face left, then up
  // through the doors of stages 4 and 5 to the clear.
  for (int frame = 1; frame <= 120 && run.playRunning == 1; ++frame) step(U | L);
  ASSERT_EQ(run.playRunning, 0) << "stage 4's door was not entered";
  for (int frame = 1; frame <= 2 * 256 && game.screen == kScreenPlay; ++frame) step(U);
  ASSERT_EQ(game.screen, kScreenClear);
  EXPECT_EQ(player.facing, -1);

  // The clear draws at full brightness again, and so does the title after it.
  ASSERT_EQ(step(0), kScreenClear);
  EXPECT_EQ(play_fixture::rgb(30, 30), 0x5090d0u) << "the clear image at full brightness";
  ASSERT_EQ(step(B), kScreenTitle);
  ASSERT_EQ(step(0), kScreenTitle);
  EXPECT_EQ(captionRed(), 255);
  const auto leftByGame2 = carriedOver(player);
  ASSERT_EQ(step(B), kScreenPlay);
  EXPECT_EQ(carriedOver(player), leftByGame2);

  // Game 3 opens with the rest of the fade-in that the clear left: 2, 4, ...,
  // 254, in which the coin touching the start is not taken; then normal
  // play, still at 254.
  for (int frame = 1; frame <= 127; ++frame) {
    ASSERT_EQ(step(0), kScreenPlay);
    EXPECT_EQ(playBrightness(), 2 * frame) << "game 3, frame " << frame;
    EXPECT_EQ(player.yen, 10) << "game 3, frame " << frame;
  }
  EXPECT_EQ(run.playRunning, 1);
  ASSERT_EQ(step(0), kScreenPlay);
  EXPECT_EQ(playBrightness(), 254);
  EXPECT_EQ(player.yen, 15);

  // Game 3 ends while the player walks right on the floor. Game 4, on a
  // stage 1 whose start stands on the floor, goes on with that walk: at the
  // speed the player had, its walk images running on.
  for (int frame = 1; frame <= 15; ++frame) ASSERT_EQ(step(R), kScreenPlay);
  ASSERT_GT(player.vx, 2.0f);
  // The death frame and game 4's first are two more walking frames.
  const int walkFrameInGame4 = (run.walkFrame + 2) % kWalkImageCount;
  ASSERT_NE(walkFrameInGame4, 1) << "a walk begun anew would show the same image";
  game.stage->player.health = 0;
  ASSERT_EQ(step(R), kScreenGameOver);
  writeStage(1, kDoorStage);
  ASSERT_EQ(step(0), kScreenGameOver);
  ASSERT_EQ(step(B), kScreenTitle);
  ASSERT_EQ(step(0), kScreenTitle);
  const auto leftByGame3 = carriedOver(player);
  ASSERT_EQ(step(B), kScreenPlay);
  EXPECT_EQ(carriedOver(player), leftByGame3);
  ASSERT_EQ(step(R), kScreenPlay);
  EXPECT_GE(mapX() - kFirstStartX, 2) << "from rest the first frame would move the player by a pixel at most";
  EXPECT_EQ(run.walkFrame, walkFrameInGame4);
}

}  // namespace
