// The game-over screen.
#pragma once

// One game-over frame: "Game Over" and a pulsing grey "push A or Z".
void drawGameOver();
