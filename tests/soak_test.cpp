// Long headless runs of the whole game with random input: what must not grow
// over a run (library handles, resident memory, the shots in flight) stays put.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "game/Game.h"
#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The sanitizer build runs several times slower; it gets a shorter soak.
constexpr int scaled(int frames) { return kSanitized ? frames / 5 : frames; }

long residentBytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return -1;
  long size = 0, resident = -1;
  if (std::fscanf(file, "%ld %ld", &size, &resident) != 2) resident = -1;
  std::fclose(file);
  return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

// A pad that holds each random choice for a random number of frames, as a
// player does; the fire button goes up between two presses.
class RandomPad {
 public:
  explicit RandomPad(unsigned seed) : rng_(seed) {}

  int next() {
    if (--hold_ <= 0) {
      hold_ = std::uniform_int_distribution<int>(1, 30)(rng_);
      mask_ = 0;
      const int direction = std::uniform_int_distribution<int>(0, 5)(rng_);
      if (direction == 1 || direction == 2) mask_ |= lib::kPadRight;
      if (direction == 3 || direction == 4) mask_ |= lib::kPadLeft;
      if (chance(0.15)) mask_ |= lib::kPadUp;
      if (chance(0.15)) mask_ |= lib::kPadDown;
      if (chance(0.4)) mask_ |= lib::kPadButton1;
      if (chance(0.3)) mask_ |= lib::kPadButton5;
      firing_ = chance(0.5);
    }
    fireUp_ = !fireUp_;
    return mask_ | (firing_ && !fireUp_ ? lib::kPadButton3 : 0);
  }

  bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
  int hold_ = 0;
  int mask_ = 0;
  bool firing_ = false;
  bool fireUp_ = false;
};

// The first door cell of the grid in reading order, or -1.
int firstDoor(const Stage& stage) {
  for (int i = 0; i < kGridCells; ++i)
    if (stage.grid[i].code == kTileDoor) return i;
  return -1;
}

struct Counts {
  int newGames = 0;
  int deaths = 0;
  int clears = 0;
  int doorsEntered = 0;
  int stageLoads = 0;
};

}  // namespace

// Many thousand frames of the whole game, title to play and back, with random
// input, door transitions, stage loads, deaths, clears and new games: the
// library's handle count and the process's resident memory stay flat after
// the first 1250 frames.
TEST(Soak, RandomPlayKeepsHandlesAndMemoryFlat) {
  lib::testing::useHeadless();
  lib::testing::setClock(0);  // the pacing sleeps advance the clock instead of waiting
  lib::testing::seedRandom(20261214);
  resetRunState();
  Game game;
  ASSERT_EQ(game.startUp(), 0);
  lib::setLogOutput(0);

  // Every stage once, so that everything the run will ever load is loaded.
  for (int number = 1; number <= 5; ++number) {
    game.stage->loadStage("stageData", std::to_string(number));
    game.stage->items.clear();
    game.stage->enemies.clear();
  }

  RandomPad pad(12345);
  Counts counts;
  const int frames = scaled(10000);
  const int warmUp = frames / 8;
  int handlesAfterWarmUp = -1, mostHandles = 0;
  long memoryAfterWarmUp = -1;
  int previousScreen = game.screen;
  int previousRunning = runState().playRunning;
  bool pressing = false;

  for (int frame = 0; frame < frames; ++frame) {
    Stage& stage = *game.stage;
    if (game.screen == kScreenPlay) {
      int mask = pad.next();
      if (runState().playRunning == 1 && stage.player.health > 0) {
        if (pad.chance(1.0 / 25)) {
          // What a stage change does, without its fade: a new stage's objects.
          stage.items.clear();
          stage.enemies.clear();
          stage.shots.clear();
          runState().stageNumber = 1 + pad.pick(5);
          stage.loadStage("stageData", std::to_string(runState().stageNumber));
          ++counts.stageLoads;
        } else if (pad.chance(1.0 / 700)) {
          stage.player.health = 0;  // dies in this frame's death test
        } else if (pad.chance(1.0 / 300)) {
          const int door = firstDoor(stage);
          if (door >= 0) {  // stand in the door and press up
            stage.player.x = stage.grid[door].x;
            stage.player.y = stage.grid[door].y;
            stage.player.vx = stage.player.vy = 0.0f;
            mask = lib::kPadUp;
          }
        }
      }
      lib::testing::scriptPad(mask);
    } else {
      // On the screens: the first button, pressed and released every few
      // frames; never up or down, so the title keeps "start".
      if (frame % 4 == 0) pressing = !pressing;
      lib::testing::scriptPad(pressing ? lib::kPadButton1 : 0);
    }

    ASSERT_TRUE(game.frame()) << "the loop ended in frame " << frame;

    if (previousScreen != kScreenPlay && game.screen == kScreenPlay) ++counts.newGames;
    if (previousScreen == kScreenPlay && game.screen == kScreenGameOver) ++counts.deaths;
    if (previousScreen == kScreenPlay && game.screen == kScreenClear) ++counts.clears;
    if (previousRunning == 1 && runState().playRunning == 0) ++counts.doorsEntered;
    previousScreen = game.screen;
    previousRunning = runState().playRunning;

    if (frame == warmUp) {
      handlesAfterWarmUp = lib::testing::handleCount();
      memoryAfterWarmUp = residentBytes();
    }
    if (frame >= warmUp) mostHandles = std::max(mostHandles, lib::testing::handleCount());
  }
  lib::testing::unscriptPad();

  std::printf("frames %d: %d new games, %d deaths, %d clears, %d doors entered, %d extra stage loads\n",
              frames, counts.newGames, counts.deaths, counts.clears, counts.doorsEntered,
              counts.stageLoads);
  std::printf("handles after warm-up %d, most %d, at the end %d; resident %ld KiB -> %ld KiB\n",
              handlesAfterWarmUp, mostHandles, lib::testing::handleCount(),
              memoryAfterWarmUp / 1024, residentBytes() / 1024);

  // The run really went through all of it.
  EXPECT_GE(counts.newGames, kSanitized ? 1 : 5);
  EXPECT_GE(counts.deaths, kSanitized ? 1 : 5);
  EXPECT_GE(counts.doorsEntered, kSanitized ? 1 : 5);
  EXPECT_GE(counts.stageLoads, kSanitized ? 40 : 200);

  // Loading again what is loaded gives the same handles back.
  EXPECT_LE(mostHandles, handlesAfterWarmUp);
  // The sanitizer's allocator keeps freed memory in quarantine, so memory is
  // checked in the normal build only.
  if (!kSanitized) {
    EXPECT_LT(residentBytes() - memoryAfterWarmUp, 8L << 20);
  }
}

