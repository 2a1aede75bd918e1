/*
 * Builds one scrolling row of controls from two inputs: the toolbar description the tool hands
 * over and a palette loaded from the packs. A change of either input, or of whether a document is
 * loaded, ends in rebuild(), which replaces the row when the snapshot of what it shows differs and
 * otherwise refreshes it in place. Presses go out through the description's callbacks, and a new
 * description comes in through takeToolbar(). Palette edits show at once and are stored by a
 * detached task. Dialog handlers and coroutines finish later than they start, so they read the
 * toolbar and palette afresh or guard against the view being gone.
 */
#include <application/views/chrome/color_toolbar_view.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/packs/color_palette_picker_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/services/quillet_file_system.h>
#include <application/views/packs/select_pack_asset_dialog.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/widgets/color_button.h>
#include <material_vireo/widgets/number_input.h>
#include <material_vireo/widgets/see_through_scroll.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/helpers/pack_items.h>
#include <vireo_core/color/color_helper.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <type_traits>

namespace quillet {

namespace {

// The extra buttons of the bar's colour dialogs.
enum class ColorPickerToolbarAction { pin, eyeDropper, delete_ };

// The bar compares and stores palette colours as plain ARGB numbers, the pack's own form.
std::int64_t argb(std::int64_t value) { return value & 0xFFFFFFFF; }
std::int64_t argb(SRGBColor value) { return std::int64_t(value.value()); }
// Forces the alpha byte to full: 0x40112233 becomes 0xFF112233. The constant is unsigned, so
// widening it to 64 bits sets no upper bits and the result still compares equal to a masked
// palette colour.
std::int64_t opaqueArgb(std::int64_t value) { return argb(value) | 0xFF000000; }
std::int64_t opaqueArgb(SRGBColor value) { return opaqueArgb(argb(value)); }
// fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor qcolor(std::int64_t value) { return QColor::fromRgba(QRgb(std::uint32_t(argb(value)))); }
SRGBColor srgb(std::int64_t value) { return SRGBColor(std::uint32_t(argb(value))); }

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(32);
  return line;
}

// A press closes the dialog with the given action; the handlers of the dialog's finished signal
// read it back through actionAs().
QPushButton* actionButton(const QString& text, const char* name, ColorPickerClose close,
                          ColorPickerToolbarAction action) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromLatin1(name));
  button->setFlat(true);
  // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could then
  // trigger an extra action such as delete.
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [close, action] { close(action); });
  return button;
}

// Runs detached, so the location and the pack are taken by value and live in the coroutine itself.
// The bar is a guarded pointer because the view may be destroyed during the write; a failure then
// goes unreported. An empty result string means success.
QCoro::Task<> storePack(QPointer<QWidget> bar, QuilletFileSystem* fileSystem, PackAssetLocation location,
                        NoteData pack) {
  auto storing = storePalettePack(fileSystem, std::move(location), std::move(pack));
  const QString failure = co_await storing;
  if (!failure.isEmpty() && bar) showSnackBar(bar, AppLocalizations::of(bar.data()).packNotSaved(failure));
}

}  // namespace

