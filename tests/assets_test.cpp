// The game's own set/ folder: every file the game loads is there, decodes, and
// has the size and the form the game relies on.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/stage_fixture.h"

namespace {

const std::string kSet = std::string(BEXO_SOURCE_DIR) + "/";

struct ImageCase {
  std::string path;
  int width;
  int minWidth;  // backgrounds: at least this wide
  int height;
};

std::vector<ImageCase> imageCases() {
  std::vector<ImageCase> cases = {
      {"set/bexo.png", 40, 0, 40},
      {"set/stageData/block.png", 40, 0, 40},
      {"set/stageData/door.png", 40, 0, 40},
      {"set/stageData/1yen/0.png", 40, 0, 40},
      {"set/stageData/1yen/1.png", 40, 0, 40},
      {"set/stageData/1yen/2.png", 40, 0, 40},
      {"set/stageData/ClearDisplayGraph.png", 640, 0, 480},
  };
  for (int i = 1; i <= 14; ++i)
    cases.push_back({"set/stageData/qupri_walk@14fps/qupri_walk_" + std::to_string(i) + ".png", 40, 0, 80});
  // The background moves 640 pixels while the player crosses the map.
  for (int i = 1; i <= 5; ++i) cases.push_back({"set/stageData/" + std::to_string(i) + ".png", 0, 1280, 480});
  return cases;
}

std::vector<unsigned char> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

TEST(Assets, EveryImageLoadsWithItsSizeAndAlpha) {
  startHeadlessLibrary();
  for (const ImageCase& c : imageCases()) {
    SCOPED_TRACE(c.path);
    int handle = lib::loadImage(c.path.c_str(), 0);
    ASSERT_NE(handle, -1);
    int w = 0, h = 0;
    ASSERT_EQ(lib::imageSize(handle, &w, &h), 0);
    if (c.width) {
      EXPECT_EQ(w, c.width);
    }
    if (c.minWidth) {
      EXPECT_GE(w, c.minWidth);
    }
    EXPECT_EQ(h, c.height);
    // Colour type 6 in the header: 8-bit RGBA, so transparency comes from alpha.
    std::vector<unsigned char> bytes = readBytes(kSet + c.path);
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], 8);
    EXPECT_EQ(bytes[25], 6);
  }
}

