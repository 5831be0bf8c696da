#pragma once
namespace stageplan {
// Prints the jump's height and the widest gaps it clears.
void measureJumps();
}  // namespace stageplan
