// The moving body shared by the player and the enemies: a box with a speed,
// input flags and the ground contact of the last tile collision.
#pragma once

#include "game/Cell.h"

struct Point {
  float x = 0.0f;
  float y = 0.0f;
};

class Object {
 public:
  Object() = default;
  Object(const Object&) = default;             // a copy is a plain Object
  Object& operator=(const Object&) = default;
  virtual ~Object() = default;

  // The frame's input into the six input flags (Object: all cleared).
  virtual void input();
  // Called at a take-off (Object: nothing).
  virtual void onJump();

  // One frame of motion on the grid; 1 when the box met a door while up was held.
  int move(const Grid& grid);
  void jump();
  void updateCorners();
  // Tile collision: may change vx, vy and onGround; never x or y.
  int collide(const Grid& grid);

  int width = 0;
  int height = 0;
  float walkSpeed = 4.0f;
  float dashSpeed = 6.0f;
  int state = 1;       // 1 normal, -1 hurt
  int upHeld = 0;
  int downHeld = 0;
  int rightHeld = 0;
  int leftHeld = 0;
  int jumpHeld = 0;
  int dashHeld = 0;
  int facing = 1;      // +1 right, -1 left
  int jumping = 0;
  int jumpArmed = 0;
  int onGround = 0;
  int x = 0;
  int y = 0;
  float vx = 0.0f;
  float vy = 0.0f;
  float topSpeed = 4.0f;
  Point corners[4];      // top-left, top-right, bottom-left, bottom-right
  Point nextCorners[4];  // the same moved by (vx, vy)
};
