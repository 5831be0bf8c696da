// The game's pictures, made from the sprite sheet and the picture descriptions.
#pragma once

#include <string>
#include <vector>

#include "tools/assetgen/image.h"

namespace assetgen {

// Pictures are designed at half size and doubled on output.
constexpr int kPixelScale = 2;

// Walk image `number` (1 standing, 2 to 14 one walk cycle) at design size.
Image walkFrame(const SpriteSheet& sprites, int number);

// A picture description (background or full screen): see tools/assets/pictures/README.
Image renderPicture(const std::string& path, const SpriteSheet& sprites, const SpriteSheet& font);

}  // namespace assetgen
