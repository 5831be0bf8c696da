#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/Game.h"
#include "game/RunState.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/play_fixture.h"

namespace {

using play_fixture::anyPixel;
using play_fixture::brightest;
using play_fixture::playingVolumes;

constexpr int B = lib::kPadButton1;
constexpr int kWindowBase = 5000;
// The title's sound files: "%e3%80%80" is part of the names on disk.
const char* const kSelectSound = "set/soundData/メニュー画面%e3%80%80選択３.ogg";
const char* const kDecideSound = "set/soundData/メニュー画面%e3%80%80決定.ogg";

// Compares the picture's bottom-right corner with the rate text `text` drawn
// at (590, 462) in (200, 0, 0); "" when they match.
std::string rateTextDifference(const char* text) {
  return play_fixture::differenceFrom({560, 450, 640, 480}, [text] {
    lib::drawFormattedText(590, 462, lib::colour(200, 0, 0), "%s", text);
  });
}

// A whole game started up headless in a scratch folder with an empty "set/",
// on the settable clock.
class FrameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunState();
    lib::testing::useHeadless();
    lib::testing::setClock(kWindowBase);
    lib::testing::scriptPad(0);
    play_fixture::copyFixture("tone.ogg", kSelectSound);
    play_fixture::copyFixture("tone.ogg", kDecideSound);
    play_fixture::copyFixture("tone2.ogg", "set/soundData/startBGM.ogg");
    ASSERT_EQ(game.startUp(), 0);
    ASSERT_FALSE(game.quitBeforeFirstFrame);
    lib::testing::takeSleeps();
  }
  void TearDown() override {
    lib::testing::unscriptPad();
    lib::testing::scriptKey(lib::kKeyEscape, false);
    lib::testing::useRealClock();
  }

  // Runs frames with the pad held as given; the screen after each.
  std::vector<int> screensFor(const std::vector<int>& pads) {
    std::vector<int> screens;
    for (int pad : pads) {
      lib::testing::scriptPad(pad);
      EXPECT_TRUE(game.frame());
      screens.push_back(game.screen);
    }
    return screens;
  }

  play_fixture::ScratchDir scratch;
  Game game;
};

// The rate reads 0.0 until the first window of 60 frames is measured at the
// top of frame 61; then 1000 / (window / 60), each division in single
// precision: windows of 128 and 16,000 ms read otherwise in double.
TEST_F(FrameLoop, MeasuresTheRateOverSixtyFramesInSinglePrecision) {
  struct Case {
    int windowMs;
    const char* text;
  };
  const Case cases[] = {{1000, "60.0"}, {1001, "59.9"}, {999, "60.1"},
                        {2000, "30.0"}, {128, "468.7"}, {16000, "3.8"}};
  int base = kWindowBase;
  for (const Case& c : cases) {
    // The rest of the window: frames up to 60 (frame 1 of a later window has
    // been run by the measurement before).
    while (game.frameCounter < 60) {
      ASSERT_TRUE(game.frame());
      if (&c == &cases[0]) {
        EXPECT_EQ(rateTextDifference("0.0"), "") << "frame " << game.frameCounter;
      }
    }
    // The next window begins where this one is measured.
    base += c.windowMs;
    lib::testing::setClock(base);
    ASSERT_TRUE(game.frame());
    EXPECT_EQ(rateTextDifference(c.text), "") << c.windowMs << " ms reads " << c.text;
    EXPECT_EQ(game.windowStart, base);
    EXPECT_EQ(game.frameCounter, 1);
  }
}

// Every frame is aimed at window start + k * 1000 / 60, so on-time frames end
// at 16, 33, 50, 66, ... 1000 ms without drift.
TEST_F(FrameLoop, PacesEachFrameFromTheWindowStart) {
  for (int k = 1; k <= 120; ++k) {
    ASSERT_TRUE(game.frame());
    const int inWindow = (k - 1) % 60 + 1;
    const int windowBase = kWindowBase + (k - 1) / 60 * 1000;
    EXPECT_EQ(lib::clockMs(), windowBase + inWindow * 1000 / 60) << "frame " << k;
  }
  const std::vector<int> sleeps = lib::testing::takeSleeps();
  ASSERT_EQ(sleeps.size(), 120u);
  EXPECT_EQ(sleeps[0], 16);
  EXPECT_EQ(sleeps[1], 17);
  EXPECT_EQ(sleeps[2], 17);
  EXPECT_EQ(sleeps[3], 16);
}

