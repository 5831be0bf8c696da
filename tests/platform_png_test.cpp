// PNG decoding: every colour type and depth, interlacing, transparency, and
// files that are broken or too large.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/png_decode.h"
#include "platform/testing.h"
#include "support/headless.h"

namespace {

using headless::PngPicture;
using Bytes = std::vector<unsigned char>;

// Fills in every field the encoder needs except `palette`, `trns` and `interlaced`, which callers
// set afterwards. Each entry of `rows` is one scanline's packed sample bytes, so a 1-bit grey row
// of 4 pixels is a single byte.
PngPicture picture(int w, int h, int type, int depth, std::vector<Bytes> rows) {
  PngPicture s;
  s.width = w;
  s.height = h;
  s.colourType = type;
  s.bitDepth = depth;
  s.rows = std::move(rows);
  return s;
}

// A 9 x 9 picture, so that every pass of interlacing has pixels.
std::uint32_t pattern(int x, int y) {
  // Every channel stays within a byte for the 9 x 9 range: the largest is (8 + 8) * 10 = 160. So
  // pattern(8, 8) is 0xffa0a0a0, and no shift spills into its neighbour.
  return 0xff000000u | (std::uint32_t(x * 20) << 16) | (std::uint32_t(y * 20) << 8) | std::uint32_t((x + y) * 10);
}

// Writes each pattern pixel as three bytes, R then G then B, which drops the 0xff alpha because
// RGB has no alpha channel. With `interlaced` set, the encoder writes Adam7 passes that the
// decoder must put back in row order.
PngPicture interlacedPattern() {
  PngPicture s = picture(9, 9, PNG_COLOR_TYPE_RGB, 8, {});
  for (int y = 0; y < 9; ++y) {
    Bytes row;
    for (int x = 0; x < 9; ++x) {
      std::uint32_t p = pattern(x, y);
      row.insert(row.end(), {Bytes::value_type(p >> 16), Bytes::value_type(p >> 8), Bytes::value_type(p)});
    }
    s.rows.push_back(row);
  }
  s.interlaced = true;
  return s;
}

// The ARGB values a correct decode of interlacedPattern() gives, row by row and left to right,
// matching the order of DecodedImage::pixels.
std::vector<std::uint32_t> patternPixels() {
  std::vector<std::uint32_t> px;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) px.push_back(pattern(x, y));
  return px;
}

