// A coin lying on the stage.
#pragma once

struct Item {
  int x = 0;
  int y = 0;
  int width = 40;
  int height = 40;
  int value = 5;    // yen; 0 once collected
  int image = -1;   // graphic handle of the coin image
};
