#pragma once

#include <QStringList>

#include <vector>

class QWidget;

namespace app {

// Shrinks the font of every text-bearing control under `root` whose text
// does not fit its fixed size, in small steps, until it fits. The layout
// keeps its places and sizes; only a wider desktop font gives way. Each
// group of `partners` (object names) that started alike ends alike: all
// take the smallest size any of them needed.
void ShrinkFontsToFit(QWidget* root, const std::vector<QStringList>& partners = {});

}  // namespace app
