#pragma once
// Keeps the map's list for a screen reader in step with its tiles: published again whenever
// what it says changes (the tiles, their rings, what is shown, what was read), withdrawn with
// the map.
namespace accessibleTiles {

// Each frame of the map: cheap while nothing it tells has changed.
void update();
void withdraw();

}  // namespace accessibleTiles
