/*
 * Moves one box across the tile grid, one frame at a time. move reads the frame's input through
 * the virtual input, accelerates, runs the jump rules, and applies friction, the fall and rise
 * limits and gravity. Only then does it take the box's corners now and one step ahead. collide
 * turns each tile contact into a speed that stops the box at that tile's edge, so x and y change
 * only afterwards, in advance. onGround is cleared by updateCorners and set again only by a floor
 * contact, so jump and the acceleration choice read the previous frame's contact.
 */
#include "game/Object.h"

#include "game/TileContact.h"

#include <climits>
#include <cstdint>

namespace {

constexpr float kGroundAcceleration = 0.5f;
constexpr float kAirAcceleration = 0.3f;
constexpr double kFriction = 0.15;
constexpr float kFallLimit = 6.0f;
constexpr float kRiseLimit = -39.0f;
constexpr double kGravity = 0.5;
constexpr float kTakeOffSpeed = -15.0f;
constexpr double kBlockGroundFriction = 0.02;
constexpr double kBlockWallDamping = 0.05;

// Friction on one speed component: 0.15 toward zero, in double precision from
// the float and rounded back; what is left inside the rest band becomes 0.
float applyFriction(float v) {
  // For example, 0.2 becomes 0.05, which falls inside the rest band and becomes 0, while -1.0
  // becomes -0.85.
  if (v > 0.0f) {
    v = static_cast<float>(static_cast<double>(v) - kFriction);
  } else if (v < 0.0f) {
    v = static_cast<float>(static_cast<double>(v) + kFriction);
  }
  const double wide = v;
  if (wide > -kFriction && wide < kFriction) v = 0.0f;
  return v;
}

// v - v * share, taken in double precision from the float.
float reduce(float v, double share) {
  const double wide = v;
  return static_cast<float>(wide - wide * share);
}

// position + speed, summed in single precision and truncated toward zero.
// A sum beyond the int range stays at its end rather than wrapping.
int advance(int position, float speed) {
  const float sum = static_cast<float>(position) + speed;
  // A NaN sum fails both comparisons and leaves the position unchanged.
  if (!(sum > -2147483648.0f)) return sum != sum ? position : INT_MIN;
  if (!(sum < 2147483648.0f)) return INT_MAX;
  // The conversion truncates toward zero: 10 + (-0.5) gives 9, and -5 + 0.5 gives -4.
  return static_cast<int>(sum);
}

}  // namespace

void Object::input() {
  upHeld = 0;
  downHeld = 0;
  rightHeld = 0;
  leftHeld = 0;
  jumpHeld = 0;
  dashHeld = 0;
}

void Object::onJump() {}

int Object::move(const Grid& grid) {
  input();

  const float acceleration = onGround == 1 ? kGroundAcceleration : kAirAcceleration;
  // The check comes before the step, so the speed can pass topSpeed once: 3.8 + 0.5 gives 4.3, and
  // friction then leaves 4.15.
  if (rightHeld == 1 && leftHeld == 0 && vx < topSpeed) vx = vx + acceleration;
  if (rightHeld == 0 && leftHeld == 1 && vx > -topSpeed) vx = vx - acceleration;

  jump();

  // This is set after acceleration, so this frame's dash button limits the next frame's
  // acceleration.
  topSpeed = dashHeld == 1 ? dashSpeed : walkSpeed;

  vx = applyFriction(vx);
  // The limits act before friction and gravity, so collide can see a fall speed of 6 - 0.15 + 0.5
  // = 6.35.
  if (vy > kFallLimit) vy = kFallLimit;
  if (vy < kRiseLimit) vy = kRiseLimit;
  vy = applyFriction(vy);

  if (vx < 0.0f) facing = -1;
  if (vx > 0.0f) facing = 1;

  vy = static_cast<float>(static_cast<double>(vy) + kGravity);

  updateCorners();
  const int metDoor = collide(grid);

  x = advance(x, vx);
  y = advance(y, vy);
  return metDoor;
}

void Object::jump() {
  // A take-off needs jump pressed again after a grounded release, so holding jump does not jump
  // again.
  if (onGround == 1 && jumpArmed == 1 && jumpHeld == 1) {
    vy = kTakeOffSpeed;
    onJump();
    jumping = 1;
    jumpArmed = 0;
  }
  if (onGround == 0 && jumpHeld == 1) jumpArmed = 0;
  if (jumpHeld == 0) {
    if (onGround == 1) jumpArmed = 1;
    // Releasing jump any time after a take-off zeroes vy once, which cuts a rise short.
    if (jumping == 1) vy = 0.0f;
    jumping = 0;
  }
}

void Object::updateCorners() {
  onGround = 0;
  // The far edges are summed in 64 bits so that no position can overflow.
  const float left = static_cast<float>(x);
  const float top = static_cast<float>(y);
  const float right = static_cast<float>(static_cast<std::int64_t>(x) + width);
  const float bottom = static_cast<float>(static_cast<std::int64_t>(y) + height);
  corners[0] = {left, top};
  corners[1] = {right, top};
  corners[2] = {left, bottom};
  corners[3] = {right, bottom};
  // The corners must use this frame's final vx and vy, because collide measures contacts against
  // the step ahead.
  for (int i = 0; i < 4; ++i) {
    nextCorners[i] = {corners[i].x + vx, corners[i].y + vy};
  }
}

int Object::collide(const Grid& grid) {
  const TileBox<float> box{corners[0].x,     corners[0].y,     corners[3].x,
                           corners[3].y,     nextCorners[0].x, nextCorners[0].y,
                           nextCorners[3].x, nextCorners[3].y};
  int metDoor = 0;
  forEachCellInWindow(grid, x, y, [&](const Cell& cell) {
    if (cell.code != kTileBlock && cell.code != kTileHiddenSolid && cell.code != kTileDoor) {
      return true;
    }
    const TileEdges<float> edges = cellEdges<float>(cell);
    const TileContact contact = tileContact(box, edges);
    if (contact == TileContact::kNone) return true;
    // A door never blocks motion.
    if (cell.code == kTileDoor) {
      if (upHeld == 1) metDoor = 1;
      return true;
    }
    const bool block = cell.code == kTileBlock;
    switch (contact) {
      case TileContact::kCeiling:
        // The speed becomes the gap to the edge, so advance lands the box on it: with a floor at
        // 200 and a bottom at 195, a vy of 6.35 becomes 5.
        vy = edges.bottom - box.top;
        break;
      case TileContact::kFloor:
        vy = edges.top - box.bottom;
        onGround = 1;
        // Only block floors slow the box by 2 percent, so 4 becomes 3.92; hidden solids do not.
        if (block) vx = reduce(vx, kBlockGroundFriction);
        break;
      case TileContact::kLeft:
        vx = edges.right - box.left;
        // Pressing into a block wall while falling slows the fall by 5 percent, so 5 becomes 4.75.
        if (block && leftHeld == 1 && vy > 0.0f) vy = reduce(vy, kBlockWallDamping);
        break;
      case TileContact::kRight:
        vx = edges.left - box.right;
        if (block && rightHeld == 1 && vy > 0.0f) vy = reduce(vy, kBlockWallDamping);
        break;
      case TileContact::kNone:
        break;
    }
    return true;
  });
  return metDoor;
}