ColorToolbarView::ColorToolbarView(std::shared_ptr<const ColorToolbar> toolbar, OptionBarContext context,
                                   QWidget* parent)
    : OptionBarWidget(parent), toolbar_(std::move(toolbar)), context_(context) {
  setObjectName(QStringLiteral("colorToolbar"));
  // Swatches run left to right whatever the language's direction.
  setLayoutDirection(Qt::LeftToRight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(scroll_);
  if (context_.bloc) {
    // Without a bloc loaded_ stays false, and the row stays empty even once a palette is found.
    loaded_ = asLoaded(context_.bloc->state()) != nullptr;
    documentSubscription_ = context_.bloc->subscribe([this](const DocumentStatePtr& state) {
      const bool loaded = asLoaded(state) != nullptr;
      // States that leave the document loaded, or leave it unloaded, change nothing here.
      if (loaded == loaded_) return;
      loaded_ = loaded;
      rebuild();
    });
  }
  rebuild();
  // A QCoro task runs at once up to its first wait. Without a file system there is no wait, and
  // the whole lookup, including its rebuild, finishes inside this call; scroll_ must therefore
  // exist by now.
  detach(loadPalette(), QStringLiteral("loading the colour palette"));
}

ColorToolbarView::~ColorToolbarView() = default;

ColorPicker* ColorToolbarView::openPicker() const { return picker_.data(); }
QWidget* ColorToolbarView::openChooser() const { return chooser_.data(); }

// A description of another kind is refused and the present one stays, so a failed cast never
// leaves toolbar_ null.
bool ColorToolbarView::takeToolbar(const HandlerToolbarPtr& toolbar) {
  auto colors = std::dynamic_pointer_cast<const ColorToolbar>(toolbar);
  if (!colors) return false;
  toolbar_ = std::move(colors);
  rebuild();
  return true;
}

QSize ColorToolbarView::sizeHint() const {
  // The width follows the row's content, so rebuild() calls updateGeometry() after replacing the
  // row.
  return QSize(row_ ? row_->sizeHint().width() : 0, toolbar_->preferredHeight());
}

QCoro::Task<> ColorToolbarView::loadPalette() {
  QPointer<ColorToolbarView> self(this);
  // Copied to a local because the view may be gone after the first wait, while the fallback lookup
  // below still needs the file system.
  QuilletFileSystem* fileSystem = context_.fileSystem;
  std::optional<PackAssetLocation> selected;
  if (context_.settings) selected = context_.settings->state().selectedPalette();
  std::optional<Palette> found;
  if (fileSystem) {
    try {
      if (selected) {
        auto listing = fileSystem->getCoreAndUserPacks();
        const std::vector<QuilletFileSystem::PackEntry> packs = co_await listing;
        // The first pack of that key, and in it the first palette of that name.
        const auto pack = std::find_if(packs.begin(), packs.end(), [&](const QuilletFileSystem::PackEntry& entry) {
          return entry.first == selected->namespace_();
        });
        if (pack != packs.end()) {
          for (const NamedItem<ColorPalette>& named : getNamedPalettes(pack->second)) {
            if (named.name() != selected->key()) continue;
            found = toPack(named, pack->second, pack->first);
            break;
          }
        }
      }
      // A palette that is gone falls back to the first one of the packs.
      if (!found) {
        auto finding = fileSystem->findDefaultPalette();
        found = co_await finding;
      }
    } catch (const std::exception& error) {
      // One handler covers both lookups: if listing the packs throws, the default palette is not
      // tried and the bar appears without a palette.
      logLine(LogLevel::Warning, QStringLiteral("The colour palette could not be read"),
              QString::fromUtf8(error.what()));
    }
  }
  // No member may be touched after a wait until this check has passed.
  if (!self) co_return;
  // Cleared after a failed lookup too, or the row would stay empty for good. It comes before
  // showPalette(), whose rebuild reads it.
  loading_ = false;
  showPalette(std::move(found));
}

void ColorToolbarView::showPalette(std::optional<Palette> palette) {
  palette_ = std::move(palette);
  rebuild();
}

std::vector<std::int64_t> ColorToolbarView::paletteColors() const {
  std::vector<std::int64_t> colors;
  if (!palette_) return colors;
  for (const auto& color : palette_->item().colors()) colors.push_back(argb(color));
  return colors;
}

// The tool's colour is compared with its alpha forced to full, while palette entries keep theirs:
// a tool colour of 0x80FF0000 counts as present when the palette holds 0xFFFF0000.
// refreshSelection() must compare in the same way, so that the separate tool swatch and a selected
// palette swatch exclude each other.
bool ColorToolbarView::toolColorInPalette() const {
  const std::vector<std::int64_t> colors = paletteColors();
  return std::find(colors.begin(), colors.end(), opaqueArgb(toolbar_->color)) != colors.end();
}

void ColorToolbarView::rebuild() {
  // The snapshot holds what decides which controls exist. The stroke width's value and the tool's
  // exact colour are left out on purpose: a change of these alone must not destroy the field or
  // swatch in use.
  const Shown next{.loaded = loaded_,
                   .loading = loading_,
                   .toolSwatch = !toolColorInPalette(),
                   .hasWidth = toolbar_->strokeWidth.has_value(),
                   .actions = toolbar_->actions,
                   .colors = paletteColors()};
  // shown_ is empty before the first call, so that call always builds a row.
  if (shown_ != next) {
    shown_ = next;
    // Read before the old row is taken out, so that adding a colour far to the right does not send
    // the user back to the start.
    const int scrolled = scroll_->horizontalScrollBar()->value();
    // Later: a swatch of the old row may be inside its own press.
    if (QWidget* old = scroll_->takeWidget()) {
      // takeWidget() hands ownership back, so the old row has to be deleted here.
      old->hide();
      old->deleteLater();
    }
    // These point at children of the old row. The new row may lack some of them, and
    // refreshSelection() would otherwise reach deleted controls.
    width_ = nullptr;
    toolSwatch_ = nullptr;
    swatches_.clear();
    row_ = new QWidget;
    row_->setObjectName(QStringLiteral("colorToolbarRow"));
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    scroll_->setWidget(row_);
    makeSeeThrough(scroll_);
    // Nothing until there is a document and the palette has been looked for.
    if (next.loaded && !next.loading) {
      addBarActions(row, next.actions);
      if (next.hasWidth) addStrokeWidth(row);
      if (next.toolSwatch) addToolSwatch(row);
      if (palette_) addPaletteSwatches(row, next.colors);
      addPaletteChooser(row);
    }
    // The scroll area stretches the row to its own width; the spare room goes here instead of
    // between the controls.
    row->addStretch(1);
    scroll_->horizontalScrollBar()->setValue(scrolled);
    updateGeometry();
  }
  // Needed on both paths, since the selection marks are set nowhere else and the values missing
  // from the snapshot reach kept controls only here.
  refreshSelection();
}

// The tool's own toggles, then a divider.
void ColorToolbarView::addBarActions(QHBoxLayout* row, const std::vector<ColorToolbar::Toggle>& actions) {
  for (std::size_t i = 0; i < actions.size(); ++i) {
    auto* toggle = new QToolButton(row_);
    toggle->setObjectName(QStringLiteral("barAction"));
    toggle->setText(actions[i].tooltip);
    toggle->setToolTip(actions[i].tooltip);
    toggle->setCheckable(true);
    toggle->setChecked(actions[i].selected);
    // Captures the index, not the callback: an equal snapshot keeps these buttons while toolbar_
    // is replaced, and the press must reach the description current at that moment.
    connect(toggle, &QToolButton::clicked, this, [this, i] {
      // The press may replace the description; keep this one alive through the call.
      const std::shared_ptr<const ColorToolbar> bar = toolbar_;
      if (i < bar->actions.size() && bar->actions[i].onPressed) bar->actions[i].onPressed();
    });
    row->addWidget(toggle);
  }
  if (!actions.empty()) row->addWidget(divider(row_));
}

// Call only when the description has a stroke width, as it is dereferenced unchecked; rebuild()
// tests hasWidth first.
void ColorToolbarView::addStrokeWidth(QHBoxLayout* row) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  width_ = new NumberInput(
      *toolbar_->strokeWidth,
      {.min = 0, .step = 0.1, .fractionDigits = 1, .errorText = texts.error(), .showStepButtons = true}, row_);
  width_->setObjectName(QStringLiteral("strokeWidth"));
  width_->setFixedWidth(180);
  connect(width_, &NumberInput::changeEnded, this, [this](double value) {
    const std::shared_ptr<const ColorToolbar> bar = toolbar_;
    if (bar->onStrokeWidthChanged) bar->onStrokeWidthChanged(value);
  });
  row->addWidget(width_);
  row->addWidget(divider(row_));
}

