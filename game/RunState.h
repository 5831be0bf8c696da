// Values that the game keeps for the whole run of the program: they start at
// fixed values when the program starts and no stage load, death or new game
// resets them.
#pragma once

struct Pulse {
  int level = 0;   // 0..25
  int step = 1;    // +1 or -1
  // One step of the pulse: 1, 2, ..., 25, 25, 24, ..., 0, 0, 1, ...
  void advance();
};

struct RunState {
  // Enemies: the shared decision and the walk animation counter.
  int holdingDecision = 0;
  int holdCount = 0;
  int enemyWalkFrame = 0;

  // Firing: the aim (set to 10 x facing at the first call) and the latch.
  bool aimStarted = false;
  float aimX = 0.0f;
  float aimY = 0.0f;
  int fireLatch = 0;

  // Play drawing: the player's walk image and the hurt blink.
  int walkFrame = 0;
  int blinkCounter = 0;

  // The play state of the play screen and its stage transition.
  int stageNumber = 1;
  int playRunning = 1;
  int fadingOut = 1;
  int fadeOutLevel = 255;
  int fadeInLevel = 0;
  int stageChangePending = 1;

  // The pulsing "push A or Z" of the game-over and clear screens.
  Pulse gameOverPulse;
  Pulse clearPulse;
};

// The run's one set of these values.
RunState& runState();
// Back to the values of program start (for tests that play several runs).
void resetRunState();
