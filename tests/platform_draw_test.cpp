// What the library draws, read back from the back buffer and the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/testing.h"
#include "support/headless.h"

namespace {

using headless::blue;
using headless::green;
using headless::red;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kBlack = 0xff000000u;

class Draw : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(headless::start(), 0); }
  void TearDown() override { headless::start(); }

  // Loads a PNG made from 0xAARRGGBB pixels; with `withAlpha` false the
  // alpha bytes are dropped.
  int image(const std::string& name, int w, int h, const std::vector<std::uint32_t>& px, bool withAlpha) {
    std::string path = dir.write(name, headless::encodeArgb(w, h, px, withAlpha));
    return lib::loadImage(path.c_str(), 0);
  }

  headless::ScratchDir dir;
};

void expectNear(std::uint32_t got, int r, int g, int b, int tolerance, const std::string& what) {
  EXPECT_NEAR(red(got), r, tolerance) << what;
  EXPECT_NEAR(green(got), g, tolerance) << what;
  EXPECT_NEAR(blue(got), b, tolerance) << what;
}

TEST_F(Draw, BoxCoversFromFirstCornerUpToButExcludingSecond) {
  struct Case {
    int x1, y1, x2, y2, filled;
  };
  const Case cases[] = {
      {10, 20, 15, 23, 1},        // plain
      {0, 0, 1, 1, 1},            // one pixel
      {-5, -7, 3, 2, 1},          // partly above and left of the picture
      {630, 470, 700, 9000, 1},   // past the right and bottom edges
      {-2147483647 - 1, 5, 2147483647, 6, 1},  // a whole row, extreme coordinates
      {10, 10, 10, 20, 1},        // x2 == x1: nothing
      {10, 10, 20, 10, 1},        // y2 == y1: nothing
      {20, 10, 10, 20, 1},        // reversed: nothing
      {10, 20, 16, 24, 0},        // outline
      {-1, -1, 641, 481, 0},      // outline just outside every edge: nothing visible
  };
  const int white = lib::colour(255, 255, 255);
  for (const Case& c : cases) {
    lib::clearScreen();
    lib::drawBox(c.x1, c.y1, c.x2, c.y2, white, c.filled);
    std::vector<std::uint32_t> px = lib::testing::readPixels();
    ASSERT_EQ(px.size(), std::size_t(kWidth * kHeight));
    int wrong = 0, firstWrongX = -1, firstWrongY = -1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        bool inside = x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2;
        if (!c.filled)
          inside = inside && (x == c.x1 || x == c.x2 - 1 || y == c.y1 || y == c.y2 - 1);
        if (px[y * kWidth + x] != (inside ? 0xffffffffu : kBlack) && wrong++ == 0)
          firstWrongX = x, firstWrongY = y;
      }
    }
    EXPECT_EQ(wrong, 0) << "box " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " filled " << c.filled
                        << ": first wrong pixel at " << firstWrongX << "," << firstWrongY;
  }
}

TEST_F(Draw, BrightnessMultipliesImagesBoxesAndText) {
  const int img = image("plain.png", 4, 4, std::vector<std::uint32_t>(16, 0xffc86432u), false);  // (200,100,50)
  ASSERT_GE(img, 0);
  // The text: a fully covered pixel of a solid glyph drawn in white.
  lib::drawText(300, 300, "\xe2\x96\xa0", lib::colour(255, 255, 255), 0);  // ■
  std::vector<std::uint32_t> full = lib::testing::readPixels();
  auto brightest = std::max_element(full.begin(), full.end(), [](std::uint32_t a, std::uint32_t b) {
    return (a & 0xffffff) < (b & 0xffffff);
  });
  ASSERT_EQ(*brightest, 0xffffffffu) << "the glyph has no fully covered pixel";
  const int textX = int(brightest - full.begin()) % kWidth, textY = int(brightest - full.begin()) / kWidth;

  struct Case {
    int r, g, b;
  };
  for (const Case& k : {Case{128, 255, 64}, Case{0, 0, 0}, Case{255, 255, 255}, Case{51, 102, 204}}) {
    lib::clearScreen();
    lib::setDrawBrightness(k.r, k.g, k.b);
    lib::drawImage(10, 10, img, 1);
    lib::drawBox(100, 10, 104, 14, lib::colour(200, 100, 50), 1);
    lib::drawText(300, 300, "\xe2\x96\xa0", lib::colour(255, 255, 255), 0);
    const std::string what = "brightness " + std::to_string(k.r) + "," + std::to_string(k.g) + "," + std::to_string(k.b);
    expectNear(lib::testing::pixel(11, 11), 200 * k.r / 255, 100 * k.g / 255, 50 * k.b / 255, 1, what + " image");
    expectNear(lib::testing::pixel(101, 11), 200 * k.r / 255, 100 * k.g / 255, 50 * k.b / 255, 1, what + " box");
    expectNear(lib::testing::pixel(textX, textY), k.r, k.g, k.b, 1, what + " text");
  }
}

