#pragma once

#include <QFont>

// The font `factor` times as large. The theme sizes fonts in pixels, where
// `pointSizeF()` is -1, so scaling the point size alone gives an invalid font.
QFont scaledFont(QFont font, double factor);