// Each case is encoded, decoded and compared as 0xAARRGGBB. Samples of 16 bits keep their high
// byte, so grey 0x1212 becomes 0x12. "palette 2" packs four 2-bit indices into 0xe4 = 11 10 01 00,
// so its first pixel is entry 3 = (10, 11, 12) = 0xff0a0b0c.
TEST(PngDecode, EveryKindBecomesEightBitArgb) {
  struct Case {
    const char* name;
    PngPicture png;
    bool hasAlpha;
    std::vector<std::uint32_t> pixels;
  };
  // The palette is RGB triples: entry 0 is black, 1 is white and 2 is (10, 200, 30). The row {2,
  // 1, 0} therefore starts with 0xff0ac81e.
  PngPicture palette8 = picture(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{2, 1, 0}});
  palette8.palette = {0, 0, 0, 255, 255, 255, 10, 200, 30};
  PngPicture palette2 = picture(4, 1, PNG_COLOR_TYPE_PALETTE, 2, {{0xe4}});  // indices 3, 2, 1, 0
  palette2.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  PngPicture paletteTrns = palette8;
  paletteTrns.trns = {255, 0};  // entry 1 transparent; entry 2 has no byte, so it is opaque
  // For RGB, tRNS holds three 16-bit samples, so the key is (0, 0, 255). The first pixel matches
  // it and gets alpha 0; the second, (0, 0, 254), stays opaque.
  PngPicture rgbKey = picture(2, 1, PNG_COLOR_TYPE_RGB, 8, {{0, 0, 255, 0, 0, 254}});
  rgbKey.trns = {0, 0, 0, 0, 0, 255};
  // The grey key is the single 16-bit level 7. Pixel 7 decodes to 0x00070707, while 8 stays
  // 0xff080808.
  PngPicture greyKey = picture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {{7, 8}});
  greyKey.trns = {0, 7};
  // Uses 4-bit indices, two to a byte. A 9-pixel row needs 5 bytes, and the last low nibble is
  // unused. Entry i is (i * 16, 0, 255 - i); for example x = 3, y = 7 gives index 17 % 16 = 1,
  // which is 0xff1000fe.
  PngPicture interlacedPalette = picture(9, 9, PNG_COLOR_TYPE_PALETTE, 4, {});
  interlacedPalette.interlaced = true;
  std::vector<std::uint32_t> interlacedPalettePixels;
  for (int i = 0; i < 16; ++i) interlacedPalette.palette.insert(interlacedPalette.palette.end(), {Bytes::value_type(i * 16), 0, Bytes::value_type(255 - i)});
  for (int y = 0; y < 9; ++y) {
    Bytes row(5, 0);
    for (int x = 0; x < 9; ++x) {
      const int index = (x + 2 * y) % 16;
      // Even x goes in the high nibble and odd x in the low one, the order PNG packs sub-byte
      // samples.
      row[x / 2] |= Bytes::value_type(x % 2 ? index : index << 4);
      interlacedPalettePixels.push_back(0xff000000u | std::uint32_t(index * 16) << 16 | std::uint32_t(255 - index));
    }
    interlacedPalette.rows.push_back(row);
  }

  const Case cases[] = {
      {"rgb 8", picture(2, 1, PNG_COLOR_TYPE_RGB, 8, {{255, 0, 0, 0, 128, 255}}), false, {0xffff0000u, 0xff0080ffu}},
      {"rgba 8", picture(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{10, 20, 30, 0, 40, 50, 60, 200}}), true,
       {0x000a141eu, 0xc828323cu}},
      {"palette 8", palette8, false, {0xff0ac81eu, 0xffffffffu, 0xff000000u}},
      {"palette 2", palette2, false, {0xff0a0b0cu, 0xff070809u, 0xff040506u, 0xff010203u}},
      {"palette with transparency", paletteTrns, true, {0xff0ac81eu, 0x00ffffffu, 0xff000000u}},
      {"grey 8", picture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 200}}), false, {0xff000000u, 0xffc8c8c8u}},
      {"grey 1", picture(4, 2, PNG_COLOR_TYPE_GRAY, 1, {{0xa0}, {0x50}}), false,
       {0xffffffffu, 0xff000000u, 0xffffffffu, 0xff000000u, 0xff000000u, 0xffffffffu, 0xff000000u, 0xffffffffu}},
      {"grey 16", picture(2, 1, PNG_COLOR_TYPE_GRAY, 16, {{0x12, 0x12, 0xff, 0xff}}), false, {0xff121212u, 0xffffffffu}},
      {"grey with alpha 8", picture(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{100, 50}}), true, {0x32646464u}},
      {"grey with alpha 16", picture(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {{9, 9, 0x80, 0x80}}), true, {0x80090909u}},
      {"rgb 16", picture(1, 1, PNG_COLOR_TYPE_RGB, 16, {{0xab, 0xab, 0x01, 0x01, 0, 0}}), false, {0xffab0100u}},
      {"rgba 16", picture(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{0x80, 0x80, 0, 0, 0, 0, 0x40, 0x40}}), true, {0x40800000u}},
      {"rgb with a transparent colour", rgbKey, true, {0x000000ffu, 0xff0000feu}},
      {"grey with a transparent level", greyKey, true, {0x00070707u, 0xff080808u}},
      {"interlaced rgb", interlacedPattern(), false, patternPixels()},
      {"interlaced palette 4", interlacedPalette, false, interlacedPalettePixels},
  };
  // The encode is asserted first, so a case the encoder cannot write stops with its name instead
  // of being reported as a decoder fault.
  for (const Case& c : cases) {
    const Bytes file = headless::encodePng(c.png);
    ASSERT_FALSE(file.empty()) << c.name;
    lib::detail::DecodedImage image;
    ASSERT_TRUE(lib::detail::decodePng(file.data(), file.size(), image)) << c.name;
    EXPECT_EQ(image.width, c.png.width) << c.name;
    EXPECT_EQ(image.height, c.png.height) << c.name;
    EXPECT_EQ(image.hasAlpha, c.hasAlpha) << c.name;
    EXPECT_EQ(image.pixels, c.pixels) << c.name;
  }
}