TEST_F(Draw, ClearIsBlackWhateverTheBrightnessAndBlend) {
  lib::drawBox(0, 0, kWidth, kHeight, lib::colour(90, 90, 90), 1);
  lib::setDrawBrightness(10, 200, 30);
  lib::setBlendMode(lib::kBlendAlpha, 40);
  lib::clearScreen();
  std::vector<std::uint32_t> px = lib::testing::readPixels();
  EXPECT_EQ(std::count(px.begin(), px.end(), kBlack), kWidth * kHeight);
}

TEST_F(Draw, PureBlackIsLeftOutOnlyInImagesWithoutAlpha) {
  // Black, nearly black, and black written with a full alpha.
  const std::vector<std::uint32_t> px = {0xff000000u, 0xff010000u, 0xff000001u, 0xff808080u};
  const int noAlpha = image("rgb.png", 4, 1, px, false);
  const int withAlpha = image("rgba.png", 4, 1, px, true);
  ASSERT_GE(noAlpha, 0);
  ASSERT_GE(withAlpha, 0);
  lib::drawBox(0, 0, 50, 50, lib::colour(0, 0, 255), 1);
  lib::drawImage(10, 10, noAlpha, 1);
  lib::drawImage(10, 20, withAlpha, 1);
  EXPECT_EQ(lib::testing::pixel(10, 10), 0xff0000ffu) << "black left out: the blue box shows";
  EXPECT_EQ(lib::testing::pixel(11, 10), 0xff010000u);
  EXPECT_EQ(lib::testing::pixel(12, 10), 0xff000001u);
  EXPECT_EQ(lib::testing::pixel(13, 10), 0xff808080u);
  EXPECT_EQ(lib::testing::pixel(10, 20), 0xff000000u) << "an image with alpha keeps its black";
}

TEST_F(Draw, MirroredDrawReversesEachRowInTheSamePlace) {
  const std::vector<std::uint32_t> px = {0xffff0000u, 0xff00ff00u, 0xff0000ffu,   //
                                         0xff111111u, 0xff222222u, 0xff333333u};
  const int img = image("row.png", 3, 2, px, false);
  ASSERT_GE(img, 0);
  int w = 0, h = 0;
  ASSERT_EQ(lib::imageSize(img, &w, &h), 0);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // Whole, and cut by each edge of the picture; far off it nothing at all.
  struct Place {
    int x, y;
  };
  for (Place at : {Place{20, 30}, Place{-1, 0}, Place{-2, -1}, Place{638, 479}, Place{2147483647, 0},
                   Place{-2147483647 - 1, -2147483647 - 1}, Place{0, 2147483647}}) {
    lib::clearScreen();
    lib::drawImage(at.x, at.y, img, 1);
    const std::vector<std::uint32_t> plain = lib::testing::readPixels();
    lib::clearScreen();
    lib::drawImageMirrored(at.x, at.y, img, 1);
    const std::vector<std::uint32_t> mirrored = lib::testing::readPixels();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const long long ix = static_cast<long long>(x) - at.x, iy = static_cast<long long>(y) - at.y;
        const bool inside = ix >= 0 && ix < 3 && iy >= 0 && iy < 2;
        ASSERT_EQ(plain[y * kWidth + x], inside ? px[iy * 3 + ix] : kBlack) << at.x << "," << at.y << ": " << x << "," << y;
        ASSERT_EQ(mirrored[y * kWidth + x], inside ? px[iy * 3 + 2 - ix] : kBlack)
            << at.x << "," << at.y << ": " << x << "," << y;
      }
    }
  }
}

