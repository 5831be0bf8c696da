// The game's pictures, made from the sprite sheet and the picture descriptions.
#pragma once

#include <string>
#include <vector>

#include "tools/assetgen/image.h"

namespace assetgen {

// Pictures are designed at half size and doubled on output.
constexpr int kPixelScale = 2;

// Walk image `number` of kWalkImages (1 standing, which also begins the stride)
// at design size.
constexpr int kWalkImages = 14;
Image walkFrame(const SpriteSheet& sprites, int number);

// A picture description (background or full screen): see tools/assets/pictures/README.
Image renderPicture(const std::string& path, const SpriteSheet& sprites, const SpriteSheet& font);

}  // namespace assetgen