// Firing all the time through a long stage: shots that leave the stage are
// gone, so the number of shots in flight, and with it the cost of a frame,
// stays bounded.
TEST(Soak, LongFiringKeepsShotsBounded) {
  lib::testing::useHeadless();
  lib::testing::setClock(0);
  lib::testing::seedRandom(7);
  resetRunState();
  ASSERT_EQ(lib::init(), 0);
  lib::setLogOutput(0);
  Stage stage;
  stage.loadStage("stageData", "1");

  // Segments of walking and aiming; the direction changes only while neither
  // up nor down is held, so the aim never comes to rest at (0, 0).
  const int segments[][2] = {{lib::kPadRight, 150},
                             {lib::kPadRight | lib::kPadDown, 60},
                             {lib::kPadLeft, 150},
                             {lib::kPadLeft | lib::kPadButton1, 80},
                             {0, 40},
                             {lib::kPadLeft | lib::kPadDown | lib::kPadButton5, 60},
                             {lib::kPadRight | lib::kPadButton5 | lib::kPadButton1, 120}};
  const int frames = scaled(10000);
  std::size_t mostShots = 0;
  int frame = 0, fired = 0;
  std::size_t shotsBefore = 0;
  while (frame < frames) {
    for (const auto& segment : segments) {
      for (int i = 0; i < segment[1] && frame < frames; ++i, ++frame) {
        const bool fireDown = frame % 2 == 0;
        lib::testing::scriptPad(segment[0] | (fireDown ? lib::kPadButton3 : 0));
        stage.player.health = 50;  // keeps the stage going
        lib::clearScreen();
        ASSERT_EQ(stage.playFrame(), 1) << "frame " << frame;
        if (stage.shots.size() > shotsBefore) fired += static_cast<int>(stage.shots.size() - shotsBefore);
        mostShots = std::max(mostShots, stage.shots.size());
        shotsBefore = stage.shots.size();
      }
    }
  }
  lib::testing::unscriptPad();
  std::printf("%d frames, at least %d shots fired, at most %zu in flight\n", frames, fired, mostShots);

  EXPECT_GT(fired, frames / 8);
  // One shot leaves every second frame at most. Held up or down turns the aim
  // while the horizontal part shrinks, so a shot is never slower than about 10
  // pixels a frame along one axis and reaches the closed border of the
  // 4000 x 1200 stage within 300 frames: 150 shots in flight at the very most.
  EXPECT_LE(mostShots, 150u);
}
