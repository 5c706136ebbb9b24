// A file of controls/ that includes the shell, which controls/ links.
#include "shell/run.h"

int layerProbeBelow() { return shell::running() ? 1 : 0; }