// The tool's colour when the palette lacks it: a press adds it there.
void ColorToolbarView::addToolSwatch(QHBoxLayout* row) {
  // When the tool moves from one colour outside the palette to another, the row is kept and
  // refreshSelection() recolours this swatch.
  toolSwatch_ = new ColorButton(ColorHelper::toColor(toolbar_->color), true, std::nullopt, row_);
  toolSwatch_->setObjectName(QStringLiteral("toolColor"));
  connect(toolSwatch_, &ColorButton::clicked, this, [this] { addColor(); });
  row->addWidget(toolSwatch_);
  row->addWidget(divider(row_));
}

// The palette's colours (a press picks one, a secondary or long press
// changes it) and the button that adds one.
void ColorToolbarView::addPaletteSwatches(QHBoxLayout* row, const std::vector<std::int64_t>& colors) {
  // Swatch i stands for palette colour i; refreshSelection() and changeColor() rely on that order.
  // Any change of the colours rebuilds the row, so the captured colour and index stay in step with
  // the palette.
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::int64_t color = colors[i];
    auto* swatch = new ColorButton(qcolor(color), false, std::nullopt, row_);
    swatch->setObjectName(QStringLiteral("paletteColor"));
    connect(swatch, &ColorButton::clicked, this, [this, color] {
      const std::shared_ptr<const ColorToolbar> bar = toolbar_;
      if (bar->onColorChanged) bar->onColorChanged(srgb(color));
    });
    connect(swatch, &ColorButton::secondaryClicked, this, [this, i] { changeColor(int(i)); });
    connect(swatch, &ColorButton::longPressed, this, [this, i] { changeColor(int(i)); });
    row->addWidget(swatch);
    swatches_.push_back(swatch);
  }
  auto* add = new QToolButton(row_);
  add->setObjectName(QStringLiteral("addColor"));
  add->setText(QStringLiteral("+"));
  add->setFixedSize(40, 40);
  add->setStyleSheet(QStringLiteral("QToolButton { border-radius: 12px; background: palette(button); }"));
  connect(add, &QToolButton::clicked, this, [this] { addColor(); });
  row->addWidget(add);
}

