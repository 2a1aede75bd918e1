#pragma once

#include <QColor>

#include <optional>

namespace quillet {

// The Material 3 colour roles every kit widget paints with.
struct ColorScheme {
  bool dark = false;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, onSurfaceVariant;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
  QColor outline, outlineVariant;
  QColor inverseSurface, onInverseSurface, inversePrimary;
  QColor appBar;  // the title bar's background

  bool operator==(const ColorScheme&) const = default;
};

// The few colours a scheme is built from; absent ones are derived.
struct KeyColors {
  QColor primary;
  std::optional<QColor> primaryContainer;
  QColor secondary;
  std::optional<QColor> secondaryContainer;
  std::optional<QColor> tertiary;
  std::optional<QColor> tertiaryContainer;
  std::optional<QColor> appBar;
  std::optional<QColor> error;
};

// Builds every role from the key colours: containers and surfaces are tones of
// the key colours' hues. High contrast puts the content on pure white (light)
// or pure black (dark).
ColorScheme buildColorScheme(const KeyColors& keys, bool dark, bool highContrast = false);

// The colour of a state layer: the content colour at 0.08 on hover, 0.12 when pressed.
QColor stateLayer(QColor content, double opacity);
// `layer` laid over `base`.
QColor blend(QColor base, QColor layer);
// Whether a fill would vanish into the scheme's surfaces (the window's and a
// dialog's): such fills are outlined, as black in a pure-black theme.
bool blendsIntoSurface(const ColorScheme& scheme, QColor fill);

}  // namespace quillet
