#pragma once

// The option bar of the tools that draw in one colour: the colours of one
// palette from the packs to pick from, the tool's own colour when the palette
// lacks it, the stroke width, adding, changing and deleting palette colours,
// the eye dropper and the palette chooser.

#include <application/handlers/handler_mixins.h>
#include <application/views/chrome/option_bar.h>
#include <async_state/core/subscription.h>
#include <quillet_api/models/pack/color_palette.h>
#include <quillet_api/models/pack/pack_item.h>

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <cstdint>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace quillet {

class ColorButton;
class ColorPicker;
class NumberInput;

class ColorToolbarView : public OptionBarWidget {
 public:
  using Palette = PackItem<ColorPalette>;

  ColorToolbarView(std::shared_ptr<const ColorToolbar> toolbar, OptionBarContext context, QWidget* parent = nullptr);
  ~ColorToolbarView() override;

  bool takeToolbar(const HandlerToolbarPtr& toolbar) override;
  QSize sizeHint() const override;

  const ColorToolbar& toolbar() const { return *toolbar_; }
  // The palette shown; none before it is loaded or when no pack has one.
  const std::optional<Palette>& palette() const { return palette_; }
  bool isLoading() const { return loading_; }
  // The colour dialog open now, for the caller's focus and for tests.
  ColorPicker* openPicker() const;
  QWidget* openChooser() const;

  // What the bar's buttons do.
  void addColor();
  void changeColor(int index);
  void choosePalette();

 private:
  QCoro::Task<> loadPalette();
  bool toolColorInPalette() const;
  ColorPicker* openColorDialog(std::int64_t start, bool forChange);
  // The row rebuilt when what it shows changed: the tool's toggles, the
  // stroke width, the tool's colour, the palette and its chooser.
  void rebuild();
  void addBarActions(QHBoxLayout* row, const std::vector<ColorToolbar::Toggle>& actions);
  void addStrokeWidth(QHBoxLayout* row);
  void addToolSwatch(QHBoxLayout* row);
  void addPaletteSwatches(QHBoxLayout* row, const std::vector<std::int64_t>& colors);
  void addPaletteChooser(QHBoxLayout* row);
  void refreshSelection();
  void showPalette(std::optional<Palette> palette);
  // Writes the palette into its pack and shows it; the write is not awaited.
  void updatePalette(const std::vector<std::int64_t>& colors);
  std::vector<std::int64_t> paletteColors() const;

  std::shared_ptr<const ColorToolbar> toolbar_;
  OptionBarContext context_;
  std::optional<Palette> palette_;
  bool loading_ = true;
  bool loaded_ = false;
  QScrollArea* scroll_ = nullptr;
  QWidget* row_ = nullptr;
  NumberInput* width_ = nullptr;
  ColorButton* toolSwatch_ = nullptr;
  std::vector<ColorButton*> swatches_;
  QPointer<ColorPicker> picker_;
  QPointer<QWidget> chooser_;
  // What the shown controls were built from; a change rebuilds them.
  struct Shown {
    bool loaded = false;
    bool loading = true;
    bool toolSwatch = false;
    bool hasWidth = false;
    std::vector<ColorToolbar::Toggle> actions;
    std::vector<std::int64_t> colors;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> shown_;
  Subscription documentSubscription_;
};

}  // namespace quillet
