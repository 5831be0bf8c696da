// Stage files: their layouts and their faults, spawning, and the resources a
// long run of loads holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/stage_fixture.h"

namespace {

class StageLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startHeadlessLibrary();
    play_fixture::writeSolidPng("set/stageData/block.png", 40, 40, 0x996633u);
    play_fixture::writeSolidPng("set/bexo.png", 40, 40, 0xffcc00u);
    for (int i = 1; i <= 5; ++i) {
      play_fixture::writeSolidPng("set/stageData/" + std::to_string(i) + ".png", 8, i, 0x3366ffu);
    }
    stage = makeStage();
  }

  void writeStage(const std::string& number, const std::string& text) {
    writeFile("set/stageData/stage" + number + ".txt", text);
  }
  // What play does between stages: the lists are emptied before a load.
  void emptyLists() {
    stage->items.clear();
    stage->enemies.clear();
    stage->shots.clear();
  }

  ScratchDir assets;  // the working directory while the test runs
  std::unique_ptr<Stage> stage;
};

// A busy stage with every kind of code, negative ones included.
std::vector<int> busyCodes() {
  std::vector<int> codes(kGridCells);
  for (int i = 0; i < kGridCells; ++i) codes[i] = (i * 7) % 13 - 1;  // -1 .. 11
  return codes;
}

TEST_F(StageLoadTest, LayoutsOfTheSameValuesGiveTheSameGrid) {
  const std::vector<int> codes = busyCodes();
  for (StageLayout layout : {StageLayout::kRowsOfHundred, StageLayout::kOneLine, StageLayout::kOnePerLine}) {
    emptyLists();
    for (Cell& cell : stage->grid) cell.code = 99;
    writeStage("1", stageText(codes, layout));
    stage->loadStage("stageData", "1");
    EXPECT_EQ(gridCodes(*stage), codes) << static_cast<int>(layout);
  }
}

TEST_F(StageLoadTest, ReadsTheThreeFilesOfTheNamedStage) {
  writeStage("3", stageText(stageCodes({{0, 0, 1}})));
  stage->loadStage("stageData", "3");
  int width = 0, height = 0;
  ASSERT_EQ(lib::imageSize(stage->blockImage, &width, &height), 0);
  EXPECT_EQ(width, 40);
  ASSERT_EQ(lib::imageSize(stage->backgroundImage, &width, &height), 0);
  EXPECT_EQ(height, 3) << "not the background of stage 3";
  EXPECT_EQ(stage->grid[0].code, 1);

  // Another folder has none of these files.
  stage->loadStage("otherData", "3");
  EXPECT_EQ(stage->blockImage, -1);
  EXPECT_EQ(stage->backgroundImage, -1);
}

// How far a file is read, and what the cells it does not reach keep.
TEST_F(StageLoadTest, CellsBeyondTheLastValueReadKeepTheirCodes) {
  const std::vector<int> after(kGridCells, 9);

  struct Case {
    const char* name;
    std::string text;
    int newCells;  // cells in reading order that take the file's codes
  };
  std::string tenThenComma;
  for (int i = 0; i < 10; ++i) tenThenComma += "9 ";
  tenThenComma += ", 9 9 9\n";
  std::string tenThenCommaGlued = "9 9 9 9 9 9 9 9 9 9, 9";
  const Case cases[] = {
      {"all values", stageText(after), kGridCells},
      {"more than 3000 values", stageText(after) + " 4 4 4 2 3\n1 1", kGridCells},
      {"2950 values", stageText(std::vector<int>(2950, 9)), 2950},
      {"a comma after the tenth value", tenThenComma, 10},
      {"a comma glued to the tenth value", tenThenCommaGlued, 10},
      {"a letter", "9 9 9 x 9", 3},
      {"an empty file", "", 0},
  };
  for (const Case& c : cases) {
    for (Cell& cell : stage->grid) cell.code = 1;
    writeStage("1", c.text);
    stage->loadStage("stageData", "1");
    const std::vector<int> codes = gridCodes(*stage);
    for (int i = 0; i < kGridCells; ++i) {
      const int code = i < c.newCells ? 9 : 1;
      ASSERT_EQ(codes[i], code) << c.name << ": cell " << i;
      ASSERT_EQ(stage->grid[i].spawnFlag, code >= 2 ? 0 : -1) << c.name << ": cell " << i;
    }
  }
}

