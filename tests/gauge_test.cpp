#include <gtest/gtest.h>

#include <memory>

#include "game/HealthGauge.h"
#include "game/Player.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/play_fixture.h"

namespace {

using play_fixture::anyPixel;
using play_fixture::rgb;

constexpr std::uint32_t kGreen = 0x64ff64, kRed = 0xff0000, kWhite = 0xffffff, kBand = 0xff64ff;

class Gauge : public ::testing::Test {
 protected:
  void SetUp() override {
    play_fixture::startLibrary();
    lib::setDefaultFontSize(18);  // as the game sets it
    lib::setDrawBrightness(255, 255, 255);
    lib::setBlendMode(lib::kBlendNone, 0);
    gauge.player = &player;
  }
  void drawAt(int health) {
    player.health = health;
    lib::clearScreen();
    gauge.draw();
  }
  // The colours of the bar's row at x.
  std::uint32_t bar(int x) { return rgb(x, 450); }

  Player player;
  HealthGauge gauge;
};

// Five pixels a point from x 10: green for the health, red between the health
// and the lagging value, white for the rest of the 250-pixel bar.
TEST_F(Gauge, BarShowsHealthAndTheLaggingLoss) {
  drawAt(50);
  EXPECT_EQ(gauge.laggingHealth, 50.0f);
  EXPECT_EQ(bar(10), kGreen);
  EXPECT_EQ(bar(259), kGreen);
  EXPECT_EQ(bar(260), 0u);  // the dark frame
  EXPECT_EQ(rgb(4, 450), kBand);
  EXPECT_EQ(rgb(5, 435), 0u);
  EXPECT_EQ(rgb(639, 479), kBand);
  EXPECT_EQ(rgb(0, 430), kBand);
  EXPECT_EQ(rgb(0, 429), 0u);

  // First frame after a drop to 40: lagging 49.9 -> R = 259.
  drawAt(40);
  EXPECT_EQ(gauge.laggingHealth, static_cast<float>(static_cast<double>(50.0f) - 0.1));
  EXPECT_EQ(bar(209), kGreen);
  EXPECT_EQ(bar(210), kRed);
  EXPECT_EQ(bar(258), kRed);
  EXPECT_EQ(bar(259), kWhite);

  // Death: no green at all, the red part still shows the lagging value.
  drawAt(0);
  EXPECT_EQ(bar(10), kRed);
  EXPECT_FALSE(anyPixel(0, 440, 640, 460, kGreen));

  // A gain shows at once, with no red.
  drawAt(50);
  EXPECT_EQ(gauge.laggingHealth, 50.0f);
  EXPECT_EQ(bar(259), kGreen);
  EXPECT_FALSE(anyPixel(0, 440, 640, 460, kRed));
}

// The red part falls 0.1 a frame (in double, stored as float) and is gone
// about 100 frames after a loss of 10.
TEST_F(Gauge, LaggingPartShrinksHalfAPixelAFrame) {
  drawAt(50);
  int frames = 0;
  float expected = 50.0f;
  while (gauge.laggingHealth > 40.0f && frames < 200) {
    drawAt(40);
    ++frames;
    expected = static_cast<float>(static_cast<double>(expected) - 0.1);
    if (expected < 40.0f) expected = 40.0f;
    ASSERT_EQ(gauge.laggingHealth, expected) << "frame " << frames;
  }
  EXPECT_GE(frames, 99);
  EXPECT_LE(frames, 101);
  EXPECT_FALSE(anyPixel(0, 440, 640, 460, kRed));
}

// The yen counter in black at (320, 450): the number, a space and the kanji,
// exactly where the library draws that text.
TEST_F(Gauge, DrawsTheYenCounterAtItsPlace) {
  for (int yen : {0, 35, 123450}) {
    player.yen = yen;
    drawAt(50);
    EXPECT_EQ(play_fixture::differenceFrom({265, 430, 640, 480},
                                           [&] {
                                             lib::drawBox(0, 430, 640, 480, lib::colour(255, 100, 255), 1);
                                             lib::drawFormattedText(320, 450, lib::colour(0, 0, 0), "%d 円", yen);
                                           }),
              "")
        << yen << " yen";
  }
}

}  // namespace
