#include "game/Game.h"

#include <cstdint>

#include "game/GameOver.h"
#include "platform/library.h"

namespace {
constexpr int kFramesPerWindow = 60;
constexpr int kWindowMs = 1000;

// The release gate of a screen that the first button leaves: the button acts
// only when it was seen up in an earlier frame of the same screen.
bool firstButtonActs(int& gate) {
  if ((lib::padState(lib::kPadFirstWithKeyboard) & lib::kPadButton1) == 0) {
    gate = 1;
    return false;
  }
  if (gate == 1) {
    gate = 0;
    return true;
  }
  return false;
}
}  // namespace

int Game::startUp() {
  lib::setWindowed(1);
  lib::setWindowTitle("BEXO");
  lib::setResizable(1, 1);
  lib::setScreenMode(kPictureWidth, kPictureHeight, 32, 60);
  lib::setWindowSizeRate(1.0, -1.0);
  if (lib::init() == -1) return -1;
  lib::setLogOutput(0);
  lib::setDrawTarget(lib::kBackBuffer);
  lib::setDefaultFontSize(18);
  lib::setRunWhileInactive(1);
  // Started in another folder the game runs on all the same, every load giving
  // -1; this one line on standard error tells the player why all is black.
  lib::checkFolder("set", "the game's pictures, sounds and stages");

  frameCounter = 0;
  windowStart = 0;
  measuredRate = 0.0f;

  stage = std::make_unique<Stage>();
  title = std::make_unique<TitleMenu>();
  clearScreen.clearImage = lib::loadImage("set/stageData/ClearDisplayGraph.png", 0);

  screen = kScreenTitle;
  titleGate = 0;
  gameOverGate = 0;
  clearGate = 0;

  quitBeforeFirstFrame = lib::pumpMessages() != 0;
  return 0;
}

void Game::runScreen() {
  switch (screen) {
    case kScreenTitle:
      title->update();
      if (firstButtonActs(titleGate)) {
        if (title->selection == 0) {
          title->musicVolume = 1;
          lib::stopSound(title->music);
          lib::playSound(title->decideSound, lib::kPlayOnce, 1);
          stage->loadStage("stageData", "1");
          screen = kScreenPlay;
        } else {
          screen = kScreenEnd;
        }
      }
      break;
    case kScreenPlay:
      screen = stage->playFrame();
      break;
    case kScreenGameOver:
      drawGameOver();
      if (firstButtonActs(gameOverGate)) screen = kScreenTitle;
      break;
    case kScreenClear:
      lib::setDrawBrightness(255, 255, 255);
      clearScreen.draw();
      if (firstButtonActs(clearGate)) screen = kScreenTitle;
      break;
    default:
      break;
  }
}

bool Game::frame() {
  if (lib::keyHeld(lib::kKeyEscape) != 0) return false;
  lib::clearScreen();

  // The rate is measured over windows of 60 frames.
  if (frameCounter == 0) {
    windowStart = lib::clockMs();
  } else if (frameCounter == kFramesPerWindow) {
    const int now = lib::clockMs();
    if (now >= windowStart) {
      const float elapsed = static_cast<float>(now - windowStart);
      measuredRate = 1000.0f / (elapsed / 60.0f);
    }
    // After a wrap of the clock the window is opened anew without a reading.
    frameCounter = 0;
    windowStart = now;
  }
  ++frameCounter;

  runScreen();
  if (screen == kScreenEnd) return false;

  // Each frame is aimed at its place in the window, so the truncation of
  // 1000 / 60 never adds up and a late frame is caught up by the next ones.
  const int now = lib::clockMs();
  if (now < windowStart) {
    // The clock wrapped: open a new window at the next frame.
    frameCounter = 0;
    windowStart = now;
  } else {
    const std::int64_t due = static_cast<std::int64_t>(windowStart) +
                             frameCounter * kWindowMs / kFramesPerWindow;
    const std::int64_t pause = due - now;
    if (pause > 0) lib::sleepMs(static_cast<int>(pause));
  }

  lib::drawFormattedText(590, 462, lib::colour(200, 0, 0), "%.1f", static_cast<double>(measuredRate));
  lib::flip();
  return lib::pumpMessages() == 0;
}

int Game::run() {
  if (startUp() == -1) return -1;
  if (!quitBeforeFirstFrame) {
    while (frame()) {
    }
  }
  stage.reset();
  return 0;
}
