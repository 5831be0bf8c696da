// What the library draws, read back from the back buffer and the window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/png_decode.h"
#include "platform/state.h"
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

// SDL's software renderer drawing into a 640 x 480 ARGB picture, with each
// image as a texture of its decoded pixels: the pixels the library's own
// drawing must give, whichever way it takes to them.
class SdlRendererPicture {
 public:
  SdlRendererPicture()
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888)),
        renderer_(surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr) {}
  ~SdlRendererPicture() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  bool ok() const { return renderer_ != nullptr; }

  void box(int x1, int y1, int x2, int y2, int r, int g, int b, int bright, int opacity) {
    SDL_SetRenderDrawBlendMode(renderer_, opacity < 0 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, Uint8(r * bright / 255), Uint8(g * bright / 255), Uint8(b * bright / 255),
                           Uint8(opacity < 0 ? 255 : opacity));
    SDL_Rect rect{x1, y1, x2 - x1, y2 - y1};
    SDL_RenderFillRect(renderer_, &rect);
  }

  // opacity < 0: no alpha blending.
  void image(const lib::detail::DecodedImage& im, int x, int y, int bright, int opacity, bool transparent,
             bool mirrored) {
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, im.width,
                                       im.height);
    SDL_UpdateTexture(t, nullptr, im.pixels.data(), im.width * 4);
    const bool opaque = std::all_of(im.pixels.begin(), im.pixels.end(), [](std::uint32_t p) { return p >> 24 == 0xff; });
    SDL_SetTextureColorMod(t, Uint8(bright), Uint8(bright), Uint8(bright));
    SDL_SetTextureAlphaMod(t, Uint8(opacity < 0 ? 255 : opacity));
    SDL_SetTextureBlendMode(t, (transparent && !opaque) || opacity >= 0 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_Rect dest{x, y, im.width, im.height};
    SDL_RenderCopyEx(renderer_, t, nullptr, &dest, 0.0, nullptr, mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    SDL_DestroyTexture(t);
  }

  std::vector<std::uint32_t> pixels() const {
    std::vector<std::uint32_t> px(std::size_t(kWidth) * kHeight);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), kWidth * 4);
    for (std::uint32_t& p : px) p |= 0xff000000u;
    return px;
  }

 private:
  SDL_Surface* surface_;
  SDL_Renderer* renderer_;
};

