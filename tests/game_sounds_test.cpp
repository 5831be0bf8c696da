// The game's sounds: which file each one is loaded from, and how the game
// plays its effects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/Game.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/play_fixture.h"

namespace {

struct SoundFile {
  const char* role;
  const char* path;
};
// The "%e3%80%80" of the two menu sounds is part of the names on disk.
const SoundFile kSoundFiles[] = {
    {"jump", "set/soundData/ジャンプ音６.ogg"},
    {"hit", "set/soundData/コインが何かに当たったときに出る音.ogg"},
    {"pick-up", "set/soundData/コインを集めるときの音.ogg"},
    {"grassland music", "set/soundData/草原bgm.ogg"},
    {"last-stage music", "set/soundData/ラストステージbgm.ogg"},
    {"menu select", "set/soundData/メニュー画面%e3%80%80選択３.ogg"},
    {"decide", "set/soundData/メニュー画面%e3%80%80決定.ogg"},
    {"title music", "set/soundData/startBGM.ogg"},
};

// The handles of the stage's and the title's sounds, by role.
std::vector<std::pair<std::string, int>> soundHandles(const Stage& stage, const TitleMenu& title) {
  return {{"jump", stage.player.jumpSound},         {"hit", stage.hitSound},
          {"pick-up", stage.pickupSound},           {"grassland music", stage.grasslandMusic},
          {"last-stage music", stage.lastStageMusic}, {"menu select", title.selectSound},
          {"decide", title.decideSound},            {"title music", title.music}};
}

class GameSounds : public ::testing::Test {
 protected:
  void SetUp() override { play_fixture::startLibrary(); }
  void TearDown() override {
    lib::testing::unscriptPad();
    lib::testing::useRealClock();
  }
};

// With only one sound file present, only the sound of that file's role loads.
TEST_F(GameSounds, EachSoundIsLoadedFromItsOwnFile) {
  for (const SoundFile& file : kSoundFiles) {
    play_fixture::ScratchDir scratch;
    play_fixture::copyFixture("tone.ogg", file.path);
    const auto stage = std::make_unique<Stage>();
    const TitleMenu title;
    for (const auto& [role, handle] : soundHandles(*stage, title)) {
      EXPECT_EQ(handle != -1, role == file.role) << "the " << role << " sound, with only " << file.path;
    }
  }
}

// Every effect starts from its beginning each time it is played: the second
// play starts the next buffer at 0, not where the first one has reached.
TEST_F(GameSounds, EachEffectStartsFromItsBeginningEveryTime) {
  play_fixture::ScratchDir scratch;
  for (const SoundFile& file : kSoundFiles) play_fixture::copyFixture("tone.ogg", file.path);
  lib::testing::useHeadless();
  lib::testing::setClock(1000);
  lib::testing::scriptPad(0);
  Game game;
  ASSERT_EQ(game.startUp(), 0);
  Stage& stage = *game.stage;
  TitleMenu& title = *game.title;
  auto addShot = [&](int x, int y, int vx) {
    auto shot = std::make_unique<Shot>();
    shot->x = x;
    shot->y = y;
    shot->vx = vx;
    stage.shots.append(std::move(shot));
  };
  // Runs one frame of the loop with the pad held as given.
  auto frameWith = [&](int pad) {
    lib::testing::scriptPad(pad);
    EXPECT_TRUE(game.frame());
    lib::testing::scriptPad(0);
  };

  struct Effect {
    const char* name;
    int sound;
    std::function<void()> play;
  };
  const Effect effects[] = {
      {"jump", stage.player.jumpSound, [&] { stage.player.onJump(); }},
      {"hit (on an enemy)", stage.hitSound,
       [&] {
         addShot(300, 300, 0);
         stage.enemies.append(std::make_unique<Enemy>(300, 300));
         stage.moveShots();
       }},
      {"hit (on a tile)", stage.hitSound,
       [&] {
         stage.grid[cellIndex(2, 3)].code = kTileBlock;  // at (120, 80), where the grid was built
         addShot(100, 100, 20);
         stage.moveShots();
       }},
      {"pick-up", stage.pickupSound,
       [&] {
         stage.items.append(std::make_unique<Item>(Item{stage.player.x, stage.player.y, 40, 40, 5, -1}));
         stage.collectCoins();
       }},
      {"menu select", title.selectSound,
       [&] {
         lib::testing::scriptPad(lib::kPadDown);
         title.update();
         lib::testing::scriptPad(0);
         title.update();
       }},
      {"decide", title.decideSound,
       [&] {
         game.screen = kScreenTitle;
         title.selection = 0;
         frameWith(0);
         frameWith(lib::kPadButton1);  // "start"
       }},
  };
  lib::testing::mixFrames(0);  // the sounds move on only when mixed here
  for (const Effect& effect : effects) {
    ASSERT_TRUE(lib::testing::soundState(effect.sound).valid) << effect.name;
    effect.play();
    lib::testing::mixFrames(1000);
    const int next = lib::testing::soundState(effect.sound).nextBuffer;
    effect.play();
    const lib::testing::BufferState second = lib::testing::soundState(effect.sound).buffers[next];
    ASSERT_TRUE(second.playing) << "the " << effect.name << " sound was not played again";
    EXPECT_EQ(second.position, 0) << "the " << effect.name << " sound starts from its beginning each time";
  }
}

}  // namespace
