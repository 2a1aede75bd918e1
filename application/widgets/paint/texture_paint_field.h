#pragma once

#include <application/widgets/color/color_field.h>
#include <application/widgets/paint/texture_paint_edits.h>

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quillet {

// What the field needs of the document it edits a paint of.
struct TexturePaintFieldContext {
  // The colour that stands out on the current page (white on a dark page,
  // black on a light one): the base colour of a paint without one.
  std::function<SRGBColor()> defaultColor;
  // Imports one image or SVG file as a texture of the open document and
  // calls back with its asset path; calls nothing when the user picks no
  // file or no document is open.
  std::function<void(PaintKind kind, QWidget* parent, std::function<void(QString path)> done)> importTexture;
  // The open document's palette chooser behind the colour fields; none
  // gives them the free colour dialog.
  ColorPaletteChooser paletteChooser;
};

// Edits one paint: solid colour, image or SVG pattern, or a linear or radial
// gradient, each with a blur. It holds no state: every change builds a new
// paint and hands it to `onChanged`; the owner shows it with `setValue`.
class TexturePaintField : public QWidget {
  Q_OBJECT

 public:
  TexturePaintField(ElementPaint value, QString title, std::function<void(ElementPaint)> onChanged,
                    TexturePaintFieldContext context, QWidget* parent = nullptr);
  void setValue(ElementPaint value);
  const ElementPaint& value() const { return value_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void report(ElementPaint paint);
  QWidget* buildColorField(const QString& label, SRGBColor shown, std::function<void(SRGBColor)> onChanged);
  QWidget* buildGradientEditor(const ElementGradient& gradient);
  QWidget* buildStopsEditor(const ElementGradient& gradient);
  QWidget* buildStopEntry(const ElementGradient& gradient, const List<ElementGradientStop>& stops, int index,
                          QWidget* body);
  QWidget* buildStopFields(const ElementGradient& gradient, const List<ElementGradientStop>& stops, int index,
                           bool open, QWidget* entry);
  void reportGradient(const ElementGradient& gradient);
  void importPattern(PaintKind kind);

  ElementPaint value_;
  QString title_;
  std::function<void(ElementPaint)> onChanged_;
  TexturePaintFieldContext context_;
  QPointer<QWidget> content_;
  QVBoxLayout* layout_;
  bool narrow_ = false;
  // Which stop entries the user opened, so a rebuild keeps them open.
  QList<int> openStops_;
  bool stopsOpen_ = true;
};

}  // namespace quillet