// Codes that are no coin, enemy or start create nothing; their flags tell
// which were candidates for spawning.
TEST_F(StageLoadTest, OnlyCoinEnemyAndStartCellsSpawn) {
  struct Case {
    int code;
    int flag;
  };
  const Case cases[] = {{-1, -1}, {0, -1}, {1, -1}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {-7, -1}};
  for (const Case& c : cases) {
    emptyLists();
    stage->player.x = 80;
    stage->player.y = 80;
    writeStage("1", stageText(stageCodes({{3, 4, c.code}, {10, 50, c.code}})));
    stage->loadStage("stageData", "1");
    EXPECT_TRUE(stage->items.empty()) << c.code;
    EXPECT_TRUE(stage->enemies.empty()) << c.code;
    EXPECT_EQ(stage->player.x, 80) << c.code;
    EXPECT_EQ(stage->player.y, 80) << c.code;
    EXPECT_EQ(stage->grid[cellIndex(3, 4)].spawnFlag, c.flag) << c.code;
  }
}

TEST_F(StageLoadTest, SpawnsCoinsEnemiesAndThePlayerInReadingOrder) {
  // The grid has been moved by the camera: things spawn where the cells are now.
  for (Cell& cell : stage->grid) {
    cell.x -= 1000;
    cell.y -= 300;
  }
  writeStage("1", stageText(stageCodes({{2, 7, 2}, {1, 9, 2}, {2, 3, 3}, {1, 60, 3}, {4, 1, 4}, {12, 80, 4},
                                        {12, 90, 2}})));
  stage->player.health = 3;
  stage->player.yen = 35;
  stage->loadStage("stageData", "1");

  ASSERT_EQ(stage->items.size(), 3u);
  const int coins[3][2] = {{9, 1}, {7, 2}, {90, 12}};
  for (int i = 0; i < 3; ++i) {
    const Item& coin = stage->items[i];
    EXPECT_EQ(coin.x, 40 * coins[i][0] - 1000) << i;
    EXPECT_EQ(coin.y, 40 * coins[i][1] - 300) << i;
    EXPECT_EQ(coin.width, 40);
    EXPECT_EQ(coin.height, 40);
    EXPECT_EQ(coin.value, 5);
    EXPECT_NE(coin.image, -1);
    EXPECT_EQ(coin.image, stage->items[0].image) << "coins share the coin image";
  }
  ASSERT_EQ(stage->enemies.size(), 2u);
  EXPECT_EQ(stage->enemies[0].x, 40 * 60 - 1000);
  EXPECT_EQ(stage->enemies[0].y, 40 * 1 - 300);
  EXPECT_EQ(stage->enemies[1].x, 40 * 3 - 1000);
  EXPECT_EQ(stage->enemies[1].y, 40 * 2 - 300);

  // Of two start cells the later one wins; both are marked placed.
  EXPECT_EQ(stage->player.x, 40 * 80 - 1000);
  EXPECT_EQ(stage->player.y, 40 * 12 - 300);
  EXPECT_EQ(stage->grid[cellIndex(4, 1)].spawnFlag, 1);
  EXPECT_EQ(stage->grid[cellIndex(12, 80)].spawnFlag, 1);
  EXPECT_EQ(stage->grid[cellIndex(2, 7)].spawnFlag, 0);
  EXPECT_EQ(stage->player.health, 50);
  EXPECT_EQ(stage->player.yen, 35);
}

// A short file over an earlier stage spawns the earlier stage's things among
// the cells it does not reach.
TEST_F(StageLoadTest, AShortFileRespawnsWhatTheUnreadCellsHold) {
  writeStage("1", stageText(stageCodes({{0, 5, 2}, {29, 60, 2}, {29, 70, 3}, {29, 99, 4}, {29, 40, 3}})));
  stage->loadStage("stageData", "1");
  emptyLists();
  writeStage("2", stageText(std::vector<int>(2950, 0)));
  stage->player.x = 0;
  stage->loadStage("stageData", "2");
  EXPECT_EQ(stage->grid[cellIndex(0, 5)].code, 0);
  ASSERT_EQ(stage->items.size(), 1u);
  EXPECT_EQ(stage->items[0].x, 40 * 60);
  ASSERT_EQ(stage->enemies.size(), 1u);
  EXPECT_EQ(stage->enemies[0].x, 40 * 70);
  EXPECT_EQ(stage->player.x, 40 * 99);
  EXPECT_EQ(stage->player.y, 40 * 29);
}