TEST_F(Draw, AlphaBlendingMultipliesEachDrawsOwnTransparency) {
  // Drawn over white: a black box, a black image with alpha 255 and one with
  // alpha 128, and black text; the result's grey level shows the coverage.
  const int opaque = image("opaque.png", 2, 2, std::vector<std::uint32_t>(4, 0xff000000u), true);
  const int half = image("half.png", 2, 2, std::vector<std::uint32_t>(4, 0x80000000u), true);
  ASSERT_GE(opaque, 0);
  ASSERT_GE(half, 0);
  struct Case {
    int mode, opacity;
    int box, opaqueImage, halfImage;  // expected grey levels over white
  };
  const Case cases[] = {
      {lib::kBlendNone, 77, 0, 0, 127},      // no blending: opacity has no effect, own alpha does
      {lib::kBlendAlpha, 255, 0, 0, 127},
      {lib::kBlendAlpha, 128, 127, 127, 191},
      {lib::kBlendAlpha, 0, 255, 255, 255},   // fully transparent
  };
  for (const Case& c : cases) {
    lib::setBlendMode(lib::kBlendNone, 0);
    lib::clearScreen();
    lib::drawBox(0, 0, 100, 100, lib::colour(255, 255, 255), 1);
    lib::setBlendMode(c.mode, c.opacity);
    lib::drawBox(10, 10, 12, 12, lib::colour(0, 0, 0), 1);
    lib::drawImage(20, 10, opaque, 1);
    lib::drawImage(30, 10, half, 1);
    const std::string what = "mode " + std::to_string(c.mode) + " opacity " + std::to_string(c.opacity);
    expectNear(lib::testing::pixel(10, 10), c.box, c.box, c.box, 2, what + " box");
    expectNear(lib::testing::pixel(20, 10), c.opaqueImage, c.opaqueImage, c.opaqueImage, 2, what + " image");
    expectNear(lib::testing::pixel(30, 10), c.halfImage, c.halfImage, c.halfImage, 2, what + " half image");
  }
}

TEST_F(Draw, TextOpacityFollowsTheBlendMode) {
  lib::drawText(300, 300, "\xe2\x96\xa0", lib::colour(255, 255, 255), 0);
  std::vector<std::uint32_t> full = lib::testing::readPixels();
  auto at = std::find(full.begin(), full.end(), 0xffffffffu);
  ASSERT_NE(at, full.end());
  const int x = int(at - full.begin()) % kWidth, y = int(at - full.begin()) / kWidth;
  for (int opacity : {0, 100, 250}) {
    lib::clearScreen();
    lib::setBlendMode(lib::kBlendAlpha, opacity);
    lib::drawText(300, 300, "\xe2\x96\xa0", lib::colour(255, 255, 255), 0);
    expectNear(lib::testing::pixel(x, y), opacity, opacity, opacity, 2, "opacity " + std::to_string(opacity));
  }
}

TEST_F(Draw, TextDrawsJapaneseFromItsTopLeftCorner) {
  lib::drawText(100, 200, "\xe5\x86\x86", lib::colour(255, 255, 0), 0);  // 円
  std::vector<std::uint32_t> px = lib::testing::readPixels();
  int lit = 0, minX = kWidth, minY = kHeight, maxX = -1, maxY = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (px[y * kWidth + x] != kBlack) {
        ++lit;
        EXPECT_EQ(blue(px[y * kWidth + x]), 0) << "yellow text";
        minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
      }
  EXPECT_GT(lit, 20) << "the glyph is drawn, not a blank box";
  EXPECT_GE(minX, 100);
  EXPECT_GE(minY, 200);
  EXPECT_LT(maxX, 100 + 24);
  EXPECT_LT(maxY, 200 + 30);
}