TEST_F(Draw, ImagesAndBoxesGiveThePixelsOfSdlsRendererUnderEveryDrawSetting) {
  // Images of every kind of transparency: none, also in long runs of one
  // colour (as backgrounds are), with or without an alpha channel, and runs
  // that turn into noise half-way down; pure black left out of an
  // image without alpha; alpha all-or-nothing, with colours under the
  // transparent pixels, also in colours a colour key might take; alpha in
  // between. Drawn at every brightness and
  // blend setting, own transparency on and off, mirrored or not, whole and
  // cut by the picture's edges, over a picture of two colours.
  std::mt19937 random(7);
  auto byte = [&random] { return int(random() % 256); };
  struct Kind {
    const char* name;
    bool withAlpha;
    std::function<std::uint32_t()> pixel;
  };
  std::uint32_t runColour = 0xff102030u;
  auto inRuns = [&] {
    if (random() % 12 == 0) runColour = 0xff000000u | std::uint32_t(byte() << 16 | byte() << 8 | byte());
    return runColour;
  };
  int drawn = 0;  // pixels made for the kind so far: 20 for the small image, then 1560
  const Kind kinds[] = {
      {"opaque", false, [&] { return 0xff000000u | (std::uint32_t(byte() | 1) << 16) | std::uint32_t(byte() << 8); }},
      {"opaque in long runs", false, inRuns},
      {"opaque in long runs, with alpha", true, inRuns},
      {"opaque in long runs, then noise", true,
       [&] { return (drawn++ % 1580) < 800 ? inRuns() : 0xff000000u | std::uint32_t(byte() << 16 | byte() << 8 | byte()); }},
      {"black left out", false,
       [&] { return random() % 3 == 0 ? 0xff000000u : 0xff000000u | std::uint32_t(byte() << 16 | byte() << 8 | byte() | 1); }},
      {"all or nothing", true,
       [&] { return (random() % 2 ? 0xff000000u : 0u) | std::uint32_t(byte() << 16 | byte() << 8 | byte()); }},
      {"all or nothing in black and other plain colours", true,
       [&] {
         const std::uint32_t plain[] = {0x000000u, 0xff00ffu, 0x00ff01u, 0x010203u};
         return (random() % 2 ? 0xff000000u : 0u) | plain[random() % 4];
       }},
      {"partly transparent", true,
       [&] { return std::uint32_t(byte()) << 24 | std::uint32_t(byte() << 16 | byte() << 8 | byte()); }},
  };
  struct Setting {
    int bright, opacity;  // opacity < 0: no alpha blending
  };
  const Setting settings[] = {{255, -1}, {255, 255}, {255, 128}, {255, 0}, {128, -1}, {0, -1}, {77, 200}};
  struct Place {
    int x, y;
  };
  const Place places[] = {{20, 30}, {-3, -2}, {630, 474}};
  SdlRendererPicture expected;
  ASSERT_TRUE(expected.ok());
  int n = 0;
  for (const Kind& kind : kinds) {
    for (int size : {5, 40}) {
      std::vector<std::uint32_t> px(std::size_t(size) * (size - 1));
      for (std::uint32_t& p : px) p = kind.pixel();
      const std::vector<unsigned char> file = headless::encodeArgb(size, size - 1, px, kind.withAlpha);
      lib::detail::DecodedImage decoded;
      ASSERT_TRUE(lib::detail::decodePng(file.data(), file.size(), decoded, true));
      const int handle = lib::loadImage(dir.write("kind" + std::to_string(n++) + ".png", file).c_str(), 0);
      ASSERT_GE(handle, 0);
      for (const Setting& s : settings)
        for (int transparent : {1, 0})
          for (bool mirrored : {false, true})
            for (const Place& at : places) {
              // The ground: two colours around the place, black elsewhere.
              lib::setDrawBrightness(255, 255, 255);
              lib::setBlendMode(lib::kBlendNone, 0);
              lib::clearScreen();
              lib::drawBox(at.x - 5, at.y - 5, at.x + 50, at.y + 50, lib::colour(200, 100, 50), 1);
              lib::drawBox(at.x - 5, at.y - 5, at.x + 50, at.y + 4, lib::colour(10, 240, 130), 1);
              expected.box(0, 0, kWidth, kHeight, 0, 0, 0, 255, -1);
              expected.box(at.x - 5, at.y - 5, at.x + 50, at.y + 50, 200, 100, 50, 255, -1);
              expected.box(at.x - 5, at.y - 5, at.x + 50, at.y + 4, 10, 240, 130, 255, -1);

              lib::setDrawBrightness(s.bright, s.bright, s.bright);
              lib::setBlendMode(s.opacity < 0 ? lib::kBlendNone : lib::kBlendAlpha, s.opacity);
              if (mirrored)
                lib::drawImageMirrored(at.x, at.y, handle, transparent);
              else
                lib::drawImage(at.x, at.y, handle, transparent);
              lib::drawBox(at.x + 2, at.y + 1, at.x + 4, at.y + 3, lib::colour(30, 60, 250), 1);
              expected.image(decoded, at.x, at.y, s.bright, s.opacity, transparent != 0, mirrored);
              expected.box(at.x + 2, at.y + 1, at.x + 4, at.y + 3, 30, 60, 250, s.bright, s.opacity);

              const std::vector<std::uint32_t> got = lib::testing::readPixels(), want = expected.pixels();
              const auto wrong = std::mismatch(got.begin(), got.end(), want.begin());
              ASSERT_TRUE(wrong.first == got.end())
                  << kind.name << " " << size << " brightness " << s.bright << " opacity " << s.opacity
                  << " transparent " << transparent << (mirrored ? " mirrored" : "") << " at " << at.x << ","
                  << at.y << ": pixel " << (wrong.first - got.begin()) % kWidth << ","
                  << (wrong.first - got.begin()) / kWidth << " is " << std::hex << *wrong.first << ", not "
                  << *wrong.second;
            }
    }
  }
}

