// The program's spine: start-up, the frame loop and the screen switch.
#pragma once

#include <memory>

#include "game/ClearScreen.h"
#include "game/Screen.h"
#include "game/Stage.h"
#include "game/TitleMenu.h"

class Game {
 public:
  // Settings, the library's initialisation (-1 when it fails), the long-lived
  // objects and the first message pump. 0 when the loop may run.
  int startUp();
  // One frame of the loop; false when the loop has ended.
  bool frame();
  // The whole program: start-up, then frames until the loop ends; -1 or 0.
  int run();
  // The current screen's work for one frame; may change `screen`.
  void runScreen();

  std::unique_ptr<Stage> stage;
  std::unique_ptr<TitleMenu> title;
  ClearScreen clearScreen;
  int screen = kScreenTitle;
  int titleGate = 0;
  int gameOverGate = 0;
  int clearGate = 0;
  int frameCounter = 0;
  int windowStart = 0;
  float measuredRate = 0.0f;
  bool quitBeforeFirstFrame = false;
};
