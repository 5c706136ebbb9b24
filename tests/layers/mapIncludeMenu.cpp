// A file of map/ that includes the main menu, its peer screen.
#include "map/cloudView.h"
#include "menu/mainMenu.h"

int layerProbePeer() { return 0; }
