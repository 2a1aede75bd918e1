#include <material_vireo/look/material_style.h>

#include <material_vireo/look/vireo_theme.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>

namespace quillet {

namespace {

// A null widget gets the fallback theme's scheme. The reference points into the theme itself, so
// it must not be kept beyond the paint or size call.
const ColorScheme& schemeOf(const QWidget* widget) { return VireoTheme::of(widget).scheme; }

// An unset property gives the fallback. A property that is set but does not convert to a colour
// gives an invalid QColor, not the fallback, so callers should store real colours.
QColor propertyColor(const QWidget* widget, const char* name, QColor fallback) {
  if (!widget) return fallback;
  const QVariant v = widget->property(name);
  return v.isValid() ? v.value<QColor>() : fallback;
}

// A menu entry's label colour: its action's "vireoTextColor" when set. The
// style option does not name the action, so the menu is asked for the one
// under the entry's rectangle.
QColor menuItemColor(const QWidget* widget, const QRect& rect, QColor fallback) {
  // A null widget or one that is not a QMenu has no action to ask, and so ends at the fallback.
  const auto* menu = qobject_cast<const QMenu*>(widget);
  const QAction* action = menu ? menu->actionAt(rect.center()) : nullptr;
  const QVariant v = action ? action->property("vireoTextColor") : QVariant();
  return v.isValid() ? v.value<QColor>() : fallback;
}

// Qt caps the radius at half of each side, so passing half the height or more gives a pill. A
// radius of 0 gives a plain rectangle.
QPainterPath rounded(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QString pushVariant(const QWidget* widget) {
  const auto* button = qobject_cast<const QPushButton*>(widget);
  if (!button) return QStringLiteral("tonal");
  const QString variant = button->property("vireoVariant").toString();
  if (!variant.isEmpty()) return variant;
  // A flat button draws no container, default or not: its label needs the
  // text colours.
  if (button->isFlat()) return QStringLiteral("text");
  if (button->isDefault()) return QStringLiteral("filled");
  return QStringLiteral("tonal");
}

// Container and content colours of a push button variant.
std::pair<QColor, QColor> pushColors(const QWidget* widget) {
  const ColorScheme& s = schemeOf(widget);
  const QString variant = pushVariant(widget);
  // An action that deletes or overrides a safeguard wears the error colour.
  const bool destructive = widget && widget->property("vireoDestructive").toBool();
  // The first colour fills the shape; the second serves both the label and the state layer, so the
  // two match.
  if (variant == QLatin1String("filled")) return destructive ? std::pair{s.error, s.onError} : std::pair{s.primary, s.onPrimary};
  // Neither variant has a fill, so the content colour has to stand out on whatever lies behind the
  // button. The outline itself is added in drawPrimitive.
  if (variant == QLatin1String("text") || variant == QLatin1String("outlined"))
    return {Qt::transparent, destructive ? s.error : s.primary};
  // "tonal" ends here, and so does a variant name that matched none of the tests above.
  return destructive ? std::pair{s.errorContainer, s.onErrorContainer}
                     : std::pair{s.secondaryContainer, s.onSecondaryContainer};
}

bool isSwitch(const QWidget* widget) { return widget && widget->property("vireoSwitch").toBool(); }

}  // namespace

// The proxy takes ownership of the Fusion style it wraps.
MaterialStyle::MaterialStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// The first matching state decides and opacities are not added up: a button both hovered and
// pressed gets 0.12, not 0.20. The caller says what counts as pressed, because that differs by
// control: a checked push button counts, a checked tool button does not.
double MaterialStyle::stateOpacity(const QStyleOption* option, bool pressed) {
  if (!(option->state & State_Enabled)) return 0;
  if (pressed) return pressedOpacity;
  if (option->state & State_MouseOver) return hoverOpacity;
  // Focus tints the control only after it was moved by keyboard, so a mouse click leaves no
  // lasting tint. Hover is tested earlier, so a focused control under the mouse shows 0.08 instead
  // of 0.12.
  if (option->state & State_HasFocus && option->state & State_KeyboardFocusChange) return pressedOpacity;
  return 0;
}

void MaterialStyle::paintStateLayer(QPainter* painter, const QPainterPath& shape, QColor content,
                                    const QStyleOption* option, bool pressed) {
  const double opacity = stateOpacity(option, pressed);
  // A disabled or idle control has opacity 0 and leaves the painter untouched.
  if (opacity <= 0) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The content's own alpha scales the layer: a half transparent colour under hover gives 0.08 ×
  // 0.5 = 0.04.
  painter->fillPath(shape, stateLayer(content, opacity * content.alphaF()));
  painter->restore();
}

void MaterialStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // With WA_Hover Qt repaints the widget when the mouse enters or leaves. Without it the hover
  // layers could appear late or stay behind.
  if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QSlider*>(widget) || qobject_cast<QTabBar*>(widget) ||
      qobject_cast<QLineEdit*>(widget)) {
    widget->setAttribute(Qt::WA_Hover);
  }
}

