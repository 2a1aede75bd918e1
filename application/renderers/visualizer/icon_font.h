#pragma once

#include <application/renderers/visualizer/icon_glyph.h>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quillet {

// The icon font, loaded once from where Debian installs it (or found by
// fontconfig under its family name). Empty when the font is missing; then
// icons fall back to a letter in a box.
QString iconFontFamily();
// The path the font is read from; a test or a packager may point it
// elsewhere before the first icon is drawn.
QString iconFontPath();

// The glyph in one form, tinted, size × size logical pixels at the given
// pixel ratio. Without the font: the fallback letter in a rounded box.
QPixmap iconPixmap(const IconGlyph& glyph, bool filled, QColor tint, int size, const QString& fallbackLetter,
                   qreal pixelRatio = 2);
// An icon whose off state is the light form and whose on (checked) state is
// the filled form.
QIcon iconOf(const IconGlyph& glyph, QColor tint, int size, const QString& fallbackLetter);

}  // namespace quillet
