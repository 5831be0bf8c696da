#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/ClearScreen.h"
#include "game/GameOver.h"
#include "game/RunState.h"
#include "game/TitleMenu.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/play_fixture.h"

namespace {

using play_fixture::brightest;
using play_fixture::pulseLevel;

constexpr int U = lib::kPadUp;
constexpr int D = lib::kPadDown;

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    play_fixture::startLibrary();
    resetRunState();
    lib::setDefaultFontSize(18);  // as the game sets it
  }
  void TearDown() override { lib::testing::unscriptPad(); }
};

struct SelectionCase {
  const char* name;
  std::vector<int> pads;        // pad state of each title frame
  std::vector<int> selections;  // selection after each frame
};

// Up and down both flip the selection, once per press.
TEST_F(Screens, TitleSelectionMovesOncePerPress) {
  const std::vector<SelectionCase> cases = {
      {"held down moves once", {D, D, D, D}, {1, 1, 1, 1}},
      {"down then up", {D, 0, U, 0}, {1, 1, 0, 0}},
      {"up and down in one frame", {U | D, U | D, 0}, {1, 1, 1}},
      {"other direction while held", {D, D | U, U, 0, U}, {1, 1, 1, 1, 0}},
      {"nothing pressed", {0, 0}, {0, 0}},
      {"each press", {U, 0, U, 0, D}, {1, 1, 0, 0, 1}},
  };
  play_fixture::ScratchDir scratch;
  play_fixture::copyFixture("tone.ogg", "set/soundData/メニュー画面%e3%80%80選択３.ogg");
  for (const SelectionCase& c : cases) {
    TitleMenu title;
    ASSERT_TRUE(lib::testing::soundState(title.selectSound).valid);
    int previous = lib::testing::soundState(title.selectSound).nextBuffer;
    for (std::size_t i = 0; i < c.pads.size(); ++i) {
      lib::testing::scriptPad(c.pads[i]);
      title.update();
      EXPECT_EQ(title.selection, c.selections[i]) << c.name << ", frame " << i + 1;
      // The select sound plays exactly when the selection moves.
      const int next = lib::testing::soundState(title.selectSound).nextBuffer;
      EXPECT_EQ(next != previous, c.selections[i] != (i == 0 ? 0 : c.selections[i - 1]))
          << c.name << ", frame " << i + 1;
      previous = next;
    }
  }
}

// "BEXO" at (40, 40) in white; the selected entry blue, the other white.
TEST_F(Screens, TitleDrawsTheSelectedEntryInBlue) {
  TitleMenu title;
  struct Case {
    int pad;
    bool startBlue;
  };
  const Case cases[] = {{0, true}, {D, false}, {0, false}, {U, true}};
  for (const Case& c : cases) {
    lib::testing::scriptPad(c.pad);
    lib::clearScreen();
    title.update();
    EXPECT_EQ(brightest(40, 40, 100, 62, 16), 255);
    EXPECT_EQ(brightest(40, 40, 100, 62, 0), 255);
    EXPECT_EQ(brightest(0, 0, 40, 480, 0), 0);
    const int startRed = brightest(100, 100, 160, 122, 16);
    const int exitRed = brightest(100, 140, 160, 162, 16);
    EXPECT_EQ(brightest(100, 100, 160, 122, 0), 255);
    EXPECT_EQ(brightest(100, 140, 160, 162, 0), 255);
    EXPECT_EQ(startRed, c.startBlue ? 0 : 255);
    EXPECT_EQ(exitRed, c.startBlue ? 255 : 0);
  }
}