void ColorToolbarView::addPaletteChooser(QHBoxLayout* row) {
  auto* chooser = new QToolButton(row_);
  chooser->setObjectName(QStringLiteral("selectPalette"));
  chooser->setToolTip(AppLocalizations::of(this).selectAsset());
  chooser->setIcon(QIcon::fromTheme(QStringLiteral("color-management")));
  // An icon theme without this name yields a null icon, and the button would be blank.
  if (chooser->icon().isNull()) chooser->setText(QStringLiteral("\u25A6"));
  connect(chooser, &QToolButton::clicked, this, [this] { choosePalette(); });
  row->addWidget(chooser);
}

void ColorToolbarView::refreshSelection() {
  const std::int64_t tool = opaqueArgb(toolbar_->color);
  if (toolSwatch_) toolSwatch_->setColor(ColorHelper::toColor(toolbar_->color));
  const std::vector<std::int64_t> colors = paletteColors();
  // Both bounds are needed: a palette may have colours while no swatches exist, as when no
  // document is loaded. A colour that occurs twice in the palette is marked twice.
  for (std::size_t i = 0; i < swatches_.size() && i < colors.size(); ++i) swatches_[i]->setSelected(colors[i] == tool);
  if (width_ && toolbar_->strokeWidth) width_->setValue(*toolbar_->strokeWidth);
}

// Returns the dialog unopened, so that the caller can connect to finished before calling open().
// With forChange it offers delete, otherwise the eye dropper and pin.
ColorPicker* ColorToolbarView::openColorDialog(std::int64_t start, bool forChange) {
  // Keeps at most one colour dialog per bar; once the last one has deleted itself the pointer is
  // null and this does nothing.
  delete picker_.data();
  QList<SRGBColor> recent;
  if (context_.settings)
    for (const auto& color : context_.settings->state().recentColors())
      recent.push_back(SRGBColor(std::uint32_t(argb(color))));
  const AppLocalizations& texts = AppLocalizations::of(this);
  ColorPickerOptions options{
      .suggestions = recent, .value = SRGBColor(std::uint32_t(argb(start))), .initialTab = ColorPickerTab::rgb};
  if (forChange) {
    options.secondaryActions = [label = texts.delete_()](ColorPickerClose close) {
      return QList<QWidget*>{actionButton(label, "delete", close, ColorPickerToolbarAction::delete_)};
    };
  } else {
    options.secondaryActions = [label = texts.eyeDropper()](ColorPickerClose close) {
      return QList<QWidget*>{actionButton(label, "eyeDropper", close, ColorPickerToolbarAction::eyeDropper)};
    };
    options.primaryActions = [label = texts.pin()](ColorPickerClose close) {
      return QList<QWidget*>{actionButton(label, "pin", close, ColorPickerToolbarAction::pin)};
    };
  }
  picker_ = new ColorPicker(this, std::move(options));
  // The closed dialog is deleted later through the event loop, so handlers of finished can still
  // read its response. After that picker_ turns null by itself.
  picker_->setAttribute(Qt::WA_DeleteOnClose);
  return picker_;
}

void ColorToolbarView::addColor() {
  ColorPicker* picker = openColorDialog(argb(toolbar_->color), false);
  connect(picker, &QDialog::finished, this, [this, picker](int) {
    const std::optional<ColorPickerResponse> response = picker->response();
    // No response means the dialog was dismissed, and nothing changes.
    if (!response) return;
    const std::optional<ColorPickerToolbarAction> action = response->actionAs<ColorPickerToolbarAction>();
    const std::shared_ptr<const ColorToolbar> bar = toolbar_;
    // The eye dropper replaces the choice: the colour shown in the dialog is neither applied nor
    // remembered.
    if (action == ColorPickerToolbarAction::eyeDropper) {
      if (bar->onEyeDropper) bar->onEyeDropper();
      return;
    }
    const std::int64_t color = argb(response->color);
    // The tool's callback may lead to this view being destroyed, so members are read again only
    // after the check.
    QPointer<ColorToolbarView> self(this);
    if (bar->onColorChanged) bar->onColorChanged(srgb(color));
    if (!self) return;
    if (action == ColorPickerToolbarAction::pin) {
      // Without a palette the colour is only applied.
      if (palette_) {
        std::vector<std::int64_t> colors = paletteColors();
        // Appended without looking for duplicates, so pinning a colour the palette already has
        // adds a second swatch.
        colors.push_back(color);
        updatePalette(colors);
      }
    } else if (context_.settings) {
      // Only a plainly confirmed colour joins the recent ones; a pinned one does not.
      detach(context_.settings->addRecentColors(color), QStringLiteral("storing the recent colours"));
    }
  });
  picker->open();
}

