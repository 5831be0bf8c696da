// The clear screen shown after the fifth stage's door.
#pragma once

class ClearScreen {
 public:
  // One clear frame: the image, then a "push A or Z" pulsing in opacity.
  // Leaves the blend mode at none.
  void draw();

  int clearImage = -1;
};
