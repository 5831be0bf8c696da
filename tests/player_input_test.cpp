// The player's pad input and the countdown of its hurt state.
#include <gtest/gtest.h>

#include "game/Player.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/headless.h"

namespace {

// Holds the seven held flags as ints so a whole expected set can be compared in one EXPECT_EQ;
// operator== requires all seven to match.
struct Flags {
  int up, down, right, left, jump, dash, fire;
  bool operator==(const Flags& o) const {
    return up == o.up && down == o.down && right == o.right && left == o.left && jump == o.jump &&
           dash == o.dash && fire == o.fire;
  }
};

// Copies the flags in the same order as Flags' fields (up, down, right, left, jump, dash, fire),
// which the brace lists in the cases rely on.
Flags flagsOf(const Player& p) {
  return {p.upHeld, p.downHeld, p.rightHeld, p.leftHeld, p.jumpHeld, p.dashHeld, p.fireHeld};
}

// Lets gtest print a failing Flags by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Flags& f) {
  return out << "up " << f.up << " down " << f.down << " right " << f.right << " left " << f.left
             << " jump " << f.jump << " dash " << f.dash << " fire " << f.fire;
}

class PlayerInput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(headless::start(), 0); }
  // Unscripts the pad so a mask scripted in one test does not carry into the next.
  void TearDown() override { lib::testing::unscriptPad(); }
};

}  // namespace

TEST_F(PlayerInput, EachFlagTakesItsOwnBit) {
  struct Case {
    int mask;
    Flags want;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0}},
      {lib::kPadUp, {1, 0, 0, 0, 0, 0, 0}},
      {lib::kPadDown, {0, 1, 0, 0, 0, 0, 0}},
      {lib::kPadRight, {0, 0, 1, 0, 0, 0, 0}},
      {lib::kPadLeft, {0, 0, 0, 1, 0, 0, 0}},
      {lib::kPadButton1, {0, 0, 0, 0, 1, 0, 0}},
      {lib::kPadButton5, {0, 0, 0, 0, 0, 1, 0}},
      {lib::kPadButton3, {0, 0, 0, 0, 0, 0, 1}},
      // Buttons 2 and 4 and the bits above the fifth button steer nothing.
      {lib::kPadButton2 | lib::kPadButton4 | ~0x1ff, {0, 0, 0, 0, 0, 0, 0}},
      {0x1ff, {1, 1, 1, 1, 1, 1, 1}},
      {lib::kPadRight | lib::kPadLeft | lib::kPadButton1, {0, 0, 1, 1, 1, 0, 0}},
  };
  // One Player serves every case, so each case also checks that input clears flags set by the mask
  // before it; after 0x1ff, for example, up, down, dash and fire must fall back to 0.
  Player player;
  for (const Case& c : cases) {
    lib::testing::scriptPad(c.mask);
    player.input();
    EXPECT_EQ(flagsOf(player), c.want) << "mask " << std::hex << c.mask;
  }
}

// A hit sets the state to -1; the countdown in input brings it back to 1 in
// the 120th call, with the timer back at its full length.
TEST_F(PlayerInput, HurtStateLastsOneHundredTwentyInputs) {
  lib::testing::scriptPad(0);
  Player player;
  for (int call = 0; call < 300; ++call) {  // not hurt: the timer rests
    player.input();
    ASSERT_EQ(player.state, 1);
    ASSERT_EQ(player.invincibleTimer, 120);
  }
  player.state = -1;
  // A hit is simulated by setting the state directly; each call lowers the timer by one, so call 1
  // leaves 119 and call 119 leaves 1.
  for (int call = 1; call <= 119; ++call) {
    player.input();
    ASSERT_EQ(player.state, -1) << call;
    ASSERT_EQ(player.invincibleTimer, 120 - call) << call;
  }
  // The 120th call ends the hurt state and refills the timer to 120.
  player.input();
  EXPECT_EQ(player.state, 1);
  EXPECT_EQ(player.invincibleTimer, 120);
}

TEST_F(PlayerInput, StartValues) {
  const Player player;
  EXPECT_EQ(player.width, 40);
  EXPECT_EQ(player.height, 80);
  EXPECT_EQ(player.x, 80);
  EXPECT_EQ(player.y, 80);
  EXPECT_EQ(player.health, 50);
  EXPECT_EQ(player.yen, 0);
  EXPECT_EQ(player.state, 1);
  EXPECT_EQ(player.invincibleTimer, 120);
  EXPECT_EQ(player.invincibleLength, 120);
  EXPECT_EQ(player.fireHeld, 0);
  EXPECT_EQ(player.jumpSound, -1);
  for (int image : player.walkImages) EXPECT_EQ(image, -1);
  EXPECT_EQ(player.facing, 1);
  EXPECT_EQ(player.onGround, 0);
  EXPECT_EQ(player.vx, 0.0f);
  EXPECT_EQ(player.topSpeed, 4.0f);
}

TEST_F(PlayerInput, TakeOffPlaysTheJumpSoundOnce) {
  Player player;
  // A returned -1 means the sound failed to load, which the next line rules out.
  player.jumpSound = lib::loadSound(BEXO_FIXTURES_DIR "/play/tone.ogg", 3, -1);
  ASSERT_NE(player.jumpSound, -1);
  lib::testing::mixFrames(0);  // nothing plays on: what starts stays playing
  player.onJump();
  const lib::testing::SoundState sound = lib::testing::soundState(player.jumpSound);
  // Counts playing buffers over all of the sound's buffers: exactly one must play and none loop,
  // so a take-off is a single unlooped play.
  int playing = 0;
  for (const lib::testing::BufferState& buffer : sound.buffers) {
    playing += buffer.playing ? 1 : 0;
    EXPECT_FALSE(buffer.looping);
  }
  EXPECT_EQ(playing, 1);
}
