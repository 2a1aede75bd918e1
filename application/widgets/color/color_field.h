#pragma once

#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/widgets/list_tile.h>

#include <record_kit/color/srgb_color.h>

#include <QPointer>

#include <functional>
#include <optional>

class QToolButton;

namespace quillet {

// Opens the open document's palette chooser with `initial` preselected and
// its button for a custom colour; calls `chosen` with the picked colour and
// nothing when it closes without one.
using ColorPaletteChooser =
    std::function<void(QWidget* parent, SRGBColor initial, std::function<void(SRGBColor)> chosen)>;

struct ColorFieldOptions {
  SRGBColor value;
  // True: the free colour dialog; false: the document's palette chooser.
  bool custom = false;
  // When given (even fully transparent), a reset button reports it.
  std::optional<SRGBColor> defaultColor;
  QString title;
  std::optional<QString> subtitle;
  // Owned by the field; shown before the title.
  QWidget* leading = nullptr;
  std::function<void(SRGBColor)> onChanged;
  // What the owner hands in of the open document for `custom` false. Without
  // one (no document open) the free colour dialog opens instead.
  ColorPaletteChooser paletteChooser;
};

// The row that edits one colour: a round swatch, an optional reset button;
// a tap opens a colour dialog. It keeps no colour of its own: the owner
// shows the reported one with `setValue`.
class ColorField : public VireoListTile {
  Q_OBJECT

 public:
  explicit ColorField(ColorFieldOptions options, QWidget* parent = nullptr);

  void setValue(SRGBColor value);
  SRGBColor value() const { return options_.value; }
  // What a tap does.
  void choose();

  QWidget* swatch() const { return swatch_; }
  QToolButton* resetButton() const { return reset_; }
  // The free colour dialog while it is open.
  ColorPicker* openPicker() const { return picker_.data(); }

 private:
  void report(SRGBColor color);
  void openFreeDialog();

  ColorFieldOptions options_;
  QWidget* swatch_;
  QToolButton* reset_ = nullptr;
  QPointer<ColorPicker> picker_;
};

}  // namespace quillet
