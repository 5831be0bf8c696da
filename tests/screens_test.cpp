#include <gtest/gtest.h>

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

constexpr int U = lib::kPadUp;
constexpr int D = lib::kPadDown;

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    play_fixture::startLibrary();
    resetRunState();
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
  for (const SelectionCase& c : cases) {
    TitleMenu title;
    for (std::size_t i = 0; i < c.pads.size(); ++i) {
      lib::testing::scriptPad(c.pads[i]);
      title.update();
      EXPECT_EQ(title.selection, c.selections[i]) << c.name << ", frame " << i + 1;
    }
  }
}

// The title music's volume climbs by one a title frame up to 170 and stays.
TEST_F(Screens, TitleMusicVolumeClimbsToItsLevel) {
  TitleMenu title;
  EXPECT_EQ(title.musicVolume, 170);
  title.update();
  EXPECT_EQ(title.musicVolume, 170);
  title.musicVolume = 1;
  title.update();
  EXPECT_EQ(title.musicVolume, 2);
  for (int i = 0; i < 300; ++i) title.update();
  EXPECT_EQ(title.musicVolume, 170);
}

}  // namespace
