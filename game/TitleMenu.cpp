#include "game/TitleMenu.h"

#include "game/GameSound.h"
#include "platform/library.h"

namespace {
// The music's volume climbs back to this after a game.
constexpr int kTitleMusicVolume = 170;

bool padHeld(int bits) {
  return (lib::padState(lib::kPadFirstWithKeyboard) & bits) != 0;
}
}  // namespace

TitleMenu::TitleMenu() {
  // The "%e3%80%80" in the two menu sound names is part of the file name on
  // disk, not an escape; the "３" of the select sound is the full-width three.
  selectSound = loadGameSound("set/soundData/メニュー画面%e3%80%80選択３.ogg");
  decideSound = loadGameSound("set/soundData/メニュー画面%e3%80%80決定.ogg");
  music = loadGameSound("set/soundData/startBGM.ogg");
  musicVolume = kTitleMusicVolume;
}

void TitleMenu::update() {
  if (musicVolume < kTitleMusicVolume) ++musicVolume;
  lib::setNextPlayVolume(musicVolume, music);
  lib::playSound(music, lib::kPlayLoop, 0);

  // Up and down both flip between the two entries, once per press.
  if (upDownHeld == 0 && (padHeld(lib::kPadUp) || padHeld(lib::kPadDown))) {
    upDownHeld = 1;
    selection = selection == 0 ? 1 : 0;
    lib::playSound(selectSound, lib::kPlayOnce, 1);
  }
  if (!padHeld(lib::kPadUp) && !padHeld(lib::kPadDown)) upDownHeld = 0;

  draw();
}

void TitleMenu::draw() {
  const int white = lib::colour(255, 255, 255);
  const int blue = lib::colour(0, 0, 255);
  lib::drawFormattedText(captionX, captionY, white, "%s", caption);
  lib::drawText(startX, startY, "start", selection == 0 ? blue : white, 0);
  lib::drawText(exitX, exitY, "exit", selection == 0 ? white : blue, 0);
}
