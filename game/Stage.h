// Everything of play: the player, the tile grid, the gauge, the shared images
// and sounds, and the coins, enemies and shots of the current stage.
// Built once in place after the library's initialisation and never moved
// (the gauge points at the player).
#pragma once

#include <string>

#include "game/Cell.h"
#include "game/Enemy.h"
#include "game/HealthGauge.h"
#include "game/Item.h"
#include "game/OwnedList.h"
#include "game/Player.h"
#include "game/Shot.h"

class Stage {
 public:
  Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // One frame of the play screen; the next screen: kScreenPlay to go on,
  // kScreenGameOver when the player died, kScreenClear after the last door.
  int playFrame();
  // Reads set/<folder>/stage<number>.txt and the stage's images, then spawns.
  void loadStage(const std::string& folder, const std::string& number);
  void spawn();
  // The camera: moves everything so that (x, y) lands on (320, 190).
  void scroll(int x, int y);
  void draw();
  void fire();
  void touchEnemies();
  void moveEnemies();
  void drawEnemies();
  void moveShots();
  void collectCoins();

  Player player;
  Grid grid;
  HealthGauge gauge;
  int blockImage = -1;
  int doorImage = -1;
  int backgroundImage = -1;
  int pickupSound = -1;
  int hitSound = -1;
  int grasslandMusic = -1;
  int lastStageMusic = -1;
  OwnedList<Item> items;
  OwnedList<Enemy> enemies;
  OwnedList<Shot> shots;
};
