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
// One pad query: the given bit of a fresh pad state, as 0 or 1.
int padBit(int bit) { return (lib::padState(lib::kPadFirstWithKeyboard) >> bit) & 1; }
}  // namespace

void Player::input() {
  upHeld = padBit(3);
  downHeld = padBit(0);
  rightHeld = padBit(2);
  leftHeld = padBit(1);
  jumpHeld = padBit(4);
  dashHeld = padBit(8);
  fireHeld = padBit(6);

  if (state == -1 && invincibleTimer > 0) --invincibleTimer;
  if (invincibleTimer == 0) {
    state = 1;
    invincibleTimer = invincibleLength;
  }
}

void Player::onJump() { lib::playSound(jumpSound, lib::kPlayOnce, 1); }