// A late frame sleeps not at all; the next frames sleep less until the
// schedule is met again.
TEST_F(FrameLoop, LateFramesAreCaughtUpWithoutSleeping) {
  struct Step {
    int clockBefore;  // clock set before the frame's work (-1: as it stands)
    int expectedSleep;
  };
  const Step steps[] = {
      {-1, 16},          // frame 1 due at 16
      {-1, 17},          // frame 2 due at 33
      {kWindowBase + 73, 0},  // frame 3 due at 50 but already late
      {-1, 0},           // frame 4 due at 66, still late
      {-1, 10},          // frame 5 due at 83
      {kWindowBase + 100, 0},  // frame 6 due exactly now
      {-1, 16},          // frame 7 due at 116
  };
  int frame = 1;
  for (const Step& step : steps) {
    if (step.clockBefore >= 0) lib::testing::setClock(step.clockBefore);
    ASSERT_TRUE(game.frame());
    const std::vector<int> sleeps = lib::testing::takeSleeps();
    if (step.expectedSleep == 0) {
      EXPECT_TRUE(sleeps.empty()) << "frame " << frame;
    } else {
      EXPECT_EQ(sleeps, std::vector<int>{step.expectedSleep}) << "frame " << frame;
    }
    ++frame;
  }
}

// The millisecond clock wraps to 0 after 2^31 - 1: the loop opens a new
// window, never sleeps long and never stalls.
TEST_F(FrameLoop, SurvivesTheClockWrap) {
  // Frames run in the old window before the clock wraps.
  for (int before : {1, 30, 59, 60}) {
    Game fresh;
    lib::testing::setClock(0x7fffffff - 500);
    ASSERT_EQ(fresh.startUp(), 0);
    for (int i = 0; i < before; ++i) ASSERT_TRUE(fresh.frame());
    lib::testing::takeSleeps();
    lib::testing::setClock(3);  // the clock has wrapped
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(fresh.frame()) << before << ", frame " << i;
      for (int ms : lib::testing::takeSleeps()) {
        EXPECT_LE(ms, 17) << before << ", frame " << i;
      }
    }
    // Paced again: 200 frames after the wrap take about 200 x 16.7 ms.
    EXPECT_GE(lib::clockMs(), 3 + 3300);
    EXPECT_LE(lib::clockMs(), 3 + 3400);
    EXPECT_EQ(rateTextDifference("60.0"), "") << before;
  }
}

