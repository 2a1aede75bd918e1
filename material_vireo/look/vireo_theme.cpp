/*
 * Builds palettes and fonts from a theme and finds the theme that applies to a widget. A theme set
 * on a widget is held by a child object, which a shared table lists by widget; lookup climbs the
 * parents until one is in the table and otherwise takes the application's theme or a built-in
 * light one. Applying a theme also sets Qt's own palette and font, for painting that reads those
 * instead of the theme. Lookups return references, which last until the theme they point to is
 * replaced or its widget goes.
 */
#include <material_vireo/look/vireo_theme.h>

#include <material_vireo/look/material_style.h>

#include <QApplication>
#include <QFontInfo>
#include <QHash>
#include <QWidget>

#include <memory>

namespace quillet {

namespace {

class ThemeAnchor;

// The anchors by the widget each was applied to. Every widget's paint asks
// for its theme up its parents; searching each parent's children made that
// cost grow with a listing's length. UI thread only, as widgets are.
QHash<const QObject*, const ThemeAnchor*>& themeAnchors() {
  static QHash<const QObject*, const ThemeAnchor*> byRoot;
  return byRoot;
}

// Carries a theme on the widget that it was applied to.
class ThemeAnchor : public QObject {
 public:
  ThemeAnchor(QObject* parent, VireoTheme theme) : QObject(parent), theme(std::move(theme)), root_(parent) {
    setObjectName(QStringLiteral("vireoThemeAnchor"));
    // The table keeps bare pointers. That holds because the anchor is a child of its root and dies
    // with it, taking its entry along.
    themeAnchors().insert(root_, this);
  }
  ~ThemeAnchor() override {
    const auto found = themeAnchors().constFind(root_);
    // The entry is removed only if it is still this anchor's own, so a late destructor cannot drop
    // a successor's entry.
    if (found != themeAnchors().cend() && found.value() == this) themeAnchors().erase(found);
  }
  ThemeAnchor(const ThemeAnchor&) = delete;
  ThemeAnchor& operator=(const ThemeAnchor&) = delete;

  VireoTheme theme;

 private:
  const QObject* root_;
};

std::unique_ptr<VireoTheme>& applicationTheme() {
  static std::unique_ptr<VireoTheme> theme;
  return theme;
}

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

}  // namespace

QPalette VireoTheme::palette() const {
  const ColorScheme& s = scheme;
  QPalette p;
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    // Disabled text is the normal colour at 0.38 opacity, the same as in disabled button labels.
    const QColor text = disabled ? withAlpha(s.onSurface, 0.38) : s.onSurface;
    p.setColor(group, QPalette::Window, s.surface);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, s.surfaceContainerHighest);
    p.setColor(group, QPalette::AlternateBase, s.surfaceContainer);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(group, QPalette::Button, s.secondaryContainer);
    p.setColor(group, QPalette::ButtonText, disabled ? text : s.onSecondaryContainer);
    p.setColor(group, QPalette::BrightText, s.error);
    p.setColor(group, QPalette::Highlight, s.primary);
    p.setColor(group, QPalette::HighlightedText, s.onPrimary);
    p.setColor(group, QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(group, QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(group, QPalette::Link, s.primary);
    p.setColor(group, QPalette::LinkVisited, s.tertiary);
    p.setColor(group, QPalette::Light, s.surfaceContainerLowest);
    p.setColor(group, QPalette::Midlight, s.surfaceContainerHigh);
    p.setColor(group, QPalette::Mid, s.outlineVariant);
    p.setColor(group, QPalette::Dark, s.outline);
    p.setColor(group, QPalette::Shadow, Qt::black);
  }
  return p;
}

QFont VireoTheme::font(TextStyle style) const {
  QFont f = QApplication::font();
  // The platform's family may be an alias ("Sans Serif") that no font carries
  // by that name; first in a list it would be skipped and the first fallback,
  // an Arabic face with very tall lines, would set every line's height.
  QStringList families{QFontInfo(f).family()};
  families += fontFallbacks;
  f.setFamilies(families);
  struct Spec {
    int pixels;
    QFont::Weight weight;
  };
  // The rows follow the order of TextStyle, which indexes them: bodyMedium has the value 5 and
  // gets 14 pixels, normal weight. A new style needs its row at the same place.
  static constexpr Spec specs[] = {
      {24, QFont::Normal}, {22, QFont::Normal}, {16, QFont::Medium}, {14, QFont::Medium}, {16, QFont::Normal},
      {14, QFont::Normal}, {12, QFont::Normal}, {14, QFont::Medium}, {11, QFont::Medium},
  };
  const Spec& spec = specs[int(style)];
  f.setPixelSize(spec.pixels);
  f.setWeight(spec.weight);
  return f;
}

int VireoTheme::densityDelta() const {
  switch (density) {
    case KitDensity::comfortable: return -4;
    case KitDensity::compact: return -8;
    case KitDensity::standard: break;
  }
  return 0;
}

const VireoTheme& VireoTheme::fallback() {
  if (auto& theme = applicationTheme()) return *theme;
  static const VireoTheme light{
      buildColorScheme({.primary = QColor(0xC4, 0x84, 0x0D), .secondary = QColor(0x7B, 0x8F, 0x96)}, false),
      {QStringLiteral("Noto Sans Arabic"), QStringLiteral("Roboto")}};
  return light;
}

const VireoTheme& VireoTheme::of(const QWidget* widget) {
  const QHash<const QObject*, const ThemeAnchor*>& known = themeAnchors();
  // With no anchors at all the climb is skipped.
  if (!known.isEmpty()) {
    // The nearest ancestor wins, starting with the widget itself. A dialog with a parent continues
    // into the parent's window and so shares its theme.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
      if (const auto found = known.constFind(w); found != known.cend()) return found.value()->theme;
    }
  }
  return fallback();
}

void VireoTheme::apply(QWidget* root, const VireoTheme& theme) {
  // The old anchor goes first, so a root has one at a time.
  if (const auto found = themeAnchors().constFind(root); found != themeAnchors().cend()) delete found.value();
  new ThemeAnchor(root, theme);
  root->setPalette(theme.palette());
  root->setFont(theme.font(TextStyle::bodyMedium));
  root->setAutoFillBackground(true);
  // Colours are read while painting, so a repaint is needed to show the new scheme.
  root->update();
}

void VireoTheme::applyToApplication(const VireoTheme& theme) {
  // The theme is stored before the style, palette and font are set, so that lookups these cause
  // already find it.
  applicationTheme() = std::make_unique<VireoTheme>(theme);
  // A second call keeps the installed style; the application owns it.
  if (!qobject_cast<MaterialStyle*>(QApplication::style())) QApplication::setStyle(new MaterialStyle);
  QApplication::setPalette(theme.palette());
  QApplication::setFont(theme.font(TextStyle::bodyMedium));
}

}  // namespace quillet
