#pragma once

// A property panel as a plain description: rows of controls with the
// callbacks they report to. The editor screen turns it into widgets, tests
// drive the callbacks; handlers stay free of widgets.

#include <application/handlers/handler.h>
#include <record_kit/color/srgb_color.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

namespace quillet {

// A count stepped by a minus button (only above 1) and a plus button.
struct PanelCountTile {
  QString title;
  std::int64_t count = 1;
  QString removeTooltip;
  QString addTooltip;
  std::function<void(std::int64_t)> onChanged;
  bool canRemove() const { return count > 1; }
};
// A colour field showing the colour opaque; the picked colour is reported.
struct PanelColorField {
  QString title;
  SRGBColor color;
  std::function<void(SRGBColor)> onPicked;
};
struct PanelChoice {
  QString title;
  QStringList options;
  int selected = 0;
  std::function<void(int)> onChosen;
};
struct PanelCheck {
  QString title;
  bool value = false;
  std::function<void(bool)> onChanged;
};
using PanelControl = std::variant<PanelCountTile, RuntimeSliderProperty, PanelColorField, PanelChoice, PanelCheck>;

struct PropertyPanel {
  QString title;
  std::vector<PanelControl> controls;
};

}  // namespace quillet
