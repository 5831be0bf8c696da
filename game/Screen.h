// The screen numbers of the frame loop and the size of the picture drawn.
#pragma once

enum Screen : int {
  kScreenEnd = -1,
  kScreenTitle = 0,
  kScreenPlay = 1,
  kScreenGameOver = 2,
  kScreenClear = 3,
};

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
