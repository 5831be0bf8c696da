// The title screen: caption, "start" and "exit", the selection and the title music.
#pragma once

class TitleMenu {
 public:
  TitleMenu();

  // One title frame; ends by drawing.
  void update();
  void draw();

  int captionX = 40;
  int captionY = 40;
  int startX = 100;
  int startY = 100;
  int exitX = 100;
  int exitY = 140;
  int musicVolume = 170;
  const char* caption = "BEXO";
  int selection = 0;    // 0 "start", 1 "exit"
  int upDownHeld = 0;
  int selectSound = -1;
  int decideSound = -1;
  int music = -1;
};
