#pragma once

// One colour palette of the packs as rows of swatches: a tap returns that
// colour, and the palette is edited in place (add, change, remove). Without
// a palette of the caller it shows the first palette of the local storage's
// packs (the built-in pack first), and another one can be selected; its
// changes are written back into the pack it came from, in the same store.
// With the pack editor's palette it only reports changes.

// moc cannot parse the C++20 concepts of the file system's headers.
#ifndef Q_MOC_RUN
#include <application/services/quillet_file_system.h>
#endif
#include <application/widgets/color/color_field.h>
#include <quillet_api/models/pack/color_palette.h>
#include <quillet_api/models/pack/pack_asset_location.h>

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace quillet {

class BottomSheet;
class ColorButton;
class ColorPicker;
class DocumentBloc;

// Reports the whole new palette after every change; the name only for
// changes of the name field. Answers why a new name was refused, or none.
using PaletteChanged =
    std::function<std::optional<QString>(const ColorPalette& palette, const std::optional<QString>& name)>;

struct ColorPalettePickerOptions {
  // Without the "Custom" button; a swatch tap still returns its colour.
  bool viewMode = false;
  SRGBColor initialColor{0xFFFFFFFF};
  // The pack editor's palette, its name and where its changes go: the
  // dialog then stores nothing.
  std::optional<ColorPalette> palette;
  QString paletteName;
  PaletteChanged onChanged;
  // Selecting another palette needs an open document.
  DocumentBloc* bloc = nullptr;
};

class ColorPalettePickerDialog : public ResponsiveDialog {
  Q_OBJECT

 public:
  ColorPalettePickerDialog(QWidget* parent, QuilletFileSystem* fileSystem, ColorPalettePickerOptions options);
  ~ColorPalettePickerDialog() override;

  // The colour it closed with; none when dismissed.
  std::optional<SRGBColor> chosen() const { return chosen_; }
  const std::optional<ColorPalette>& palette() const { return palette_; }
  // Where the shown palette lives; none for the caller's palette.
  const std::optional<PackAssetLocation>& location() const { return location_; }
  bool isLoading() const { return loading_; }
  // Writes of palette changes still running.
  int pendingWrites() const { return writes_; }

  QLabel* paletteLabel() const { return paletteLabel_; }
  QLabel* packLabel() const { return packLabel_; }
  QLineEdit* nameField() const { return nameField_; }
  QLabel* nameError() const { return nameError_; }
  QToolButton* selectButton() const { return select_; }
  QPushButton* customButton() const { return custom_; }
  QToolButton* addTile() const { return add_; }
  const QList<ColorButton*>& swatches() const { return swatches_; }
  // The colour dialog or the operations sheet while open.
  ColorPicker* openPicker() const { return picker_.data(); }
  BottomSheet* openSheet() const;

  // What the controls do.
  void choose(int index);
  void addColor(SRGBColor color);
  void replaceColor(int index, SRGBColor color);
  void removeColor(int index);
  void selectPalette();
  void showColorOperations(int index);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Windowed: as high as the swatches need, within the dialog's bounds.
  void fitHeight();
  QHBoxLayout* buildTitle();
  QWidget* build(bool fullScreen);
  QCoro::Task<> loadPalette();
  void changePalette(ColorPalette palette, std::optional<QString> name);
  QCoro::Task<> store(PackAssetLocation location, NoteData pack);
  void rebuildSwatches();
  void refreshHeader();
  ColorPicker* openColorPicker(SRGBColor start);

  QuilletFileSystem* fileSystem_;
  ColorPalettePickerOptions options_;
  std::optional<ColorPalette> palette_;
  std::optional<PackAssetLocation> location_;
  std::optional<NoteData> pack_;
  std::optional<SRGBColor> chosen_;
  bool loading_ = false;
  int writes_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  QLabel* paletteLabel_ = nullptr;
  QLabel* packLabel_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QLabel* nameError_ = nullptr;
  QToolButton* select_ = nullptr;
  QPushButton* custom_ = nullptr;
  QToolButton* add_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  QWidget* swatchArea_ = nullptr;
  QList<ColorButton*> swatches_;
  QPointer<ColorPicker> picker_;
  QPointer<BottomSheet> sheet_;
  QPointer<QWidget> chooser_;
};

// Opens the picker over the local storage's packs and calls done with the
// colour it returns (none when dismissed). Returns the open dialog.
ColorPalettePickerDialog* openColorPalettePicker(QWidget* parent, QuilletFileSystem* fileSystem,
                                                 ColorPalettePickerOptions options,
                                                 std::function<void(std::optional<SRGBColor>)> done = {});

// Writes a pack whose palette changed back into the local storage, where
// the palettes are read from (getCoreAndUserPacks without a connection).
// Answers why it failed, or an empty text; the failure is logged.
QCoro::Task<QString> storePalettePack(QuilletFileSystem* fileSystem, PackAssetLocation location, NoteData pack);

// The colour fields' palette chooser over the picker in choose mode; none
// without a file system (the fields then open the free colour dialog).
ColorPaletteChooser paletteChooserFor(QuilletFileSystem* fileSystem, DocumentBloc* bloc);

}  // namespace quillet