TEST_F(Draw, FontSizeChangesTheTextAndOnlyTheNewSizeIsDrawn) {
  // The height of a solid glyph's lit pixels follows the size; a text drawn
  // before the change is drawn anew at the new size, not taken from before.
  auto glyphHeight = [](int size) {
    lib::setDefaultFontSize(size);
    lib::clearScreen();
    lib::drawText(50, 50, "\xe2\x96\xa0", lib::colour(255, 255, 255), 0);
    const std::vector<std::uint32_t> px = lib::testing::readPixels();
    int top = kHeight, bottom = -1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (px[y * kWidth + x] == 0xffffffffu) top = std::min(top, y), bottom = std::max(bottom, y);
    return bottom - top + 1;
  };
  const int at18 = glyphHeight(18);
  const int at36 = glyphHeight(36);
  EXPECT_GT(at18, 5);
  EXPECT_NEAR(at36, 2 * at18, 3);
  EXPECT_EQ(glyphHeight(18), at18);
  lib::setDefaultFontSize(0);  // ignored
  EXPECT_EQ(glyphHeight(18), at18);
}

TEST_F(Draw, TextStaysRightAfterManyOtherTextsHaveComeAndGone) {
  // Like the frame-rate text, which changes every second: old texts leave the
  // cache, and a text drawn again looks as it did.
  lib::drawFormattedText(10, 10, lib::colour(200, 0, 0), "%.1f", 60.0);
  const std::vector<std::uint32_t> first = lib::testing::readPixels();
  for (int i = 0; i < 1000; ++i) lib::drawFormattedText(10, 10, lib::colour(200, 0, 0), "%.1f", i / 10.0);
  lib::clearScreen();
  lib::drawText(10, 10, "60.0", lib::colour(200, 0, 0), 0);
  EXPECT_EQ(lib::testing::readPixels(), first);
}

TEST_F(Draw, BackBufferStaysTheSameSizeWhenTheWindowIsResized) {
  lib::drawBox(0, 0, 320, 480, lib::colour(255, 0, 0), 1);
  lib::drawBox(320, 0, 640, 480, lib::colour(0, 255, 0), 1);
  const std::vector<std::uint32_t> before = lib::testing::readPixels();
  lib::testing::resizeWindow(1280, 600);
  lib::flip();
  EXPECT_EQ(lib::testing::readPixels(), before);

  // In the window the picture is scaled by 600 / 480 = 1.25 and centred
  // between black bars of (1280 - 800) / 2 = 240 pixels.
  int w = 0, h = 0;
  std::vector<std::uint32_t> window = lib::testing::readWindowPixels(&w, &h);
  ASSERT_EQ(w, 1280);
  ASSERT_EQ(h, 600);
  struct Probe {
    int x;
    std::uint32_t colour;
  };
  for (Probe p : {Probe{0, kBlack}, Probe{239, kBlack}, Probe{240, 0xffff0000u}, Probe{639, 0xffff0000u},
                  Probe{640, 0xff00ff00u}, Probe{1039, 0xff00ff00u}, Probe{1040, kBlack}, Probe{1279, kBlack}}) {
    for (int y : {0, 300, 599}) EXPECT_EQ(window[y * w + p.x], p.colour) << p.x << "," << y;
  }
  lib::testing::resizeWindow(640, 480);
}

TEST_F(Draw, BadImageHandlesDrawNothing) {
  for (int handle : {-1, -2, 1000000, -2147483647 - 1}) {
    lib::drawImage(0, 0, handle, 1);
    lib::drawImageMirrored(0, 0, handle, 1);
    int w = 7, h = 8;
    EXPECT_EQ(lib::imageSize(handle, &w, &h), -1);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 8);
  }
  std::vector<std::uint32_t> px = lib::testing::readPixels();
  EXPECT_EQ(std::count(px.begin(), px.end(), kBlack), kWidth * kHeight);
}

}  // namespace