TEST_F(Draw, TheWindowShowsThePictureAtEverySizeItTakesAndBack) {
  // A picture of four quarters, drawn anew in each frame, with the window
  // resized in the middle of the frame (after the drawing, before the flip):
  // the picture drawn stays, and the window shows it scaled to fit, centred
  // between black bars, or as it is at its own size.
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{640, 480}, {1280, 600}, {1280, 600}, {640, 480}, {640, 480}, {320, 240}, {700, 900}, {640, 480}};
  int frame = 0;
  for (const Size& size : sizes) {
    ++frame;
    const std::uint32_t quarter[4] = {0xff000000u | std::uint32_t(frame * 20) << 16, 0xff00ff00u | std::uint32_t(frame),
                                      0xff0000ffu | std::uint32_t(frame) << 8, 0xffffffffu - std::uint32_t(frame)};
    lib::clearScreen();
    for (int q = 0; q < 4; ++q)
      lib::drawBox(q % 2 * 320, q / 2 * 240, q % 2 * 320 + 320, q / 2 * 240 + 240,
                   lib::colour(red(quarter[q]), green(quarter[q]), blue(quarter[q])), 1);
    const std::vector<std::uint32_t> drawn = lib::testing::readPixels();
    lib::testing::resizeWindow(size.w, size.h);
    lib::flip();
    const std::string what = "frame " + std::to_string(frame) + " at " + std::to_string(size.w) + "x" + std::to_string(size.h);
    ASSERT_EQ(lib::testing::readPixels(), drawn) << what;

    int w = 0, h = 0;
    const std::vector<std::uint32_t> window = lib::testing::readWindowPixels(&w, &h);
    ASSERT_EQ(w, size.w) << what;
    ASSERT_EQ(h, size.h) << what;
    if (w == kWidth && h == kHeight) {
      EXPECT_EQ(window, drawn) << what;
      continue;
    }
    int pw = w, ph = w * kHeight / kWidth;
    if (ph > h) ph = h, pw = h * kWidth / kHeight;
    const int left = (w - pw) / 2, top = (h - ph) / 2;
    for (int q = 0; q < 4; ++q) {
      const int x = left + (q % 2 * 2 + 1) * pw / 4, y = top + (q / 2 * 2 + 1) * ph / 4;
      EXPECT_EQ(window[y * w + x], quarter[q]) << what << ": quarter " << q;
    }
    // Just outside the picture on each side, where a bar is.
    struct Bar {
      bool there;
      int x, y;
    };
    for (const Bar& bar : {Bar{left > 0, left - 1, h / 2}, Bar{left > 0, left + pw, h / 2}, Bar{top > 0, w / 2, top - 1},
                           Bar{top > 0, w / 2, top + ph}}) {
      if (!bar.there) continue;
      EXPECT_EQ(window[bar.y * w + bar.x], kBlack) << what << ": bar at " << bar.x << "," << bar.y;
    }
  }
}

TEST_F(Draw, AClearStandsUnlessAnOpaqueImageCoversThePictureWhole) {
  // Over a white picture, the clear, then one image the picture's size or
  // more: only a plain opaque copy over all of it hides what the clear did.
  std::vector<std::uint32_t> px(std::size_t(kWidth) * kHeight, 0xff0a141eu);
  const int opaque = image("whole.png", kWidth, kHeight, px, false);
  px[0] = 0xff000000u;  // left out: the image has a hole
  const int holed = image("holed.png", kWidth, kHeight, px, false);
  ASSERT_GE(opaque, 0);
  ASSERT_GE(holed, 0);
  struct Case {
    const char* what;
    int image, x, y, bright, opacity;  // opacity < 0: no blending
    std::uint32_t atOrigin, atMiddle;
  };
  const Case cases[] = {
      {"covering", opaque, 0, 0, 255, -1, 0xff0a141eu, 0xff0a141eu},
      {"covering at full opacity", opaque, 0, 0, 255, 255, 0xff0a141eu, 0xff0a141eu},
      {"one column short", opaque, 1, 0, 255, -1, kBlack, 0xff0a141eu},
      {"one row short", opaque, 0, 1, 255, -1, kBlack, 0xff0a141eu},
      {"half opacity", opaque, 0, 0, 255, 128, 0xff050a0fu, 0xff050a0fu},
      {"dimmed", opaque, 0, 0, 128, -1, 0xff050a0fu, 0xff050a0fu},
      {"with a hole", holed, 0, 0, 255, -1, kBlack, 0xff0a141eu},
  };
  for (const Case& c : cases) {
    lib::setDrawBrightness(255, 255, 255);
    lib::setBlendMode(lib::kBlendNone, 0);
    lib::drawBox(0, 0, kWidth, kHeight, lib::colour(255, 255, 255), 1);
    lib::clearScreen();
    lib::setDrawBrightness(c.bright, c.bright, c.bright);
    lib::setBlendMode(c.opacity < 0 ? lib::kBlendNone : lib::kBlendAlpha, c.opacity);
    lib::drawImage(c.x, c.y, c.image, 1);
    EXPECT_EQ(lib::testing::pixel(0, 0), c.atOrigin) << c.what;
    EXPECT_EQ(lib::testing::pixel(320, 240), c.atMiddle) << c.what;
  }
  // Nothing drawn after the clear: black when read, and when shown.
  lib::setDrawBrightness(255, 255, 255);
  lib::setBlendMode(lib::kBlendNone, 0);
  lib::drawBox(0, 0, kWidth, kHeight, lib::colour(255, 255, 255), 1);
  lib::clearScreen();
  lib::flip();
  int w = 0, h = 0;
  const std::vector<std::uint32_t> window = lib::testing::readWindowPixels(&w, &h);
  EXPECT_EQ(std::count(window.begin(), window.end(), kBlack), w * h);
  EXPECT_EQ(lib::testing::pixel(5, 5), kBlack);
}

