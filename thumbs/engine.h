#pragma once

// The picture engine: libvips, locked down for pictures from unknown
// sources, and ImageMagick under the policy shipped beside the program.

#include "base/error.h"

namespace thumbs {

// Starts the engine for the whole process. Call it once from main, before
// any other thread starts and before any thumbnail is made: it changes no
// process setting that a program started later would see, and it never ends
// the process. Calling it again returns the first call's status. Without a
// successful start, every thumbnail fails with a reason that says so.
base::Status StartEngine();

// True once StartEngine succeeded.
bool EngineStarted();

}  // namespace thumbs
