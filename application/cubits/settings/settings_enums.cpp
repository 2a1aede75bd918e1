/*
 * Maps settings enumerations to the values they stand for: densities, parts of the zoom panel,
 * kind of platform and render factor. The system choices hand back what the caller passed as the
 * platform's own value.
 */
#include <application/cubits/settings/settings_enums.h>

namespace quillet {

VisualDensity toVisualDensity(ThemeDensity density, VisualDensity platformDefault) {
  switch (density) {
    case ThemeDensity::system: return platformDefault;
    case ThemeDensity::maximize: return {-4, -4};
    case ThemeDensity::desktop: return {-3, -3};
    case ThemeDensity::compact: return {-2, -2};
    case ThemeDensity::comfortable: return {-1, -1};
    case ThemeDensity::standard: return {0, 0};
  }
  return platformDefault;
}

// The flags stand in the order slider, input, buttons.
ZoomPanelParts partsOf(ZoomPanelControls controls) {
  switch (controls) {
    case ZoomPanelControls::full: return {true, true, true};
    case ZoomPanelControls::sliderAndInput: return {true, true, false};
    case ZoomPanelControls::slider: return {true, false, false};
    case ZoomPanelControls::inputAndButtons: return {false, true, true};
    case ZoomPanelControls::input: return {false, true, false};
    case ZoomPanelControls::sliderAndButtons: return {true, false, true};
    case ZoomPanelControls::buttons: return {false, false, true};
    case ZoomPanelControls::none_: return {};
  }
  return {};
}

// The inverse of partsOf, found by trying the values: slider and buttons without input gives
// sliderAndButtons. It relies on the eight values covering the eight combinations once each; of
// two values with the same parts, the later one could not be reached.
ZoomPanelControls zoomPanelControlsWith(bool slider, bool input, bool buttons) {
  const ZoomPanelParts wanted{slider, input, buttons};
  for (ZoomPanelControls value : allZoomPanelControlsValues())
    if (partsOf(value) == wanted) return value;
  return ZoomPanelControls::none_;  // unreachable: every combination has a value
}

bool isMobile(PlatformTheme theme, bool targetIsMobile) {
  switch (theme) {
    case PlatformTheme::mobile: return true;
    case PlatformTheme::desktop: return false;
    case PlatformTheme::system: return targetIsMobile;
  }
  return targetIsMobile;
}

double factorOf(RenderResolution resolution) {
  switch (resolution) {
    case RenderResolution::performance: return 1.0;
    case RenderResolution::normal: return 1.5;
    case RenderResolution::high: return 2.0;
  }
  // The same factor as normal, for a value outside the enumeration.
  return 1.5;
}

}  // namespace quillet
