#include "game/Player.h"

#include "platform/library.h"

Player::Player() {
  width = 40;
  height = 80;
  x = 80;
  y = 80;
  for (int& image : walkImages) image = -1;
}

namespace {
// One pad query: whether the given bit of a fresh pad state is set, as 0 or 1.
int padBit(int bit) { return (lib::padState(lib::kPadFirstWithKeyboard) & bit) != 0 ? 1 : 0; }
}  // namespace

void Player::input() {
  upHeld = padBit(lib::kPadUp);
  downHeld = padBit(lib::kPadDown);
  rightHeld = padBit(lib::kPadRight);
  leftHeld = padBit(lib::kPadLeft);
  jumpHeld = padBit(lib::kPadButton1);
  dashHeld = padBit(lib::kPadButton5);
  fireHeld = padBit(lib::kPadButton3);

  if (state == -1 && invincibleTimer > 0) --invincibleTimer;
  if (invincibleTimer == 0) {
    state = 1;
    invincibleTimer = invincibleLength;
  }
}

void Player::onJump() { lib::playSound(jumpSound, lib::kPlayOnce, 1); }