// The trailing `true` turns on the keying these cases check. In images without alpha, a pixel that
// is black in the file becomes 0, while black in an RGBA image is kept.
TEST(PngDecode, AnImageWithoutAlphaLosesOnlyItsOwnPureBlack) {
  // Keyed on the file's own black: at 16 bits a sample of 100 (of 65535)
  // becomes 0 in 8 bits but is not black in the file, so it stays.
  struct Case {
    const char* name;
    PngPicture png;
    std::vector<std::uint32_t> pixels;
  };
  // Entry 0 is pure black and is keyed out. Entry 1, (0, 0, 1), is only near black and stays as
  // 0xff000001.
  PngPicture palette = picture(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1, 2}});
  palette.palette = {0, 0, 0, 0, 0, 1, 9, 9, 9};
  const Case cases[] = {
      // (0, 0, 100), (0, 0, 0), (0, 256, 0), (0, 0, 0)
      {"rgb 16", picture(4, 1, PNG_COLOR_TYPE_RGB, 16, {{0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0}}),
       {0xff000000u, 0u, 0xff000100u, 0u}},
      {"grey 16", picture(3, 1, PNG_COLOR_TYPE_GRAY, 16, {{0, 1, 0, 0, 0xff, 0xff}}), {0xff000000u, 0u, 0xffffffffu}},
      {"rgb 8", picture(3, 1, PNG_COLOR_TYPE_RGB, 8, {{0, 0, 1, 0, 0, 0, 7, 8, 9}}), {0xff000001u, 0u, 0xff070809u}},
      {"grey 1", picture(2, 1, PNG_COLOR_TYPE_GRAY, 1, {{0x40}}), {0u, 0xffffffffu}},
      {"palette", palette, {0u, 0xff000001u, 0xff090909u}},
      {"rgba 8 keeps its black", picture(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{0, 0, 0, 255}}), {0xff000000u}},
  };
  for (const Case& c : cases) {
    const Bytes file = headless::encodePng(c.png);
    ASSERT_FALSE(file.empty()) << c.name;
    lib::detail::DecodedImage image;
    ASSERT_TRUE(lib::detail::decodePng(file.data(), file.size(), image, true)) << c.name;
    EXPECT_EQ(image.pixels, c.pixels) << c.name;
  }
}

// A small valid PNG to break in various ways.
Bytes sample() { return headless::encodePng(interlacedPattern()); }

// Both helpers take the bytes by value, so `good` stays intact for the next case. `cut` keeps the
// first `length` bytes.
Bytes cut(Bytes b, std::size_t length) {
  b.resize(length);
  return b;
}

// XOR with the non-zero 0x5a always changes the byte at `at`.
Bytes flipByte(Bytes b, std::size_t at) {
  b[at] ^= 0x5a;
  return b;
}

struct BadFile {
  const char* name;
  Bytes bytes;
};

// The offsets follow PNG layout. The signature is 8 bytes, and the header chunk ends at 33 (4
// length + 4 type + 13 data + 4 checksum). Byte 18 lies inside the header's width field, so its
// stored checksum no longer matches. The end chunk is the last 12 bytes. Byte size - 20 lies
// before the 4-byte checksum that precedes the end chunk.
std::vector<BadFile> badFiles() {
  const Bytes good = sample();
  const std::string text = "this is not a picture";
  return {
      {"empty", {}},
      {"text", Bytes(text.begin(), text.end())},
      {"signature only", cut(good, 8)},
      {"cut inside the header chunk", cut(good, 20)},
      {"cut after the header chunk", cut(good, 33)},
      {"cut in the middle", cut(good, good.size() / 2)},
      {"cut before the end chunk", cut(good, good.size() - 12)},
      {"last byte missing", cut(good, good.size() - 1)},
      {"wrong signature", flipByte(good, 1)},
      {"header damaged", flipByte(good, 18)},
      {"image data damaged", flipByte(good, good.size() - 20)},
      {"too wide", headless::encodePng(picture(16385, 1, PNG_COLOR_TYPE_GRAY, 1, {Bytes(2049, 0)}))},
      // 16384 x 4097 is just over 64 Mi pixels: refused before any pixel
      // memory is taken, although the file itself is small.
      {"too many pixels", headless::encodePng(picture(16384, 4097, PNG_COLOR_TYPE_GRAY, 1,
                                                   std::vector<Bytes>(4097, Bytes(2048, 0))))},
  };
}