// Every text of the three screens at its exact place: what the screen draws
// is the same, pixel for pixel, as the library drawing that text at the place
// and in the colour the screen gives it.
TEST_F(Screens, TextsStandExactlyAtTheirPlaces) {
  const int white = lib::colour(255, 255, 255);
  const int blue = lib::colour(0, 0, 255);
  TitleMenu title;
  ClearScreen clear;
  struct Case {
    const char* name;
    std::function<void()> screen;
    std::function<void()> reference;
  };
  const Case cases[] = {
      {"title: BEXO at (40, 40), start at (100, 100) selected, exit at (100, 140)",
       [&] { title.draw(); },
       [&] {
         lib::drawFormattedText(40, 40, white, "%s", "BEXO");
         lib::drawText(100, 100, "start", blue, 0);
         lib::drawText(100, 140, "exit", white, 0);
       }},
      {"title with exit selected",
       [&] {
         title.selection = 1;
         title.draw();
       },
       [&] {
         lib::drawFormattedText(40, 40, white, "%s", "BEXO");
         lib::drawText(100, 100, "start", white, 0);
         lib::drawText(100, 140, "exit", blue, 0);
       }},
      // The 25th frame of each pulse shows its text at level 25.
      {"game over: Game Over at (270, 230), push A or Z at (340, 250)",
       [] {
         for (int n = 1; n <= 25; ++n) {
           lib::clearScreen();
           drawGameOver();
         }
       },
       [&] {
         lib::drawText(270, 230, "Game Over", white, 0);
         lib::drawText(340, 250, "push A or Z", lib::colour(250, 250, 250), 0);
       }},
      {"clear: push A or Z at (340, 340)",
       [&] {
         for (int n = 1; n <= 25; ++n) {
           lib::clearScreen();
           clear.draw();
         }
       },
       [&] {
         lib::setBlendMode(lib::kBlendAlpha, 250);
         lib::drawText(340, 340, "push A or Z", white, 0);
         lib::setBlendMode(lib::kBlendNone, 0);
       }},
  };
  for (const Case& c : cases) {
    lib::clearScreen();
    c.screen();
    EXPECT_EQ(play_fixture::differenceFrom({0, 0, 640, 480}, c.reference), "") << c.name;
  }
}

// "push A or Z" on the game-over screen in the greys 10, 20, ..., 250, 250,
// 240, ..., 0, 0, 10, ...; "Game Over" white above it.
TEST_F(Screens, GameOverTextPulsesInGrey) {
  for (int n = 1; n <= 60; ++n) {
    lib::clearScreen();
    drawGameOver();
    EXPECT_EQ(brightest(270, 230, 370, 250, 8), 255) << "frame " << n;
    EXPECT_EQ(brightest(340, 252, 480, 272, 8), 10 * pulseLevel(n)) << "frame " << n;
  }
}

// On the clear screen the image is opaque in every frame, the text's opacity
// pulses, and no blending is left in force afterwards.
TEST_F(Screens, ClearTextPulsesInOpacity) {
  play_fixture::ScratchDir scratch;
  play_fixture::writeSolidPng("clear.png", 64, 64, 0x306090);
  ClearScreen withImage;
  withImage.clearImage = lib::loadImage("clear.png", 0);
  ClearScreen withoutImage;
  for (int n = 1; n <= 60; ++n) {
    lib::clearScreen();
    withoutImage.draw();
    EXPECT_EQ(brightest(340, 340, 480, 362, 8), 10 * pulseLevel(2 * n - 1)) << "frame " << n;
    lib::drawBox(0, 0, 10, 10, lib::colour(200, 100, 50), 1);
    EXPECT_EQ(play_fixture::rgb(5, 5), 0xc86432u);

    lib::clearScreen();
    withImage.draw();
    EXPECT_EQ(play_fixture::rgb(30, 30), 0x306090u) << "frame " << n;
  }
}

// Game over and clear each keep a pulse of their own: frames of one screen
// never move the other's.
TEST_F(Screens, GameOverAndClearPulseEachOnTheirOwn) {
  ClearScreen clear;
  int gameOverFrames = 0, clearFrames = 0;
  for (char screen : std::string("GGGCCGCGGCCC")) {
    lib::clearScreen();
    if (screen == 'G') {
      drawGameOver();
      EXPECT_EQ(brightest(340, 252, 480, 272, 8), 10 * pulseLevel(++gameOverFrames))
          << "game-over frame " << gameOverFrames << ": its pulse is its own";
    } else {
      clear.draw();
      EXPECT_EQ(brightest(340, 340, 480, 362, 8), 10 * pulseLevel(++clearFrames))
          << "clear frame " << clearFrames << ": its pulse is its own";
    }
  }
}

}  // namespace
