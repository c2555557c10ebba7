#pragma once

class QWidget;

namespace app {

// Shrinks the font of every text-bearing control under `root` whose text
// does not fit its fixed size, in small steps, until it fits. The layout
// keeps its places and sizes; only a wider desktop font gives way.
void ShrinkFontsToFit(QWidget* root);

}  // namespace app
