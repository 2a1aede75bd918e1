#pragma once

#include <QProxyStyle>

class QPainterPath;

namespace quillet {

struct VireoTheme;

// The kit's one look: Material 3 shapes, state layers and type over Fusion.
// Colours come from the theme of the painted widget (VireoTheme::of), so one
// window can show several themes. Widgets choose a variant through dynamic
// properties:
// - QPushButton "vireoVariant": "filled", "tonal" (default), "text", "outlined";
//   a default button is filled.
// - QToolButton "vireoRadius" (corner radius; round when unset),
//   "vireoHover"/"vireoPressed" (state-layer colours), "vireoForeground".
// - QLineEdit "vireoError" (error look).
// - QSlider "vireoTrackColor", "vireoThumbColor".
// - QCheckBox "vireoSwitch" (drawn as a switch).
class MaterialStyle : public QProxyStyle {
  Q_OBJECT

 public:
  MaterialStyle();

  // Opacity of the state layer over a control: hover 0.08, pressed 0.12.
  static constexpr double hoverOpacity = 0.08;
  static constexpr double pressedOpacity = 0.12;
  static double stateOpacity(const QStyleOption* option, bool pressed);
  // Fills `shape` with `content` at the opacity of the option's state.
  static void paintStateLayer(QPainter* painter, const QPainterPath& shape, QColor content, const QStyleOption* option,
                              bool pressed);

  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
};

}  // namespace quillet