void MaterialStyle::unpolish(QWidget* widget) { QProxyStyle::unpolish(widget); }

// A case that draws the whole element returns; one that reaches the end of the switch is painted
// by Fusion. Painter changes are wrapped in save and restore, since the caller goes on using the
// same painter.
void MaterialStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  const ColorScheme& s = schemeOf(widget);
  // The floating-point rectangle matters for the edges below: QRectF::bottom() is top plus height,
  // while QRect::bottom() is one less.
  const QRectF r = QRectF(option->rect);
  const bool enabled = option->state & State_Enabled;
  switch (element) {
    case PE_PanelButtonCommand: {
      const auto [container, content] = pushColors(widget);
      // The half pixel inset keeps the one pixel outline, which is centred on the path, inside the
      // button. A 40 high button gives a 39 high shape, and its radius of 20 is capped at 19.5, a
      // full pill.
      const QPainterPath shape = rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      QColor fill = container;
      // The alpha test keeps disabled "text" and "outlined" buttons without a fill; otherwise they
      // would gain a grey container.
      if (!enabled && fill.alpha() > 0) fill = stateLayer(s.onSurface, 0.12);
      painter->fillPath(shape, fill);
      if (pushVariant(widget) == QLatin1String("outlined")) {
        painter->setPen(QPen(enabled ? s.outline : stateLayer(s.onSurface, 0.12), 1));
        painter->drawPath(shape);
      }
      painter->restore();
      // State_On counts as pressed here, so a checked button keeps the 0.12 tint when the mouse is
      // elsewhere.
      paintStateLayer(painter, shape, content, option, option->state & (State_Sunken | State_On));
      return;
    }
    case PE_PanelButtonTool: {
      // Without the property the radius is half the shorter side: a 40 by 32 button gets 16.
      const double radius = widget && widget->property("vireoRadius").isValid()
                                ? widget->property("vireoRadius").toDouble()
                                : std::min(r.width(), r.height()) / 2;
      const QPainterPath shape = rounded(r, radius);
      const bool pressed = option->state & State_Sunken;
      if (option->state & State_On && !widget->property("vireoHover").isValid()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(shape, s.secondaryContainer);
        painter->restore();
      }
      // A button with its own hover colour is filled with the given colour as it is, without the
      // state layer's opacity, and keyboard focus adds no tint. Set "vireoPressed" along with
      // "vireoHover", as a press otherwise uses plain onSurfaceVariant. A disabled button skips
      // this branch and then gets opacity 0 from the state layer.
      if (widget && widget->property("vireoHover").isValid() && enabled) {
        const QColor c = propertyColor(widget, pressed ? "vireoPressed" : "vireoHover", s.onSurfaceVariant);
        if (pressed || option->state & State_MouseOver) {
          painter->save();
          painter->setRenderHint(QPainter::Antialiasing);
          painter->fillPath(shape, c);
          painter->restore();
        }
        return;
      }
      paintStateLayer(painter, shape, s.onSurfaceVariant, option, pressed);
      return;
    }
    // These draw nothing on purpose: returning here keeps Fusion's bevels and focus rectangles
    // out, and buttons show keyboard focus by their state layer instead.
    case PE_FrameButtonTool:
    case PE_FrameFocusRect:
    case PE_FrameDefaultButton:
    case PE_FrameButtonBevel: return;
    case PE_PanelLineEdit:
    case PE_FrameLineEdit: {
      // A line edit with its frame switched off gets no field or indicator, so what lies behind it
      // shows through.
      if (element == PE_PanelLineEdit && qobject_cast<const QLineEdit*>(widget) &&
          !static_cast<const QLineEdit*>(widget)->hasFrame()) {
        return;
      }
      const bool error = widget && widget->property("vireoError").toBool();
      const bool focused = option->state & State_HasFocus;
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      // Rounded at the top only: a rounded rectangle joined with a plain lower part.
      QPainterPath lower;
      // The plain part starts 4 below the top, the same as the corner radius, so the union squares
      // the bottom corners and leaves the top ones round. The two numbers must change together.
      lower.addRect(r.adjusted(0, 4, 0, 0));
      const QPainterPath shape = rounded(r, 4).united(lower);
      painter->fillPath(shape, enabled ? s.surfaceContainerHighest : stateLayer(s.onSurface, 0.04));
      if (option->state & State_MouseOver && enabled) painter->fillPath(shape, stateLayer(s.onSurface, hoverOpacity));
      // Error wins over focus, and focus over the resting colour, so a faulty entry stays marked
      // while it is being edited.
      const QColor line = error     ? s.error
                          : focused ? s.primary
                          : enabled ? s.onSurfaceVariant
                                    : stateLayer(s.onSurface, 0.38);
      // The active indicator lies inside the field's lower edge.
      const double width = focused || error ? 2 : 1;
      // QRectF's bottom is the true lower edge: a field from 0 to 40 with a 2 pixel indicator
      // fills 38 to 40.
      painter->fillRect(QRectF(r.left(), r.bottom() - width, r.width(), width), line);
      painter->restore();
      return;
    }
    case PE_PanelMenu:
    case PE_FrameMenu: {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      // The same property is read for the entries and for the empty area, so the three parts of a
      // menu share one background.
      const QColor bg = propertyColor(widget, "vireoMenuBackground", s.surfaceContainer);
      painter->fillPath(rounded(r, 4), bg);
      painter->restore();
      return;
    }
    case PE_PanelTipLabel:
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->fillPath(rounded(r, 4), s.inverseSurface);
      painter->restore();
      return;
    case PE_IndicatorCheckBox: {
      const bool on = option->state & State_On;
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      // A switch is an ordinary QCheckBox with a property set, so it arrives as the same element.
      // The rectangle normally has the size from pixelMetric: 52 by 32 for a switch, 18 by 18 for
      // a box.
      if (isSwitch(widget)) {
        // With a 52 by 32 indicator the track is 50 by 30 and its radius 15. The numbers below
        // follow from that.
        const QRectF track = r.adjusted(1, 1, -1, -1);
        const double radius = track.height() / 2;
        if (on) {
          painter->fillPath(rounded(track, radius), enabled ? s.primary : stateLayer(s.onSurface, 0.12));
        } else {
          painter->fillPath(rounded(track, radius), s.surfaceContainerHighest);
          painter->setPen(QPen(enabled ? s.outline : stateLayer(s.onSurface, 0.12), 2));
          // The 2 pixel pen is centred on its path, so moving the path in by 1 puts the stroke's
          // outer edge on the track's edge.
          painter->drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }
        // The knob's diameter is 22 when on and 14 when off for a 30 high track. Its centre sits
        // half the track's height from the end, so both sizes turn about the same inset: x is 36
        // when on and 16 when off.
        const double knob = on ? track.height() - 8 : track.height() - 16;
        const double cx = on ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
        const QPointF c(cx, track.center().y());
        // The halo is painted before the knob so that it lies beneath it. Its radius is 15 + 4 =
        // 19, which reaches 3 pixels above and below a 32 high indicator.
        if (stateOpacity(option, option->state & State_Sunken) > 0) {
          painter->setBrush(
              stateLayer(on ? s.primary : s.onSurface, stateOpacity(option, option->state & State_Sunken)));
          painter->setPen(Qt::NoPen);
          painter->drawEllipse(c, track.height() / 2 + 4, track.height() / 2 + 4);
        }
        // The pen is cleared again because the outline's pen is still set when no halo was
        // painted, and it would enlarge the knob.
        painter->setPen(Qt::NoPen);
        painter->setBrush(on ? s.onPrimary : s.outline);
        painter->drawEllipse(c, knob / 2, knob / 2);
      } else {
        const QRectF box = r.adjusted(1, 1, -1, -1);
        // State_NoChange is the partly checked state. It shares the filled box and gets a dash in
        // place of the tick.
        if (on || option->state & State_NoChange) {
          painter->fillPath(rounded(box, 2), enabled ? s.primary : stateLayer(s.onSurface, 0.38));
          painter->setPen(QPen(s.onPrimary, 2));
          if (on) {
            // The tick's points are fractions of the box, so it scales along. In a 16 pixel box
            // they are (3.2, 8), (6.72, 11.52) and (12.8, 4.8) from the top left.
            painter->drawPolyline(QPolygonF({box.topLeft() + QPointF(box.width() * 0.2, box.height() * 0.5),
                                             box.topLeft() + QPointF(box.width() * 0.42, box.height() * 0.72),
                                             box.topLeft() + QPointF(box.width() * 0.8, box.height() * 0.3)}));
          } else {
            painter->drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));
          }
        } else {
          painter->setPen(QPen(enabled ? s.onSurfaceVariant : stateLayer(s.onSurface, 0.38), 2));
          painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        }
      }
      painter->restore();
      return;
    }
    case PE_IndicatorRadioButton: {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      const QColor c = option->state & State_On ? s.primary : s.onSurfaceVariant;
      painter->setPen(QPen(enabled ? c : stateLayer(s.onSurface, 0.38), 2));
      // The inset of 2 leaves room for the pen: a 20 pixel indicator gets a ring of 16, or 18 to
      // the outside of its stroke.
      painter->drawEllipse(r.adjusted(2, 2, -2, -2));
      if (option->state & State_On) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(c);
        // This overload takes a centre and radii, so a quarter of the width gives a dot half as
        // wide as the indicator: 10 in 20.
        painter->drawEllipse(r.center(), r.width() / 4, r.height() / 4);
      }
      painter->restore();
      return;
    }
    default: break;
  }
  // Fusion paints what is left, with colours from the widget's palette.
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void MaterialStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  const ColorScheme& s = schemeOf(widget);
  switch (element) {
    case CE_PushButtonLabel: {
      // The cast gives null when the option is of another type; the case then breaks and Fusion
      // receives the untouched option.
      if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
        // The option is const and belongs to the caller, so colours are changed in a copy that
        // Fusion then draws from.
        QStyleOptionButton copy(*button);
        const QColor content =
            option->state & State_Enabled ? pushColors(widget).second : stateLayer(s.onSurface, 0.38);
        copy.palette.setColor(QPalette::ButtonText, content);
        // Dropping the focus flag makes the label look the same with and without focus, which the
        // panel's state layer already shows.
        copy.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &copy, painter, widget);
        return;
      }
      break;
    }
    case CE_TabBarTabShape: {
      if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
        const QRectF r(tab->rect);
        paintStateLayer(painter, rounded(r, 0), s.onSurface, option, option->state & State_Sunken);
        if (tab->state & State_Selected) {
          painter->save();
          painter->setRenderHint(QPainter::Antialiasing);
          // The indicator is 12 shorter than the tab at either end but at least 24 wide: a tab of
          // 100 gives 76, a tab of 40 gives 24.
          const double w = std::max(24.0, r.width() - 24);
          painter->fillPath(rounded(QRectF(r.center().x() - w / 2, r.bottom() - 2, w, 3), 1.5), s.primary);
          painter->restore();
        }
        painter->fillRect(QRectF(r.left(), r.bottom(), r.width(), 1), s.surfaceContainerHighest);
        return;
      }
      break;
    }
    case CE_TabBarTabLabel: {
      if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
        QStyleOptionTab copy(*tab);
        const QColor c = tab->state & State_Selected ? s.primary : s.onSurfaceVariant;
        // Both text roles are set, so the label's colour does not depend on which of them the base
        // style reads.
        copy.palette.setColor(QPalette::WindowText, c);
        copy.palette.setColor(QPalette::ButtonText, c);
        QProxyStyle::drawControl(element, &copy, painter, widget);
        return;
      }
      break;
    }
    case CE_MenuItem: {
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        QStyleOptionMenuItem copy(*item);
        const QColor bg = propertyColor(widget, "vireoMenuBackground", s.surfaceContainer);
        copy.palette.setColor(QPalette::Window, bg);
        // The hover tint is mixed into the menu's background first, because Fusion fills the entry
        // under the mouse with the Highlight colour.
        copy.palette.setColor(QPalette::Highlight, blend(bg, stateLayer(s.onSurface, hoverOpacity)));
        const QColor text = menuItemColor(widget, item->rect, s.onSurface);
        // Highlighted and resting text get the same colour, so an entry with its own colour keeps
        // it under the mouse.
        copy.palette.setColor(QPalette::HighlightedText, text);
        copy.palette.setColor(QPalette::Text, text);
        copy.palette.setColor(QPalette::ButtonText, text);
        copy.palette.setColor(QPalette::WindowText, text);
        if (item->menuItemType != QStyleOptionMenuItem::Separator) painter->fillRect(item->rect, bg);
        QProxyStyle::drawControl(element, &copy, painter, widget);
        return;
      }
      break;
    }
    case CE_ShapedFrame: {
      // Dividers are one thin line in the outline-variant colour, centred in their box.
      const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
      if (frame && (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine)) {
        const QRect r = option->rect;
        // The line is one pixel thick whatever line width the frame asks for, and runs the full
        // length of the box. In a box 3 wide a vertical line takes the middle column.
        const QRect line = frame->frameShape == QFrame::VLine ? QRect(r.center().x(), r.top(), 1, r.height())
                                                              : QRect(r.left(), r.center().y(), r.width(), 1);
        painter->fillRect(line, s.outlineVariant);
        return;
      }
      break;
    }
    case CE_MenuEmptyArea:
      // Without this the part of the menu that holds no entries could differ from the background
      // painted behind them.
      painter->fillRect(option->rect, propertyColor(widget, "vireoMenuBackground", s.surfaceContainer));
      return;
    default: break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void MaterialStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                       const QWidget* widget) const {
  if (control == CC_Slider) {
    if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      const ColorScheme& s = schemeOf(widget);
      const bool enabled = option->state & State_Enabled;
      const QColor active =
          enabled ? propertyColor(widget, "vireoTrackColor", s.primary) : stateLayer(s.onSurface, 0.38);
      // The thumb falls back to the track's colour, so setting "vireoTrackColor" alone recolours
      // both.
      const QColor thumbColor = enabled ? propertyColor(widget, "vireoThumbColor", active) : active;
      // Geometry comes from subControlRect, which QSlider also uses to find what the mouse hit, so
      // the painted thumb and the one that can be grabbed coincide.
      const QRect groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
      const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      const bool horizontal = slider->orientation == Qt::Horizontal;
      // The centre is taken in floating point: a handle 20 wide at x 90 has its centre at 100,
      // while the integer rectangle would give 99.
      const QPointF c = QRectF(handle).center();
      if (horizontal) {
        const double y = groove.center().y() + 0.5;
        // The two track parts meet under the thumb's centre, where the thumb hides the joint.
        const QRectF before(groove.left(), y - 2, c.x() - groove.left(), 4);
        const QRectF after(c.x(), y - 2, groove.right() - c.x(), 4);
        QColor inactive = active;
        inactive.setAlphaF(0.24f);
        painter->fillPath(rounded(after, 2), blend(s.surfaceContainerHighest, inactive));
        painter->fillPath(rounded(before, 2), active);
      }
      const double haloOpacity =
          stateOpacity(option, slider->activeSubControls & SC_SliderHandle && option->state & State_Sunken);
      if (haloOpacity > 0) {
        painter->setPen(Qt::NoPen);
        // The halo is twice as strong as other state layers: 0.16 under hover and 0.24 when
        // pressed. It is 40 across, which is why PM_SliderThickness is 40.
        painter->setBrush(stateLayer(thumbColor, haloOpacity * 2));
        painter->drawEllipse(c, 20, 20);
      }
      painter->setPen(Qt::NoPen);
      painter->setBrush(thumbColor);
      painter->drawEllipse(c, 10, 10);
      painter->restore();
      return;
    }
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect MaterialStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                    const QWidget* widget) const {
  if (control == CC_Slider) {
    if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      if (slider->orientation == Qt::Horizontal) {
        const QRect r = slider->rect;
        const int length = 20;
        // The groove is inset by half the handle at either end so that the thumb's centre can
        // reach both groove ends. The length of 20 is the diameter that drawComplexControl paints.
        const QRect groove(r.left() + length / 2, r.center().y() - 2, r.width() - length, 4);
        if (sub == SC_SliderGroove) return groove;
        if (sub == SC_SliderHandle) {
          const int span = r.width() - length;
          // With a width of 220 the span is 200, so a position halfway gives 100 and puts the
          // handle at 100 to 120, centred at 110. sliderPosition is used instead of value so that
          // the thumb follows a drag even when tracking is off. upsideDown puts the minimum at the
          // right.
          const int pos = sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition, span,
                                                  slider->upsideDown);
          return QRect(r.left() + pos, r.center().y() - length / 2, length, length);
        }
      }
    }
  }
  return QProxyStyle::subControlRect(control, option, sub, widget);
}