void ColorToolbarView::changeColor(int index) {
  const std::vector<std::int64_t> before = paletteColors();
  if (index < 0 || index >= int(before.size())) return;
  ColorPicker* picker = openColorDialog(before[std::size_t(index)], true);
  connect(picker, &QDialog::finished, this, [this, picker, index](int) {
    const std::optional<ColorPickerResponse> response = picker->response();
    if (!response) return;
    std::vector<std::int64_t> colors = paletteColors();
    // The palette may have been replaced or shortened while the dialog was open, so the index is
    // checked again against the present colours.
    if (index >= int(colors.size())) return;
    const std::int64_t color = argb(response->color);
    if (response->actionAs<ColorPickerToolbarAction>() == ColorPickerToolbarAction::delete_) {
      // With colours A, B, C and index 1 this leaves A, C.
      colors.erase(colors.begin() + index);
    } else {
      colors[std::size_t(index)] = color;
    }
    // The palette changes before the tool's colour, so when the tool takes a replaced opaque
    // colour it is already in the palette and no separate tool swatch appears in between. The
    // callback comes last and no member is read after it, so it needs no guard.
    updatePalette(colors);
    // After a delete the tool takes the colour the dialog showed.
    const std::shared_ptr<const ColorToolbar> bar = toolbar_;
    if (bar->onColorChanged) bar->onColorChanged(srgb(color));
  });
  picker->open();
}

void ColorToolbarView::updatePalette(const std::vector<std::int64_t>& colors) {
  if (!palette_) return;
  using Colors = std::remove_cvref_t<decltype(palette_->item().colors())>;
  // The element type is taken from the palette's own colour list, so this code need not name it.
  std::vector<typename Colors::value_type> values;
  for (std::int64_t color : colors) values.push_back(typename Colors::value_type(std::uint32_t(color)));
  const ColorPalette next = palette_->item().withColors(Colors(std::move(values)));
  NoteData pack;
  try {
    // palette_ is untouched up to here, so if this throws the old palette stays shown and nothing
    // is stored.
    pack = quillet::setPalette(palette_->pack(), palette_->key(), next);
  } catch (const std::exception& error) {
    logLine(LogLevel::Warning, QStringLiteral("The colour palette could not be changed"),
            QString::fromUtf8(error.what()));
    return;
  }
  // Carries the changed pack along with the changed palette, so the next edit builds on this one
  // and not on the pack as first loaded.
  Palette item(palette_->location(), pack, next);
  if (context_.fileSystem)
    detach(storePack(this, context_.fileSystem, item.location(), pack), QStringLiteral("storing the colour palette"));
  // Does not depend on the write: if storing fails, storePack() shows a message and the new
  // colours stay in the bar. The move comes last because the location is still read for the write
  // above.
  showPalette(std::move(item));
}

void ColorToolbarView::choosePalette() {
  if (!context_.fileSystem) return;
  delete chooser_.data();
  std::optional<PackAssetLocation> location;
  std::optional<NamedItem<ColorPalette>> named;
  if (palette_) {
    location = palette_->location();
    named = palette_->toNamed();
  }
  QPointer<ColorToolbarView> self(this);
  chooser_ = openSelectPackAssetDialog<ColorPalette>(
      this, *context_.fileSystem, location, named, [](const NoteData& pack) { return getNamedPalettes(pack); },
      [self](std::optional<Palette> item) {
        // The choice can arrive after the view is gone, and an empty one leaves the present
        // palette as it is.
        if (!self || !item) return;
        if (self->context_.settings)
          detach(self->context_.settings->changeSelectedPalette(item->location()),
                 QStringLiteral("storing the selected palette"));
        // Shown with or without settings; with them the location is also stored, and loadPalette()
        // of a later bar looks it up by pack and name.
        self->showPalette(std::move(item));
      });
}

}  // namespace quillet