// Presetting width to 5 checks that a refusal resets the output: width 0 and no pixels, never a
// stale or half-filled image.
TEST(PngDecode, BrokenOrOversizedFilesAreRefused) {
  for (const BadFile& bad : badFiles()) {
    // Guards against the encoder returning nothing for a case, which would test only "empty"
    // again.
    ASSERT_TRUE(bad.bytes.size() > 0 || std::string(bad.name) == "empty") << bad.name;
    lib::detail::DecodedImage image;
    image.width = 5;
    EXPECT_FALSE(lib::detail::decodePng(bad.bytes.data(), bad.bytes.size(), image)) << bad.name;
    EXPECT_EQ(image.width, 0) << bad.name;
    EXPECT_TRUE(image.pixels.empty()) << bad.name;
  }
  // The widest allowed image still decodes.
  const Bytes widest = headless::encodePng(picture(16384, 1, PNG_COLOR_TYPE_GRAY, 1, {Bytes(2048, 0xff)}));
  lib::detail::DecodedImage image;
  ASSERT_TRUE(lib::detail::decodePng(widest.data(), widest.size(), image));
  EXPECT_EQ(image.width, 16384);
  // At 1 bit, 0xff bytes are all white. The last pixel being white shows the final column, 16384,
  // was decoded.
  EXPECT_EQ(image.pixels.back(), 0xffffffffu);
}

// Every refused load, including a missing path, a folder and a null path, returns -1 and leaves
// the handle count unchanged.
TEST(LoadImage, BrokenAndMissingFilesGiveMinusOneAndNoHandle) {
  ASSERT_EQ(headless::start(), 0);
  headless::ScratchDir dir;
  const int before = lib::testing::handleCount();
  int i = 0;
  for (const BadFile& bad : badFiles()) {
    const std::string path = dir.write("bad" + std::to_string(i++) + ".png", bad.bytes);
    EXPECT_EQ(lib::loadImage(path.c_str(), 0), -1) << bad.name;
  }
  EXPECT_EQ(lib::loadImage(dir.path("missing.png").c_str(), 0), -1);
  EXPECT_EQ(lib::loadImage(dir.path("").c_str(), 0), -1) << "a folder";
  EXPECT_EQ(lib::loadImage(nullptr, 0), -1);
  EXPECT_EQ(lib::testing::handleCount(), before);
}

