// A file of controls/ that includes the main menu, a screen above it.
#include "controls/retryBox.h"
#include "menu/mainMenu.h"

int layerProbeAbove() { return 0; }
