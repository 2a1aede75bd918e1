#pragma once

#include <QString>

class QWidget;

namespace quillet {

// A short message at the bottom of `host` that goes away by itself.
void showSnackBar(QWidget* host, const QString& text, int milliseconds = 4000);

}  // namespace quillet
