// Stand-in for the production until its asset table and timeline are built: nothing to load,
// and every frame is the reset state alone (a black picture). The production replaces this file.
#include "engine/render/renderstate.h"
#include "production/production.h"

void productionPrecalc() {}

void productionFrame() { vornResetState(); }
