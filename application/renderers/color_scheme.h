#pragma once

#include <QColor>

namespace quillet {

// The theme colours renderers draw their frames and feedback in; absent
// (a null pointer) when painting off-screen.
struct ColorScheme {
  QColor primary;
  QColor secondary;

  bool operator==(const ColorScheme&) const = default;
};

}  // namespace quillet
