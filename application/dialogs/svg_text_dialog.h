#pragma once

// Asks for SVG source to import: a text field with a paste button.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillet {

// The field's text when Import is pressed; none when cancelled.
QCoro::Task<std::optional<QString>> askSvgText(QWidget* parent);

}  // namespace quillet