// Every change of screen by the first button needs a frame of that screen in
// which the button was up: a press held over from before does nothing.
TEST_F(FrameLoop, FirstButtonNeedsAReleaseOnEachScreen) {
  struct Case {
    const char* name;
    int startScreen;
    std::vector<int> pads;
    std::vector<int> screens;
  };
  const std::vector<Case> cases = {
      {"title, held from start-up", kScreenTitle, {B, B, 0, B}, {0, 0, 0, 1}},
      {"game over, held from play", kScreenGameOver, {B, B, 0, B, B, 0, B}, {2, 2, 2, 0, 0, 0, 1}},
      {"clear, held from play", kScreenClear, {B, 0, B, B, 0, 0, B}, {3, 3, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Game fresh;
    ASSERT_EQ(fresh.startUp(), 0);
    fresh.screen = c.startScreen;
    std::vector<int> screens;
    for (int pad : c.pads) {
      lib::testing::scriptPad(pad);
      ASSERT_TRUE(fresh.frame()) << c.name;
      screens.push_back(fresh.screen);
    }
    EXPECT_EQ(screens, c.screens) << c.name;
  }
}

// "start" starts a game: stage 1 loaded (health 50), title music stopped and
// its volume set back to 1; the yen total of an earlier game carries over.
TEST_F(FrameLoop, StartBeginsAGameKeepingTheYen) {
  game.stage->player.yen = 35;
  game.stage->player.health = 0;
  EXPECT_EQ(screensFor({0, B}), (std::vector<int>{0, 1}));
  EXPECT_EQ(game.title->musicVolume, 1);
  EXPECT_EQ(game.stage->player.health, 50);
  EXPECT_EQ(game.stage->player.yen, 35);
}

// The title music starts at 170 in its three buffers. A game stops it and
// sets its volume back to 1, so back on the title it starts at 2, 3 and 4,
// and those buffers keep their volumes while the counter climbs to 170.
TEST_F(FrameLoop, TitleMusicComesBackQuietAfterAGame) {
  ASSERT_TRUE(lib::testing::soundState(game.title->selectSound).valid);
  ASSERT_TRUE(lib::testing::soundState(game.title->decideSound).valid);
  const int music = game.title->music;
  ASSERT_TRUE(lib::testing::soundState(music).valid);
  screensFor({0, 0, 0});
  EXPECT_EQ(playingVolumes(music), (std::vector<int>{170, 170, 170}));

  screensFor({B});
  EXPECT_TRUE(playingVolumes(music).empty());
  EXPECT_EQ(lib::testing::soundState(game.title->decideSound).nextBuffer, 1);

  // Death, then the game-over screen back to the title.
  game.stage->player.health = 0;
  EXPECT_EQ(screensFor({0, 0, B}), (std::vector<int>{2, 2, 0}));
  EXPECT_TRUE(playingVolumes(music).empty());
  screensFor({0});
  EXPECT_EQ(playingVolumes(music), (std::vector<int>{2}));
  screensFor({0, 0});
  std::vector<int> volumes = playingVolumes(music);
  std::sort(volumes.begin(), volumes.end());
  EXPECT_EQ(volumes, (std::vector<int>{2, 3, 4}));
  for (int i = 0; i < 200; ++i) screensFor({0});
  EXPECT_EQ(game.title->musicVolume, 170);
  volumes = playingVolumes(music);
  std::sort(volumes.begin(), volumes.end());
  EXPECT_EQ(volumes, (std::vector<int>{2, 3, 4}));
}

// Choosing "exit" ends the loop in that frame: no pause, no rate text, no
// flip. Down and the button in one frame: the selection moves first, so the
// press acts on "exit".
TEST_F(FrameLoop, ExitEndsTheLoopWithoutFinishingTheFrame) {
  EXPECT_EQ(screensFor({0, 0}), (std::vector<int>{0, 0}));
  lib::testing::takeSleeps();
  lib::testing::scriptPad(lib::kPadDown | B);
  EXPECT_FALSE(game.frame());
  EXPECT_EQ(game.screen, kScreenEnd);
  EXPECT_EQ(game.title->selection, 1);
  EXPECT_TRUE(lib::testing::takeSleeps().empty());
  // The title was drawn ("start" in white), the rate text was not.
  EXPECT_GT(brightest(100, 100, 160, 120, 16), 200);
  EXPECT_EQ(brightest(590, 462, 640, 480, 16), 0);
}

// Escape held at the top of a frame ends the loop before anything is drawn.
TEST_F(FrameLoop, EscapeEndsTheLoopBeforeTheFrame) {
  ASSERT_TRUE(game.frame());
  const std::vector<std::uint32_t> before = lib::testing::readPixels();
  lib::testing::takeSleeps();
  lib::testing::scriptKey(lib::kKeyEscape, true);
  EXPECT_FALSE(game.frame());
  EXPECT_TRUE(lib::testing::takeSleeps().empty());
  EXPECT_EQ(game.frameCounter, 1);
  EXPECT_TRUE(lib::testing::readPixels() == before);
}

// The rate text: "%.1f" at (590, 462) in (200, 0, 0).
TEST_F(FrameLoop, DrawsTheRateInTheCorner) {
  ASSERT_TRUE(game.frame());
  EXPECT_TRUE(anyPixel(590, 462, 640, 480, 0xc80000));
  EXPECT_FALSE(anyPixel(0, 0, 590, 462, 0xc80000));
}

// A closed window ends the loop after the frame's flip; run() returns 0.
TEST_F(FrameLoop, WindowCloseEndsTheLoop) {
  ASSERT_TRUE(game.frame());
  lib::testing::requestQuit();
  EXPECT_FALSE(game.frame());
  EXPECT_EQ(game.screen, kScreenTitle);
}

TEST(FrameLoopRun, QuitBeforeTheFirstFrameReturnsZero) {
  play_fixture::ScratchDir scratch;
  lib::testing::useHeadless();
  lib::testing::setClock(100);
  lib::testing::requestQuit();
  Game game;
  EXPECT_EQ(game.run(), 0);
  EXPECT_TRUE(game.quitBeforeFirstFrame);
  EXPECT_EQ(game.stage, nullptr);
  EXPECT_TRUE(lib::testing::takeSleeps().empty());
  lib::testing::useRealClock();
}

// A library that cannot start makes the program return -1 at once, with
// nothing built.
TEST(FrameLoopDeathTest, StartUpFailureReturnsMinusOne) {
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        Game game;
        const int result = game.run();
        _exit(result == -1 && game.stage == nullptr && game.title == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
