// The test program's entry.
//
// Every test starts from what a freshly started program has, whatever ran
// before it in the same process: the game's run-long values at their start,
// no scripted pad, key or clock, no sleeps on record, the mixer on the audio
// device, no image file remembered, full brightness without blending.
#include <gtest/gtest.h>

#include "game/RunState.h"
#include "platform/library.h"
#include "platform/testing.h"

namespace {

class FreshStart : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    resetRunState();
    lib::testing::unscriptPad();
    lib::testing::scriptKey(lib::kKeyEscape, false);
    lib::testing::useRealClock();
    lib::testing::takeSleeps();
    lib::testing::mixOnDevice();
    lib::testing::forgetLoadedImages();
    lib::setDrawBrightness(255, 255, 255);
    lib::setBlendMode(lib::kBlendNone, 0);
    lib::clearScreen();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Once a test has started the library, this process holds its state and the
  // audio device's thread: a death test's child must start afresh from the
  // program, not be forked from here (which may also deadlock on that thread).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
  return RUN_ALL_TESTS();
}