// Everything outside a sprite's figure is fully transparent, so the tiles and
// the figures never draw a box around themselves.
TEST(Assets, SpritesHaveTransparentCornersAndSolidTiles) {
  startHeadlessLibrary();
  struct Case {
    std::string path;
    bool cornersClear;
  };
  const Case cases[] = {
      {"set/bexo.png", true},
      {"set/stageData/1yen/0.png", true},
      {"set/stageData/qupri_walk@14fps/qupri_walk_1.png", true},
      {"set/stageData/block.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    lib::clearScreen();
    lib::drawBox(0, 0, 100, 100, lib::colour(0, 255, 0), 1);
    lib::drawImage(0, 0, lib::loadImage(c.path.c_str(), 0), 1);
    int w = 0, h = 0;
    lib::imageSize(lib::loadImage(c.path.c_str(), 0), &w, &h);
    const int corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
    for (const auto& at : corners) {
      std::uint32_t p = lib::testing::pixel(at[0], at[1]) & 0xffffff;
      if (c.cornersClear) {
        EXPECT_EQ(p, 0x00ff00u) << at[0] << "," << at[1];
      } else {
        EXPECT_NE(p, 0x00ff00u) << at[0] << "," << at[1];
      }
    }
  }
}

struct SoundCase {
  std::string path;
  bool music;
};

const std::vector<SoundCase> kSounds = {
    {"set/soundData/ジャンプ音６.ogg", false},
    {"set/soundData/コインが何かに当たったときに出る音.ogg", false},
    {"set/soundData/コインを集めるときの音.ogg", false},
    {"set/soundData/メニュー画面%e3%80%80選択３.ogg", false},
    {"set/soundData/メニュー画面%e3%80%80決定.ogg", false},
    {"set/soundData/草原bgm.ogg", true},
    {"set/soundData/ラストステージbgm.ogg", true},
    {"set/soundData/startBGM.ogg", true},
};

// An Ogg Vorbis file decoded whole: its samples per channel, its rate and its
// comment tags.
struct DecodedSound {
  bool opened = false;
  long rate = 0;
  std::vector<std::vector<float>> channels;
  std::map<std::string, std::string> tags;
  long frames() const { return channels.empty() ? 0 : static_cast<long>(channels[0].size()); }
};

DecodedSound decodeSound(const std::string& path) {
  DecodedSound sound;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return sound;
  vorbis_info* info = ov_info(&file, -1);
  if (info) {
    sound.opened = true;
    sound.rate = info->rate;
    sound.channels.resize(static_cast<size_t>(info->channels));
    vorbis_comment* comment = ov_comment(&file, -1);
    for (int i = 0; comment && i < comment->comments; ++i) {
      std::string entry(comment->user_comments[i], comment->comment_lengths[i]);
      auto eq = entry.find('=');
      if (eq != std::string::npos) sound.tags[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Decode it all: the stream must be sound to its end.
    float** pcm = nullptr;
    int section = 0;
    for (long got; (got = ov_read_float(&file, &pcm, 4096, &section)) != 0;) {
      if (got < 0) {
        sound.opened = false;
        break;
      }
      for (size_t c = 0; c < sound.channels.size(); ++c)
        sound.channels[c].insert(sound.channels[c].end(), pcm[c], pcm[c] + got);
    }
  }
  ov_clear(&file);
  return sound;
}

// Effects are short; musics last 15 to 40 seconds. The library holds the
// effects in memory and streams the musics, at the game's exact paths.
TEST(Assets, EffectsAreShortAndHeldMusicsLongAndStreamed) {
  startHeadlessLibrary();
  for (const SoundCase& c : kSounds) {
    SCOPED_TRACE(c.path);
    const lib::testing::SoundState state = lib::testing::soundState(lib::loadSound(c.path.c_str(), 3, -1));
    EXPECT_TRUE(state.valid);
    EXPECT_EQ(state.streamed, c.music);
    const DecodedSound sound = decodeSound(kSet + c.path);
    ASSERT_TRUE(sound.opened);
    EXPECT_EQ(sound.rate, 44100);
    const long samples = sound.frames();
    EXPECT_EQ(state.lengthFrames, samples);
    // No click: an effect fades out to silence, and a music's end runs on into
    // its beginning without a jump.
    for (const std::vector<float>& channel : sound.channels) {
      ASSERT_FALSE(channel.empty());
      if (c.music) {
        EXPECT_LT(std::fabs(channel.back() - channel.front()), 0.05f);
      } else {
        EXPECT_LT(std::fabs(channel.back()), 0.01f);
      }
    }
    if (c.music) {
      EXPECT_GE(samples, 15 * 44100);
      EXPECT_LE(samples, 40 * 44100);
    } else {
      EXPECT_GT(samples, 0);
      EXPECT_LE(samples, 44100);
      EXPECT_EQ(sound.tags.count("LOOPSTART"), 0u);
    }
  }
}

// The loudness of `width` frames from `first` on, all channels together, in
// dB below full scale; frames past the end come round from the start, as the
// loop plays them.
double windowLevelDb(const DecodedSound& sound, long first, long width) {
  const long n = sound.frames();
  double sum = 0.0;
  for (const std::vector<float>& channel : sound.channels)
    for (long i = 0; i < width; ++i) {
      const double v = channel[static_cast<size_t>((first + i) % n)];
      sum += v * v;
    }
  const double meanSquare = sum / static_cast<double>(width * static_cast<long>(sound.channels.size()));
  return meanSquare > 0.0 ? 10.0 * std::log10(meanSquare) : -400.0;
}

// The musics play round and round, so they must flow: stereo, with something
// sounding all the time. Cut into 5 ms windows laid end to end round the loop,
// at most one window in 200 is quieter than -40 dBFS, and the join of the end
// with the start never is, wherever a window falls across it. Each music loops
// from LOOPSTART over LOOPLENGTH frames, which cover the whole file, and stays
// small on disk.
TEST(Assets, MusicsAreStereoAndNeverFallSilent) {
  constexpr long kWindow = 44100 * 5 / 1000;
  constexpr double kQuietDb = -40.0;
  for (const SoundCase& c : kSounds) {
    if (!c.music) continue;
    SCOPED_TRACE(c.path);
    std::ifstream file(kSet + c.path, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(file);
    EXPECT_LT(static_cast<long>(file.tellg()), 400000L);
    const DecodedSound sound = decodeSound(kSet + c.path);
    ASSERT_TRUE(sound.opened);
    EXPECT_EQ(sound.channels.size(), 2u);
    const long n = sound.frames();
    ASSERT_GT(n, kWindow);
    EXPECT_EQ(sound.tags.count("LOOPSTART") ? sound.tags.at("LOOPSTART") : "", "0");
    EXPECT_EQ(sound.tags.count("LOOPLENGTH") ? sound.tags.at("LOOPLENGTH") : "", std::to_string(n));

    long windows = 0, quiet = 0;
    for (long first = 0; first < n; first += kWindow, ++windows)
      quiet += windowLevelDb(sound, first, kWindow) < kQuietDb;
    EXPECT_LE(200 * quiet, windows) << quiet << " of " << windows << " windows are quieter than " << kQuietDb
                                    << " dBFS";
    for (long into = 1; into < kWindow; ++into) {
      const double level = windowLevelDb(sound, n - kWindow + into, kWindow);
      EXPECT_GE(level, kQuietDb) << "the window " << into << " frames into the start";
      if (level < kQuietDb) break;
    }
  }
}

// The stage files: exactly 3000 plain integers of known codes, one start, a
// door, a solid frame so the player can never leave the map, and no column of
// hidden solids.
TEST(Assets, StageFilesAreCompleteAndClosed) {
  for (int n = 1; n <= 5; ++n) {
    std::string path = "set/stageData/stage" + std::to_string(n) + ".txt";
    SCOPED_TRACE(path);
    std::ifstream in(kSet + path);
    ASSERT_TRUE(in);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<int> codes;
    for (size_t i = 0; i < text.size();) {
      if (std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      ASSERT_GT(end, i) << "not a plain integer at offset " << i;
      codes.push_back(std::stoi(text.substr(i, end - i)));
      i = end;
    }
    ASSERT_EQ(codes.size(), 3000u);
    std::map<int, int> count;
    for (int code : codes) ++count[code];
    for (const auto& [code, times] : count) EXPECT_TRUE(code <= 5 || code == 9) << "code " << code;
    EXPECT_EQ(count[4], 1);
    EXPECT_GE(count[5], 1);
    EXPECT_GE(count[2], 1);
    EXPECT_GE(count[3], 1);
    auto solid = [&](int r, int c) { return codes[100 * r + c] == 1 || codes[100 * r + c] == 9; };
    for (int c = 0; c < 100; ++c) EXPECT_TRUE(solid(0, c) && solid(29, c)) << "column " << c;
    for (int r = 0; r < 30; ++r) EXPECT_TRUE(solid(r, 0) && solid(r, 99)) << "row " << r;
    // Hidden solids are single secret steps: two stacked would be a wall the
    // player walks into without seeing it.
    for (int r = 0; r + 1 < 30; ++r)
      for (int c = 0; c < 100; ++c)
        EXPECT_FALSE(codes[100 * r + c] == 9 && codes[100 * (r + 1) + c] == 9) << "row " << r << ", column " << c;
  }
}

// Loaded by the game itself, each stage puts the player on its start cell and
// spawns one coin and one enemy per cell.
TEST(Assets, StagesLoadThroughTheGame) {
  startHeadlessLibrary();
  auto stage = makeStage();
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    stage->items.clear();
    stage->enemies.clear();
    stage->loadStage("stageData", std::to_string(n));
    int coins = 0, enemies = 0, startRow = -1, startColumn = -1;
    for (int i = 0; i < kGridCells; ++i) {
      int code = stage->grid[i].code;
      coins += code == kTileCoin;
      enemies += code == kTileEnemy;
      if (code == kTilePlayerStart) {
        startRow = i / kGridColumns;
        startColumn = i % kGridColumns;
      }
    }
    EXPECT_EQ(static_cast<int>(stage->items.size()), coins);
    EXPECT_EQ(static_cast<int>(stage->enemies.size()), enemies);
    EXPECT_EQ(stage->player.x, 40 * startColumn);
    EXPECT_EQ(stage->player.y, 40 * startRow);
    EXPECT_NE(stage->blockImage, -1);
    EXPECT_NE(stage->backgroundImage, -1);
  }
}

}  // namespace