TEST_F(Draw, AClearBlackensAllThatWasDrawnSinceTheLastWhereverItWas) {
  // A few draws or very many, boxes, images and texts, some cut by the
  // picture's edges, over one or two frames: after the next clear, nothing of
  // them is left, read back or shown.
  std::vector<std::uint32_t> px(std::size_t(30) * 20, 0xff8090a0u);
  const int picture = image("small.png", 30, 20, px, false);
  ASSERT_GE(picture, 0);
  std::mt19937 random(11);
  auto drawSome = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const int x = int(random() % (kWidth + 40)) - 20, y = int(random() % (kHeight + 40)) - 20;
      switch (i % 3) {
        case 0: lib::drawBox(x, y, x + 7, y + 5, lib::colour(255, 200, 100), 1); break;
        case 1: lib::drawImage(x, y, picture, 1); break;
        default: lib::drawText(x, y, "B", lib::colour(255, 255, 255), 0); break;
      }
    }
  };
  for (int count : {1, 5, 100}) {
    for (int frames : {1, 2}) {
      lib::clearScreen();
      for (int f = 0; f < frames; ++f) {
        drawSome(count);
        lib::flip();
        lib::clearScreen();
      }
      const std::vector<std::uint32_t> read = lib::testing::readPixels();
      EXPECT_EQ(std::count(read.begin(), read.end(), kBlack), kWidth * kHeight) << count << " draws, " << frames << " frames";
      drawSome(count);
      lib::flip();
      lib::clearScreen();
      lib::flip();
      int w = 0, h = 0;
      const std::vector<std::uint32_t> window = lib::testing::readWindowPixels(&w, &h);
      EXPECT_EQ(std::count(window.begin(), window.end(), kBlack), w * h) << count << " draws, " << frames << " frames, shown";
    }
  }
}

TEST(RendererChoice, OpenGlThatRasterisesOnTheCpuIsToldFromAGpusOwn) {
  struct Case {
    const char* glRenderer;
    bool onTheCpu;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
      {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lib::detail::isSoftwareRasterizer(c.glRenderer), c.onTheCpu) << (c.glRenderer ? c.glRenderer : "null");
}

TEST(RendererChoiceDeathTest, ARendererNamedByTheUserIsThatOneOrTheGamesOwnChoice) {
  // On the dummy display no renderer of SDL's but its software one can be
  // made: a name that SDL does not know, or a renderer that cannot be made
  // there, is said in the start-up log, and the game makes its own choice
  // (drawing in software), never leaving SDL to take any renderer it likes.
  std::string unmakable;  // one of SDL's renderers other than "software"
  SDL_RendererInfo info;
  for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n && unmakable.empty(); ++i)
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) != "software") unmakable = info.name;
  struct Case {
    std::string name;
    std::string log;
  };
  std::vector<Case> cases = {
      {"nosuch", "bexo: SDL_RENDER_DRIVER=nosuch names no renderer of SDL's \\([^)]*software[^)]*\\); the game chooses"},
      {"SoftWare", "bexo: renderer software \\(asked for by SDL_RENDER_DRIVER\\)"},
  };
  if (!unmakable.empty())
    cases.push_back({unmakable, "bexo: SDL_RENDER_DRIVER=" + unmakable + ": that renderer cannot be made \\(.+\\); the game chooses"});
  for (const Case& c : cases)
    EXPECT_EXIT(
        {
          setenv("SDL_VIDEODRIVER", "dummy", 1);
          setenv("SDL_RENDER_DRIVER", c.name.c_str(), 1);
          const bool started = lib::init() == 0;
          lib::drawBox(3, 4, 5, 6, lib::colour(10, 20, 30), 1);
          _exit(started && lib::detail::library().software && lib::testing::pixel(4, 5) == 0xff0a141eu ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), c.log)
        << c.name;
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
