/*
 * Runs one frame of the play screen and returns the next screen number. Normal frames play the
 * music, fire and move shots, run the enemies and coins, recentre the camera and draw. A door
 * entered with up held, or play already stopped, runs the transition instead. The fade-out goes
 * from 255 down by 2 over 128 frames. On the first fade-in frame the lists are cleared and the
 * next stage is loaded. The fade-in then rises from 0 until it passes 255.
 */
#include <string>

#include "game/RunState.h"
#include "game/Screen.h"
#include "game/Stage.h"
#include "platform/library.h"

namespace {
constexpr int kStageCount = 5;
constexpr int kFadeStep = 2;
constexpr int kStageMusicVolume = 150;
constexpr int kCameraX = 320;
constexpr int kCameraY = 190;

void setBrightness(int level) { lib::setDrawBrightness(level, level, level); }
}  // namespace

int Stage::playFrame() {
  RunState& run = runState();
  // The player moves on every frame, transition frames included.
  const int enteredDoor = player.move(grid);

  // playRunning stays 0 for the whole transition, so frames after the door frame also come here.
  if (enteredDoor != 1 && run.playRunning != 0) {
    // A normal frame.
    const int music = run.stageNumber == kStageCount ? lastStageMusic : grasslandMusic;
    lib::setNextPlayVolume(kStageMusicVolume, music);
    lib::playSound(music, lib::kPlayLoop, 0);
    fire();
    moveShots();
    for (std::size_t i = 0; i < shots.size(); ++i) {
      shots[i].x += shots[i].vx;
      shots[i].y += shots[i].vy;
    }
    moveEnemies();
    touchEnemies();
    collectCoins();
    scroll(player.x, player.y);
    draw();
    if (player.health == 0) {
      lib::stopSound(grasslandMusic);
      lib::stopSound(lastStageMusic);
      items.clear();
      enemies.clear();
      shots.clear();
      run.stageNumber = 1;
      return kScreenGameOver;
    }
    return kScreenPlay;
  }

  // A frame of the stage transition: fade out, change the stage, fade in.
  // Only the player moves; the camera follows and the frame is drawn.
  lib::stopSound(grasslandMusic);
  lib::stopSound(lastStageMusic);
  run.playRunning = 0;

  bool fadeIn = true;
  if (run.fadingOut == 1) {
    setBrightness(run.fadeOutLevel);
    run.fadeOutLevel -= kFadeStep;
    // When the level goes from 1 to -1, it is reset and the fade-in starts in this same frame.
    if (run.fadeOutLevel >= 0) {
      fadeIn = false;
    } else {
      run.fadeOutLevel = 255;
    }
  }
  if (fadeIn) {
    setBrightness(run.fadeInLevel);
    run.fadeInLevel += kFadeStep;
    if (run.fadeInLevel > 255) {
      // The fade-in is complete: play resumes with the next frame.
      run.fadeInLevel = 0;
      // These re-arm the next transition, and playRunning lets the next frame run as normal play.
      run.stageChangePending = 1;
      run.fadingOut = 1;
      run.playRunning = 1;
    } else {
      run.fadingOut = 0;
      if (run.stageChangePending == 1) {
        items.clear();
        enemies.clear();
        shots.clear();
        ++run.stageNumber;
        // A sixth stage means the fifth door was passed.
        if (run.stageNumber == kStageCount + 1) {
          // Past the last door: the clear, with the fade-in left for the next game.
          run.stageNumber = 1;
          run.stageChangePending = 0;
          return kScreenClear;
        }
        loadStage("stageData", std::to_string(run.stageNumber));
        run.stageChangePending = 0;
      }
    }
  }

  scroll(player.x, player.y);
  draw();
  return kScreenPlay;
}

void Stage::scroll(int x, int y) {
  // With the player at (400, 250), dx is 80 and dy is 60, and everything shifts so the player sits
  // at (320, 190).
  const int dx = x - kCameraX;
  const int dy = y - kCameraY;
  for (Cell& cell : grid) {
    cell.x -= dx;
    cell.y -= dy;
  }
  player.x -= dx;
  player.y -= dy;
  for (std::size_t i = 0; i < enemies.size(); ++i) {
    enemies[i].x -= dx;
    enemies[i].y -= dy;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].x -= dx;
    items[i].y -= dy;
  }
  for (std::size_t i = 0; i < shots.size(); ++i) {
    shots[i].x -= dx;
    shots[i].y -= dy;
  }
}