// After a death stage 1 is loaded again; through a door to a stage without a
// file, the previous layout comes back. Either way the coins collected and
// the enemies shot before are all back, new.
TEST_F(StageLoadTest, ALoadBringsBackEveryCoinAndEnemyOfItsLayout) {
  struct Case {
    const char* name;
    const char* next;
    int backgroundHeight;  // tells which stage's background was loaded
  };
  for (const Case& c : {Case{"stage 1 again", "1", 1}, Case{"a stage without its file", "4", 4}}) {
    writeStage("1", stageText(stageCodes({{3, 3, 1}, {3, 4, 5}, {5, 5, 2}, {5, 6, 2}, {6, 6, 3}, {7, 2, 4}})));
    stage->loadStage("stageData", "1");
    ASSERT_EQ(stage->items.size(), 2u);
    ASSERT_EQ(stage->enemies.size(), 1u);
    stage->items[0].value = 0;   // collected
    stage->enemies.removeAt(0);  // shot
    stage->player.x = 1234;
    stage->player.health = 20;
    emptyLists();

    stage->loadStage("stageData", c.next);
    EXPECT_EQ(stage->grid[cellIndex(3, 3)].code, 1) << c.name;
    EXPECT_EQ(stage->grid[cellIndex(3, 4)].code, 5) << c.name;
    ASSERT_EQ(stage->items.size(), 2u) << c.name;
    EXPECT_EQ(stage->items[0].value, 5) << c.name;
    EXPECT_EQ(stage->items[1].value, 5) << c.name;
    EXPECT_EQ(stage->enemies.size(), 1u) << c.name;
    EXPECT_EQ(stage->player.x, 80) << c.name;
    EXPECT_EQ(stage->player.y, 280) << c.name;
    EXPECT_EQ(stage->player.health, 50) << c.name;
    int width = 0, height = 0;
    ASSERT_EQ(lib::imageSize(stage->backgroundImage, &width, &height), 0);
    EXPECT_EQ(height, c.backgroundHeight) << c.name;
    emptyLists();
  }
}

TEST_F(StageLoadTest, TheFirstStageOfARunWithoutItsFileIsEmpty) {
  stage->loadStage("stageData", "1");
  EXPECT_EQ(gridCodes(*stage), std::vector<int>(kGridCells, 0));
  EXPECT_TRUE(stage->items.empty());
  EXPECT_TRUE(stage->enemies.empty());
  EXPECT_EQ(stage->player.x, 80);
  EXPECT_EQ(stage->player.y, 80);
}

// Loading again and again (each game, each death) holds no more handles and
// no more list storage than one load.
TEST_F(StageLoadTest, RepeatedLoadsKeepTheHandleTableFlat) {
  for (int i = 0; i < 3; ++i) {
    play_fixture::writeSolidPng("set/stageData/1yen/" + std::to_string(i) + ".png", 40, 40, 0xff0000u >> (8 * i));
  }
  writeStage("1", stageText(busyCodes()));
  writeStage("2", stageText(stageCodes({{1, 1, 2}, {1, 2, 3}, {2, 2, 4}})));

  stage->loadStage("stageData", "1");
  const std::size_t coins = stage->items.size();
  const std::size_t enemies = stage->enemies.size();
  ASSERT_GT(coins, 100u);
  ASSERT_GT(enemies, 100u);
  EXPECT_NE(stage->enemies[0].images[2], -1);
  emptyLists();
  stage->loadStage("stageData", "2");
  emptyLists();
  const int handles = lib::testing::handleCount();

  for (int i = 0; i < 100; ++i) {
    stage->loadStage("stageData", i % 2 == 0 ? "1" : "2");
    if (i % 2 == 0) {
      ASSERT_EQ(stage->items.size(), coins);
      ASSERT_EQ(stage->enemies.size(), enemies);
    }
    emptyLists();
    ASSERT_EQ(lib::testing::handleCount(), handles) << "after load " << i + 1;
  }
  EXPECT_EQ(stage->items.capacity(), 0u);
  EXPECT_EQ(stage->enemies.capacity(), 0u);
}

// The game's own stages: each file's coins and enemies are on the lists after
// its load.
class ShippedStagesTest : public ::testing::Test {
 protected:
  void SetUp() override { startHeadlessLibrary(); }
};

// Counts codes 2 and 3 among the first 3000 values the way a "%d" reader sees
// them: reading stops at the first thing that is not a number.
void countSpawns(const std::string& path, int* coins, int* enemies) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  const char* p = s.c_str();
  *coins = *enemies = 0;
  for (int i = 0; i < kGridCells; ++i) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p) break;
    p = end;
    if (value == 2) ++*coins;
    if (value == 3) ++*enemies;
  }
}

TEST_F(ShippedStagesTest, EachStageHoldsTheCoinsAndEnemiesOfItsFile) {
  auto stage = makeStage();
  for (int number = 1; number <= 5; ++number) {
    const std::string path = "set/stageData/stage" + std::to_string(number) + ".txt";
    ASSERT_TRUE(std::ifstream(path)) << path << " is missing: the tests run from the source folder";
    int coins = 0, enemies = 0;
    countSpawns(path, &coins, &enemies);
    stage->loadStage("stageData", std::to_string(number));
    EXPECT_EQ(stage->items.size(), static_cast<std::size_t>(coins)) << path;
    EXPECT_EQ(stage->enemies.size(), static_cast<std::size_t>(enemies)) << path;
    RecordProperty("stage" + std::to_string(number), std::to_string(coins) + " coins, " +
                                                         std::to_string(enemies) + " enemies");
    stage->items.clear();
    stage->enemies.clear();
  }
}

}  // namespace
