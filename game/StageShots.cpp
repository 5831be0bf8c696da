// What the shots do to tiles and enemies, and what the player collects.
#include <algorithm>

#include "game/BoxContact.h"
#include "game/Screen.h"
#include "game/Stage.h"
#include "platform/library.h"

namespace {
constexpr int kGridWidth = kGridColumns * kCellSize;
constexpr int kGridHeight = kGridRows * kCellSize;

// Whether a moving shot has gone for good: it lies wholly beyond one side of
// both the grid and the picture, and its speed on that axis carries it further
// away or never brings it back. Speeds never change and the camera moves the
// grid with the shot, so such a shot meets no tile again and is not drawn;
// dropping it keeps the list bounded. A shot without speed stays.
bool goneForGood(const Shot& shot, const Grid& grid) {
  if (shot.vx == 0 && shot.vy == 0) return false;
  const int gridLeft = grid[0].x;
  const int gridTop = grid[0].y;
  const long long left = std::min(gridLeft, 0);
  const long long top = std::min(gridTop, 0);
  const long long right = std::max<long long>(static_cast<long long>(gridLeft) + kGridWidth, kPictureWidth);
  const long long bottom = std::max<long long>(static_cast<long long>(gridTop) + kGridHeight, kPictureHeight);
  const long long x = shot.x;
  const long long y = shot.y;
  const bool beyondLeft = x + shot.width < left && shot.vx <= 0;
  const bool beyondRight = x > right && shot.vx >= 0;
  const bool beyondTop = y + shot.height < top && shot.vy <= 0;
  const bool beyondBottom = y > bottom && shot.vy >= 0;
  return beyondLeft || beyondRight || beyondTop || beyondBottom;
}
}  // namespace

void Stage::moveShots() {
  std::size_t i = 0;
  while (i < shots.size()) {
    Shot& shot = shots[i];
    if (shot.hitsSolidTile(grid) == 1) lib::playSound(hitSound, lib::kPlayOnce, 1);
    // A live shot takes the first enemy it touches, where both stand now.
    for (std::size_t e = 0; shot.alive == 1 && e < enemies.size(); ++e) {
      if (!boxesTouch(shot, enemies[e])) continue;
      shot.alive = 0;
      lib::playSound(hitSound, lib::kPlayOnce, 1);
      enemies.removeAt(e);
    }
    if (shot.alive == 0 || goneForGood(shot, grid)) {
      shots.removeAt(i);  // the next shot moves up into place i
    } else {
      ++i;
    }
  }
}

void Stage::collectCoins() {
  for (std::size_t i = 0; i < items.size(); ++i) {
    Item& coin = items[i];
    if (coin.value == 0 || !boxesTouch(player, coin)) continue;
    lib::playSound(pickupSound, lib::kPlayOnce, 1);
    player.yen += coin.value;
    coin.value = 0;
  }
}
