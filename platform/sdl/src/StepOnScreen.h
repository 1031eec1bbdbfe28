// Where a replay step may touch, for the file reader and the host alike.
#pragma once

#include "zel_sim.h"

namespace zel::sim {

// Whether the points the step touches (a click's, both ends of a drag) lie
// on a `width` x `height` screen; a step that touches nothing does.
bool stepOnScreen(const ReplayStep& step, int width, int height);

}  // namespace zel::sim