// The two files have identical bytes but still get separate handles, so reuse follows the file,
// not its contents.
TEST(LoadImage, APathLoadedAgainGivesTheSameHandle) {
  ASSERT_EQ(headless::start(), 0);
  headless::ScratchDir dir;
  const std::string coin = dir.write("coin.png", sample());
  const std::string copy = dir.write("copy.png", sample());
  const int before = lib::testing::handleCount();
  const int first = lib::loadImage(coin.c_str(), 0);
  ASSERT_GE(first, 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(lib::loadImage(coin.c_str(), 0), first);
  EXPECT_EQ(lib::testing::handleCount(), before + 1);
  const int other = lib::loadImage(copy.c_str(), 0);
  EXPECT_GE(other, 0);
  EXPECT_NE(other, first);
  EXPECT_EQ(lib::testing::handleCount(), before + 2);
  lib::drawImage(0, 0, other, 1);
  // Pixel (8, 8) comes from the last interlacing pass to fill it, so it checks the whole picture
  // was assembled.
  EXPECT_EQ(lib::testing::pixel(8, 8), pattern(8, 8));
}

// A 1 x 1 PNG of one colour.
Bytes plainPng(std::uint32_t argb) { return headless::encodeArgb(1, 1, {argb}, false); }

// Back to the folder the test started in, whatever happens.
class InFolder {
 public:
  // With a null buffer and size 0, getcwd allocates the string, which the destructor frees. If
  // getcwd fails, `before_` is null and no return is tried.
  InFolder() : before_(getcwd(nullptr, 0)) {}
  ~InFolder() {
    // A destructor cannot fail the test, so a failed return is only reported on standard error.
    if (before_ && chdir(before_) != 0) std::perror(before_);
    std::free(before_);
  }
  bool enter(const std::string& dir) { return chdir(dir.c_str()) == 0; }

 private:
  char* before_;
};

// The earlier handle is not returned once its file is gone.
TEST(LoadImage, AFileDeletedSinceItWasLoadedIsMissing) {
  ASSERT_EQ(headless::start(), 0);
  headless::ScratchDir dir;
  const std::string path = dir.write("gone.png", plainPng(0xff102030u));
  ASSERT_GE(lib::loadImage(path.c_str(), 0), 0);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(lib::loadImage(path.c_str(), 0), -1);
}

// Each relative load is resolved in the folder current at that call. The red and blue pictures
// drawn side by side show which file each handle holds.
TEST(LoadImage, TheSameRelativePathInAnotherFolderGivesThatFoldersPicture) {
  ASSERT_EQ(headless::start(), 0);
  headless::ScratchDir red, blue;
  red.write("picture.png", plainPng(0xffff0000u));
  blue.write("picture.png", plainPng(0xff0000ffu));
  InFolder folder;
  ASSERT_TRUE(folder.enter(red.dir()));
  const int first = lib::loadImage("picture.png", 0);
  ASSERT_TRUE(folder.enter(blue.dir()));
  const int second = lib::loadImage("picture.png", 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_NE(first, second);
  lib::drawImage(0, 0, first, 1);
  lib::drawImage(1, 0, second, 1);
  EXPECT_EQ(lib::testing::pixel(0, 0), 0xffff0000u);
  EXPECT_EQ(lib::testing::pixel(1, 0), 0xff0000ffu);
}

TEST(LoadImage, OneFileKeepsOneHandleByWhateverPathItIsNamed) {
  // A stage loaded again and again takes no new handles, and a file changed
  // in place is read anew.
  ASSERT_EQ(headless::start(), 0);
  headless::ScratchDir dir;
  const std::string path = dir.write("block.png", plainPng(0xff405060u));
  // The hard link gives the same file a second name. Together with the "/./" spelling, that makes
  // three paths that must all map to `handle`.
  ASSERT_EQ(link(path.c_str(), dir.path("linked.png").c_str()), 0);
  const int handle = lib::loadImage(path.c_str(), 0);
  ASSERT_GE(handle, 0);
  const int before = lib::testing::handleCount();
  for (const std::string& name : {path, dir.dir() + "/./block.png", dir.path("linked.png")})
    EXPECT_EQ(lib::loadImage(name.c_str(), 0), handle) << name;
  EXPECT_EQ(lib::testing::handleCount(), before);

  // Rewrites the file in place as a 2 x 1 picture. Pixel (1, 0) exists only in the new image, so
  // its colour shows the new contents were read.
  dir.write("block.png", headless::encodeArgb(2, 1, {0xff708090u, 0xff708090u}, false));
  const int changed = lib::loadImage(path.c_str(), 0);
  ASSERT_GE(changed, 0);
  EXPECT_NE(changed, handle);
  lib::drawImage(0, 0, changed, 1);
  EXPECT_EQ(lib::testing::pixel(1, 0), 0xff708090u);
}

TEST(LoadImage, ASixteenBitImageWithoutAlphaShowsItsNearBlack) {
  ASSERT_EQ(headless::start(), 0);
  headless::ScratchDir dir;
  // Pure black, then (0, 0, 100 of 65535), which is black in 8 bits.
  const Bytes file = headless::encodePng(picture(2, 1, PNG_COLOR_TYPE_RGB, 16, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100}}));
  const int image = lib::loadImage(dir.write("deep.png", file).c_str(), 0);
  ASSERT_GE(image, 0);
  // The blue box is drawn first so that a left-out pixel shows blue underneath. The pure black at
  // (0, 0) is left out, while the 16-bit near black at (1, 0) is drawn as 8-bit black.
  lib::drawBox(0, 0, 10, 10, lib::colour(0, 0, 255), 1);
  lib::drawImage(0, 0, image, 1);
  EXPECT_EQ(lib::testing::pixel(0, 0), 0xff0000ffu) << "pure black left out";
  EXPECT_EQ(lib::testing::pixel(1, 0), 0xff000000u) << "near black drawn";
}

}  // namespace