// Fusion's rectangles are kept, though it asks this style for the metrics behind them, such as the
// indicator sizes.
QRect MaterialStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
  return QProxyStyle::subElementRect(element, option, widget);
}

int MaterialStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_SliderThickness: return 40;
    case PM_SliderLength:
    case PM_SliderControlThickness: return 20;
    case PM_ButtonMargin: return 24;
    case PM_DefaultFrameWidth:
      // Other framed widgets keep Fusion's width.
      if (qobject_cast<const QLineEdit*>(widget)) return 2;
      break;
    // Layout and painting both rely on this size, so a changed "vireoSwitch" also changes the
    // space the check box needs.
    case PM_IndicatorWidth: return isSwitch(widget) ? 52 : 18;
    case PM_IndicatorHeight: return isSwitch(widget) ? 32 : 18;
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: return 20;
    case PM_ToolTipLabelFrameWidth: return 6;
    case PM_MenuPanelWidth: return 0;
    // The margin keeps the entries' square fills clear of the menu's rounded corners, whose radius
    // is 4.
    case PM_MenuVMargin: return 8;
    case PM_TabBarTabVSpace: return 22;
    case PM_TabBarTabHSpace: return 32;
    default: break;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

// Fusion's size is the starting point and is only raised to a minimum. Density lowers that
// minimum, so a control whose content needs more height does not shrink with it.
QSize MaterialStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const {
  QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
  const int delta = VireoTheme::of(widget).densityDelta();
  switch (type) {
    case CT_PushButton:
      // The minimum height is 40, 36 or 32 for standard, comfortable and compact.
      result.setHeight(std::max(result.height(), 40 + delta));
      // The content gets at least 24 on either side: 60 wide content needs 108.
      result.setWidth(std::max(result.width(), size.width() + 48));
      break;
    case CT_LineEdit: result.setHeight(std::max(result.height(), 40 + delta)); break;
    case CT_MenuItem:
      // Separators are left at Fusion's size; the minimum would turn them into blank rows.
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
          item && item->menuItemType != QStyleOptionMenuItem::Separator) {
        result.setHeight(std::max(result.height(), 48 + delta));
        // The 24 is added before the minimum applies: 80 becomes 104 and then 112, while 100
        // becomes 124.
        result.setWidth(std::max(result.width() + 24, 112));
      }
      break;
    default: break;
  }
  return result;
}

int MaterialStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_TabBar_Alignment: return VireoTheme::of(widget).centerTabs ? int(Qt::AlignCenter) : int(Qt::AlignLeft);
    // A left click on the groove moves the thumb straight to that point instead of by a page step.
    case SH_Slider_AbsoluteSetButtons: return int(Qt::LeftButton);
    case SH_DialogButtonBox_ButtonsHaveIcons: return 0;
    // Mnemonic letters are not underlined; their shortcuts keep working.
    case SH_UnderlineShortcut: return 0;
    default: break;
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace quillet
