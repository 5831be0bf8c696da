// Checking an object's horizontal speed and position at chosen frames of a run.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/Object.h"

struct Checkpoint {
  int frame;  // counted from 1
  float vx;
  int x;
};

// Calls step(n) for frames n = 1, 2, ... up to the last checkpoint and, at
// each checkpoint's frame, checks the object's vx (to the bit) and x.
template <typename Step>
void runThroughCheckpoints(const Object& object, const std::vector<Checkpoint>& checkpoints, Step step) {
  int frame = 0;
  for (const Checkpoint& want : checkpoints) {
    while (frame < want.frame) step(++frame);
    EXPECT_EQ(object.vx, want.vx) << "frame " << frame;
    EXPECT_EQ(object.x, want.x) << "frame " << frame;
  }
}
