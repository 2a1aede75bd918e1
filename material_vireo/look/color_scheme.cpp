/*
 * Derives a full set of colour roles from a few key colours by keeping a key's hue and changing
 * its lightness and saturation in HSL. The accent roles come first, then the neutral surfaces and
 * outlines, then the high contrast overrides, and last the app bar, which may fall back on a
 * surface set before. The other functions mix a layer into a colour and tell whether a fill stands
 * out from a finished scheme's surfaces.
 */
#include <material_vireo/look/color_scheme.h>

#include <vireo_core/color/color_helper.h>

#include <algorithm>

namespace quillet {

namespace {

// The colour with the same hue at lightness `tone` (0..100), saturation scaled.
QColor tone(QColor key, double lightness, double saturationScale = 1.0) {
  const QColor hsl = key.toHsl();
  // Qt reports a hue of -1 for greys, which fromHslF would not take with this saturation range in
  // mind; 0 is harmless, as a grey has no saturation to show it.
  const double hue = std::max(0.0, double(hsl.hslHueF()));
  return QColor::fromHslF(float(hue), float(std::clamp(hsl.hslSaturationF() * saturationScale, 0.0, 1.0)),
                          float(lightness / 100.0));
}

QColor onColor(QColor background) { return ColorHelper::isDark(background) ? Qt::white : QColor(0x1c, 0x1b, 0x1f); }

}  // namespace

QColor stateLayer(QColor content, double opacity) {
  content.setAlphaF(float(opacity));
  return content;
}

QColor blend(QColor base, QColor layer) {
  const double a = layer.alphaF();
  return QColor::fromRgbF(float(base.redF() * (1 - a) + layer.redF() * a),
                          float(base.greenF() * (1 - a) + layer.greenF() * a),
                          float(base.blueF() * (1 - a) + layer.blueF() * a), base.alphaF());
}

bool blendsIntoSurface(const ColorScheme& scheme, QColor fill) {
  const auto contrast = [](QColor a, QColor b) {
    const double la = ColorHelper::relativeLuminance(a), lb = ColorHelper::relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  // Below 1.5 : 1 an edge is hard to make out.
  constexpr double visible = 1.5;
  // The ratio runs from 1 for equal luminance to 21 for black on white. A black fill on a black
  // surface gives 0.05 / 0.05 = 1, so it blends in. Being close to one of the two surfaces is
  // enough.
  return contrast(fill, scheme.surface) < visible || contrast(fill, scheme.surfaceContainerHigh) < visible;
}

ColorScheme buildColorScheme(const KeyColors& keys, bool dark, bool highContrast) {
  ColorScheme s;
  s.dark = dark;
  // Fills the four colours of one accent. A container colour given by the caller is used as it is,
  // in light and dark alike; otherwise it is a tone of the key with a fifth less saturation.
  const auto role = [&](QColor key, std::optional<QColor> container, QColor& main, QColor& onMain, QColor& cont,
                        QColor& onCont) {
    main = dark ? tone(key, 70) : key;
    // A light scheme keeps the key colour itself unless it is too bright to stand out on light
    // surfaces; then its tone at lightness 40 replaces it.
    if (!dark && ColorHelper::relativeLuminance(main) > 0.35) main = tone(key, 40);
    onMain = onColor(main);
    cont = container.value_or(tone(key, dark ? 28 : 88, 0.8));
    onCont = dark ? tone(key, 92) : tone(key, 12);
  };
  role(keys.primary, keys.primaryContainer, s.primary, s.onPrimary, s.primaryContainer, s.onPrimaryContainer);
  role(keys.secondary, keys.secondaryContainer, s.secondary, s.onSecondary, s.secondaryContainer,
       s.onSecondaryContainer);
  // Without a tertiary key the primary hue is turned by a sixth of the circle, 60 degrees. The
  // remainder wraps it round: 0.9 becomes 1.067 and then 0.067.
  const QColor tertiaryKey = keys.tertiary.value_or(QColor::fromHslF(
      float(std::fmod(std::max(0.0, double(keys.primary.toHsl().hslHueF())) + 1.0 / 6.0, 1.0)), 0.45f, 0.4f));
  role(tertiaryKey, keys.tertiaryContainer, s.tertiary, s.onTertiary, s.tertiaryContainer, s.onTertiaryContainer);
  role(keys.error.value_or(QColor(0xb3, 0x26, 0x1e)), std::nullopt, s.error, s.onError, s.errorContainer,
       s.onErrorContainer);

  // Neutral tones carry a trace of the primary hue.
  const auto neutral = [&](double lightness) { return tone(keys.primary, lightness, 0.12); };
  // Outlines and secondary text keep a little more of the hue, 0.2 of the saturation against 0.12.
  const auto neutralVariant = [&](double lightness) { return tone(keys.primary, lightness, 0.2); };
  if (!dark) {
    s.surface = neutral(98.5);
    s.onSurface = neutral(10);
    s.onSurfaceVariant = neutralVariant(30);
    s.surfaceContainerLowest = Qt::white;
    s.surfaceContainerLow = neutral(96);
    s.surfaceContainer = neutral(94);
    s.surfaceContainerHigh = neutral(92);
    s.surfaceContainerHighest = neutral(90);
    s.outline = neutralVariant(50);
    s.outlineVariant = neutralVariant(80);
    s.inverseSurface = neutral(20);
    s.onInverseSurface = neutral(95);
    s.inversePrimary = tone(keys.primary, 80);
  } else {
    s.surface = neutral(6);
    s.onSurface = neutral(90);
    s.onSurfaceVariant = neutralVariant(80);
    s.surfaceContainerLowest = neutral(4);
    s.surfaceContainerLow = neutral(10);
    s.surfaceContainer = neutral(12);
    s.surfaceContainerHigh = neutral(17);
    s.surfaceContainerHighest = neutral(22);
    s.outline = neutralVariant(60);
    s.outlineVariant = neutralVariant(30);
    s.inverseSurface = neutral(90);
    s.onInverseSurface = neutral(20);
    s.inversePrimary = tone(keys.primary, 40);
  }
  // Overrides only these roles, so it has to follow the branches above. The containers from low to
  // highest keep their tones and still set themselves apart from the pure surface.
  if (highContrast) {
    s.surface = dark ? Qt::black : Qt::white;
    s.surfaceContainerLowest = s.surface;
    s.onSurface = dark ? Qt::white : Qt::black;
    s.onSurfaceVariant = dark ? neutralVariant(90) : neutralVariant(15);
    s.outline = dark ? neutralVariant(85) : neutralVariant(20);
    s.outlineVariant = dark ? neutralVariant(60) : neutralVariant(40);
  }
  // Needs surfaceContainer, so it comes after the neutral tones.
  s.appBar = keys.appBar.value_or(s.surfaceContainer);
  return s;
}

}  // namespace quillet
