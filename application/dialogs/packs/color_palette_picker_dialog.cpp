#include <application/dialogs/packs/color_palette_picker_dialog.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/packs/pack_views.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/views/packs/select_pack_asset_dialog.h>
#include <application/widgets/layout/wrap_layout.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/color_button.h>
#include <material_vireo/widgets/content_scroll.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/helpers/pack_items.h>
#include <tov_sysapi/api/export_file.h>
#include <vireo_core/color/color_helper.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

namespace {

constexpr int kSwatchSize = 75;
constexpr int kPickerMaxWidth = 600;
constexpr int kPickerMaxHeight = 800;

std::vector<SRGBColor> colorsOf(const ColorPalette& palette) { return palette.colors().vec(); }

ColorPalette withColors(const ColorPalette& palette, std::vector<SRGBColor> colors) {
  return palette.withColors(List<SRGBColor>(std::move(colors)));
}

// "#rrggbb", as the palette's colours are copied.
QString hexOf(SRGBColor color) { return color.toHexString({.alpha = false}); }

QIcon glyphIcon(const char* name, const QWidget* context, const char* fallback) {
  return iconOf(iconGlyph(name), context->palette().color(QPalette::Text), 24, QString::fromLatin1(fallback));
}

}  // namespace

ColorPalettePickerDialog::ColorPalettePickerDialog(QWidget* parent, QuilletFileSystem* fileSystem,
                                                   ColorPalettePickerOptions options)
    : ResponsiveDialog(
          parent, 600, [](bool) { return new QWidget; }, QSize(kPickerMaxWidth, kPickerMaxHeight)),
      fileSystem_(fileSystem),
      options_(std::move(options)),
      palette_(options_.palette) {
  setObjectName(QStringLiteral("colorPalettePicker"));
  setWindowTitle(AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).palettes());
  auto* layout = new QVBoxLayout(content());
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(buildTitle());
  layout->addWidget(build(isFullScreenForm()), 1);
  rebuildSwatches();
  if (!options_.palette && fileSystem_) {
    loading_ = true;
    // After the first frame, so the dialog shows at once.
    QMetaObject::invokeMethod(
        this, [this] { detach(loadPalette(), QStringLiteral("loading the colour palette")); }, Qt::QueuedConnection);
  }
}

// The loading and storing coroutines hold their own reference to this flag, so it outlives the
// dialog and tells them on resuming that the dialog is gone.
ColorPalettePickerDialog::~ColorPalettePickerDialog() { *alive_ = false; }

// The title, and the close button at its end, above what scrolls.
QHBoxLayout* ColorPalettePickerDialog::buildTitle() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(24, 8, 8, 0);
  auto* title = new QLabel(windowTitle(), content());
  title->setObjectName(QStringLiteral("paletteDialogTitle"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(VireoTheme::of(this).font(TextStyle::headlineSmall));
  auto* close = new QToolButton(content());
  close->setObjectName(QStringLiteral("closePalettePicker"));
  close->setIcon(packIcon("pack.close", this));
  close->setToolTip(KitTexts::close());
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  row->addWidget(title, 1);
  row->addWidget(close);
  return row;
}

QWidget* ColorPalettePickerDialog::build(bool fullScreen) {
  (void)fullScreen;
  const AppLocalizations& texts = AppLocalizations::of(this);
  // As large as the swatches' rows where the window has the room.
  auto* scroll = new ContentScrollArea;
  scroll_ = scroll;
  auto* column = new QWidget;
  column_ = column;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(16);

  auto* header = new QFrame(column);
  header->setObjectName(QStringLiteral("paletteHeader"));
  header->setFrameShape(QFrame::StyledPanel);
  auto* headerLayout = new QHBoxLayout(header);
  if (options_.palette) {
    auto* nameColumn = new QVBoxLayout;
    nameField_ = new QLineEdit(options_.paletteName, header);
    nameField_->setObjectName(QStringLiteral("paletteName"));
    nameField_->setPlaceholderText(VireoLocalizations::of(this).name());
    nameError_ = new QLabel(header);
    nameError_->setObjectName(QStringLiteral("paletteNameError"));
    nameError_->setTextFormat(Qt::PlainText);
    nameError_->setStyleSheet(QStringLiteral("color: %1;").arg(VireoTheme::of(this).scheme.error.name()));
    nameError_->hide();
    nameColumn->addWidget(nameField_);
    nameColumn->addWidget(nameError_);
    headerLayout->addLayout(nameColumn, 1);
    // Every keystroke, an empty text too: the pack editor decides what it takes.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (palette_) changePalette(*palette_, text);
    });
  } else {
    auto* labels = new QVBoxLayout;
    paletteLabel_ = new QLabel(header);
    paletteLabel_->setObjectName(QStringLiteral("paletteTitle"));
    paletteLabel_->setTextFormat(Qt::PlainText);
    QFont title = paletteLabel_->font();
    title = scaledFont(title, 1.25);
    paletteLabel_->setFont(title);
    packLabel_ = new QLabel(header);
    packLabel_->setObjectName(QStringLiteral("palettePack"));
    packLabel_->setTextFormat(Qt::PlainText);
    labels->addWidget(paletteLabel_);
    labels->addWidget(packLabel_);
    headerLayout->addLayout(labels, 1);
    select_ = new QToolButton(header);
    select_->setObjectName(QStringLiteral("selectPalette"));
    select_->setToolTip(texts.select());
    select_->setIcon(glyphIcon("pack.palettes", this, "P"));
    select_->setAutoRaise(true);
    connect(select_, &QToolButton::clicked, this, &ColorPalettePickerDialog::selectPalette);
    headerLayout->addWidget(select_);
  }
  layout->addWidget(header);

  swatchArea_ = new QWidget(column);
  swatchArea_->setObjectName(QStringLiteral("paletteSwatches"));
  new WrapLayout(swatchArea_, 8, true);
  // Five swatches a row at least: the dialog opens as wide before the
  // palette has loaded, and stays so.
  swatchArea_->setMinimumWidth(5 * kSwatchSize + 4 * 8);
  layout->addWidget(swatchArea_);

  if (!options_.viewMode) {
    custom_ = new QPushButton(texts.custom(), column);
    custom_->setObjectName(QStringLiteral("customColor"));
    custom_->setAutoDefault(false);
    connect(custom_, &QPushButton::clicked, this, [this] {
      ColorPicker* picker = openColorPicker(options_.initialColor);
      connect(picker, &QDialog::finished, this, [this, picker](int result) {
        const std::optional<ColorPickerResponse> response = picker->response();
        // A cancelled colour dialog leaves the palette open.
        if (result != QDialog::Accepted || !response) return;
        chosen_ = response->color;
        accept();
      });
      picker->open();
    });
    layout->addWidget(custom_, 0, Qt::AlignHCenter);
  }
  layout->addStretch(1);
  scroll->setWidget(column);
  refreshHeader();
  return scroll;
}

void ColorPalettePickerDialog::refreshHeader() {
  if (!paletteLabel_) return;
  paletteLabel_->setText(location_ ? location_->key() : QString());
  packLabel_->setText(location_ && pack_ ? getPackDisplayName(*pack_, location_->namespace_()) : QString());
}

void ColorPalettePickerDialog::rebuildSwatches() {
  QLayout* layout = swatchArea_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // Later: the swatch may be inside its own click.
      widget->deleteLater();
    }
    delete item;
  }
  swatches_.clear();
  add_ = nullptr;
  if (!palette_) return;
  const std::vector<SRGBColor> colors = colorsOf(*palette_);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    auto* swatch = new ColorButton(ColorHelper::toColor(colors[i]), false, kSwatchSize, swatchArea_);
    swatch->setObjectName(QStringLiteral("paletteColor"));
    swatch->setToolTip(hexOf(colors[i]));
    const int index = int(i);
    connect(swatch, &ColorButton::clicked, this, [this, index] { choose(index); });
    connect(swatch, &ColorButton::secondaryClicked, this, [this, index] { showColorOperations(index); });
    connect(swatch, &ColorButton::longPressed, this, [this, index] { showColorOperations(index); });
    layout->addWidget(swatch);
    swatches_.push_back(swatch);
  }
  add_ = new QToolButton(swatchArea_);
  add_->setObjectName(QStringLiteral("addPaletteColor"));
  add_->setFixedSize(kSwatchSize, kSwatchSize);
  add_->setIcon(packIcon("pack.add", this, 36));
  add_->setIconSize(QSize(36, 36));
  add_->setToolTip(AppLocalizations::of(this).add());
  connect(add_, &QToolButton::clicked, this, [this] {
    ColorPicker* picker = openColorPicker(options_.initialColor);
    connect(picker, &QDialog::finished, this, [this, picker](int result) {
      const std::optional<ColorPickerResponse> response = picker->response();
      if (result == QDialog::Accepted && response) addColor(response->color);
    });
    picker->open();
  });
  layout->addWidget(add_);
  // Shown now, not after the layout's own queued show: the fit below
  // counts them only once they show.
  for (ColorButton* swatch : swatches_) swatch->show();
  add_->show();
  swatchArea_->updateGeometry();
  fitHeight();
}

// fitHeight() gives up while the dialog is hidden, so calls made during construction have no
// effect and the first fit happens here.
void ColorPalettePickerDialog::showEvent(QShowEvent* event) {
  ResponsiveDialog::showEvent(event);
  fitHeight();
}

void ColorPalettePickerDialog::fitHeight() {
  if (isFullScreenForm() || !isWindow() || !isVisible() || !scroll_ || !column_) return;
  const QRect screen = screenRect(parentWidget()).marginsRemoved(QMargins(40, 24, 40, 24));
  // As wide as the swatches ask (one long row) within the dialog's bounds:
  // a palette that loads after the dialog showed widens it to its rows.
  const int fittedWidth = std::min({std::max(width(), sizeHint().width()), kPickerMaxWidth, screen.width()});
  const int viewportWidth = fittedWidth - (width() - scroll_->viewport()->width());
  const int content =
      column_->hasHeightForWidth() ? column_->heightForWidth(viewportWidth) : column_->sizeHint().height();
  const int wanted = height() - scroll_->viewport()->height() + content;
  const int fitted = std::min({wanted, kPickerMaxHeight, screen.height()});
  if (fitted == height() && fittedWidth == width()) return;
  const QPoint centre = geometry().center();
  resize(fittedWidth, fitted);
  move(centre.x() - fittedWidth / 2, centre.y() - fitted / 2);
}

// Keeps one colour dialog at a time: one that still exists is deleted first, and otherwise the
// QPointer is null, which delete accepts. The caller connects finished and opens the dialog.
ColorPicker* ColorPalettePickerDialog::openColorPicker(SRGBColor start) {
  delete picker_.data();
  picker_ = new ColorPicker(this, ColorPickerOptions{.value = start, .initialTab = ColorPickerTab::rgb});
  picker_->setAttribute(Qt::WA_DeleteOnClose);
  return picker_;
}

// Reads the palette named by location_, or the first one found when there is none. The members
// needed are copied before the await, and the dialog is not touched between the await and the
// alive check, because it may be destroyed meanwhile. An exception is kept as text so that its
// message passes the same check before it is shown.
QCoro::Task<> ColorPalettePickerDialog::loadPalette() {
  std::shared_ptr<bool> alive = alive_;
  QuilletFileSystem* fileSystem = fileSystem_;
  const std::optional<PackAssetLocation> wanted = location_;
  std::optional<PackAssetLocation> location;
  std::optional<NoteData> pack;
  std::optional<ColorPalette> palette;
  QString failure;
  try {
    // The local storage's packs; the writes below go to the same store.
    auto listing = fileSystem->getCoreAndUserPacks(std::nullopt);
    const std::vector<QuilletFileSystem::PackEntry> packs = co_await listing;
    for (const QuilletFileSystem::PackEntry& entry : packs) {
      // A wanted palette is looked for in its own pack alone: one of the same name in another pack
      // is not taken, and the search ends there even when the palette is missing.
      if (wanted) {
        if (entry.first != wanted->namespace_()) continue;
        if (std::optional<ColorPalette> found = getPalette(entry.second, wanted->key())) {
          location = wanted;
          pack = entry.second;
          palette = std::move(found);
        }
        break;
      }
      const std::vector<NamedItem<ColorPalette>> named = getNamedPalettes(entry.second);
      // Packs without palettes are passed over: if the first pack has none and the second has two,
      // the first of those two is shown.
      if (named.empty()) continue;
      location = PackAssetLocation({.namespace_ = entry.first, .key = named.front().name()});
      pack = entry.second;
      palette = named.front().item();
      break;
    }
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
    logLine(LogLevel::Warning, QStringLiteral("The colour palettes could not be read"), failure);
  }
  if (!*alive) co_return;
  loading_ = false;
  if (!failure.isEmpty()) showSnackBar(this, AppLocalizations::of(this).packActionFailed(failure));
  // Nothing found keeps what is shown.
  if (pack && palette) {
    location_ = location;
    pack_ = std::move(pack);
    palette_ = std::move(palette);
    refreshHeader();
    rebuildSwatches();
  }
}

// The edits end here, and the new palette is drawn before anyone is told. With onChanged set
// nothing is written; a refusal is shown under the name field, and the next accepted change hides
// it again. Otherwise the pack is updated and stored, which needs both location_ and pack_.
void ColorPalettePickerDialog::changePalette(ColorPalette palette, std::optional<QString> name) {
  palette_ = palette;
  rebuildSwatches();
  if (options_.onChanged) {
    const std::optional<QString> refused = options_.onChanged(palette, name);
    if (nameError_) {
      nameError_->setText(refused.value_or(QString()));
      nameError_->setVisible(refused.has_value());
    }
    return;
  }
  if (!location_ || !pack_) return;
  try {
    // Qualified, since the plain name would find QWidget::setPalette. pack_ takes the new pack at
    // once, so the next edit builds on this one even while its write is still running.
    pack_ = quillet::setPalette(*pack_, location_->key(), palette);
  } catch (const std::exception& error) {
    showSnackBar(this, AppLocalizations::of(this).packNotSaved(QString::fromUtf8(error.what())));
    return;
  }
  detach(store(*location_, *pack_), QStringLiteral("storing the colour palette"));
}

// Uses nothing of the dialog, so a write begun by an edit can finish after the dialog is closed.
// The file system must outlive it.
QCoro::Task<QString> storePalettePack(QuilletFileSystem* fileSystem, PackAssetLocation location, NoteData pack) {
  QString failure;
  try {
    // The writes of one pack run in order and only the newest of those
    // waiting is made.
    auto writing = fileSystem->updatePack(std::move(location), std::move(pack), std::nullopt);
    co_await writing;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
    logLine(LogLevel::Warning, QStringLiteral("The colour palette could not be stored"), failure);
  }
  co_return failure;
}

// writes_ rises before the await, so pendingWrites() counts the write as soon as changePalette()
// returns; two quick edits can raise it to 2. A failed write lowers it too.
QCoro::Task<> ColorPalettePickerDialog::store(PackAssetLocation location, NoteData pack) {
  std::shared_ptr<bool> alive = alive_;
  QuilletFileSystem* fileSystem = fileSystem_;
  ++writes_;
  auto storing = storePalettePack(fileSystem, std::move(location), std::move(pack));
  const QString failure = co_await storing;
  if (!*alive) co_return;
  --writes_;
  if (!failure.isEmpty()) showSnackBar(this, AppLocalizations::of(this).packNotSaved(failure));
}

void ColorPalettePickerDialog::choose(int index) {
  if (!palette_) return;
  const std::vector<SRGBColor> colors = colorsOf(*palette_);
  if (index < 0 || index >= int(colors.size())) return;
  chosen_ = colors[std::size_t(index)];
  accept();
}

// The colour goes to the end, without a check for duplicates. Passing no name tells onChanged that
// the name field was not involved.
void ColorPalettePickerDialog::addColor(SRGBColor color) {
  if (!palette_) return;
  std::vector<SRGBColor> colors = colorsOf(*palette_);
  colors.push_back(color);
  changePalette(withColors(*palette_, colors), std::nullopt);
}

// The colour dialog answers later, so the index is checked against the palette as it is then: with
// two colours, 0 and 1 are taken and 2 is ignored.
void ColorPalettePickerDialog::replaceColor(int index, SRGBColor color) {
  if (!palette_) return;
  std::vector<SRGBColor> colors = colorsOf(*palette_);
  if (index < 0 || index >= int(colors.size())) return;
  colors[std::size_t(index)] = color;
  changePalette(withColors(*palette_, colors), std::nullopt);
}

// Later colours move down by one: removing index 1 of A, B, C leaves A, C, with C now at index 1.
// Removing the last colour leaves an empty palette, which still shows the add tile.
void ColorPalettePickerDialog::removeColor(int index) {
  if (!palette_) return;
  std::vector<SRGBColor> colors = colorsOf(*palette_);
  if (index < 0 || index >= int(colors.size())) return;
  colors.erase(colors.begin() + index);
  changePalette(withColors(*palette_, colors), std::nullopt);
}

// Does nothing without a file system or a loaded document. The callback puts the choice in
// location_, and loadPalette() then reads that palette and its pack from the file system rather
// than using the item the chooser gave.
void ColorPalettePickerDialog::selectPalette() {
  if (!fileSystem_ || !options_.bloc || !asLoaded(options_.bloc->state())) return;
  delete chooser_.data();
  std::optional<NamedItem<ColorPalette>> named;
  if (location_ && palette_) named = NamedItem<ColorPalette>(location_->key(), *palette_);
  std::weak_ptr<bool> alive = alive_;
  chooser_ = openSelectPackAssetDialog<ColorPalette>(
      this, *fileSystem_, location_, named, [](const NoteData& pack) { return getNamedPalettes(pack); },
      [this, alive](std::optional<PackItem<ColorPalette>> item) {
        if (alive.expired() || !item) return;
        location_ = item->location();
        detach(loadPalette(), QStringLiteral("loading the colour palette"));
      });
}

BottomSheet* ColorPalettePickerDialog::openSheet() const { return sheet_.data(); }

// Opens a sheet to copy, edit or delete one colour, replacing a sheet that still exists. The
// handlers capture the index and colour as they are at opening.
void ColorPalettePickerDialog::showColorOperations(int index) {
  if (!palette_) return;
  const std::vector<SRGBColor> colors = colorsOf(*palette_);
  if (index < 0 || index >= int(colors.size())) return;
  const SRGBColor color = colors[std::size_t(index)];
  const AppLocalizations& texts = AppLocalizations::of(this);
  delete sheet_.data();

  auto* top = new QWidget;
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(16, 0, 16, 0);
  auto* swatch = new ColorButton(ColorHelper::toColor(color), false, 40, top);
  swatch->setObjectName(QStringLiteral("operationSwatch"));
  row->addWidget(swatch);
  auto* hex = new QPushButton(hexOf(color), top);
  hex->setObjectName(QStringLiteral("copyHex"));
  hex->setFlat(true);
  // Text on the sheet's surface, not a flat button's accent.
  hex->setStyleSheet(QStringLiteral("color: %1;").arg(VireoTheme::of(this).scheme.onSurface.name()));
  row->addWidget(hex, 1, Qt::AlignLeft);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  auto* edit = new VireoListTile(texts.edit());
  edit->setObjectName(QStringLiteral("editColor"));
  edit->setLeadingIcon(glyphIcon("pack.edit", this, "E"));
  auto* remove = new VireoListTile(texts.delete_());
  remove->setObjectName(QStringLiteral("deleteColor"));
  remove->setLeadingIcon(glyphIcon("property.delete", this, "D"));

  sheet_ = new BottomSheet(this, QString(), {top, divider, edit, remove});
  sheet_->setObjectName(QStringLiteral("colorOperations"));
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<BottomSheet> sheet = sheet_;
  connect(hex, &QPushButton::clicked, this, [this, color] { saveToClipboard(this, hexOf(color)); });
  // The sheet stays open over the colour dialog.
  connect(edit, &VireoListTile::tapped, this, [this, index, color] {
    ColorPicker* picker = openColorPicker(color);
    connect(picker, &QDialog::finished, this, [this, picker, index](int result) {
      const std::optional<ColorPickerResponse> response = picker->response();
      if (result == QDialog::Accepted && response) replaceColor(index, response->color);
    });
    picker->open();
  });
  connect(remove, &VireoListTile::tapped, this, [this, index, sheet] {
    // The pointers are passed as arguments rather than captured: the lambda object dies at the end
    // of this statement, while arguments are copied into the coroutine and survive the question.
    // Dialog and sheet may each be destroyed by then, so both are tested.
    detach(
        [](QPointer<ColorPalettePickerDialog> self, QPointer<BottomSheet> sheet, int index) -> QCoro::Task<> {
          auto asking = confirmDelete(self);
          const bool yes = co_await asking;
          if (!yes || !self) co_return;
          if (sheet) sheet->close();
          self->removeColor(index);
        }(this, sheet, index),
        QStringLiteral("deleting a palette colour"));
  });
  sheet_->open();
}

// done is called for acceptance and dismissal alike. The dialog deletes itself on closing, so the
// returned pointer must not be used beyond that.
ColorPalettePickerDialog* openColorPalettePicker(QWidget* parent, QuilletFileSystem* fileSystem,
                                                 ColorPalettePickerOptions options,
                                                 std::function<void(std::optional<SRGBColor>)> done) {
  auto* dialog = new ColorPalettePickerDialog(parent, fileSystem, std::move(options));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int) {
    if (done) done(dialog->chosen());
  });
  dialog->open();
  return dialog;
}

// The returned function keeps both raw pointers, so the file system and the bloc must outlive it.
// A dismissed picker makes no call to chosen.
ColorPaletteChooser paletteChooserFor(QuilletFileSystem* fileSystem, DocumentBloc* bloc) {
  if (!fileSystem) return {};
  return [fileSystem, bloc](QWidget* parent, SRGBColor initial, std::function<void(SRGBColor)> chosen) {
    openColorPalettePicker(parent, fileSystem, {.viewMode = false, .initialColor = initial, .bloc = bloc},
                           [chosen](std::optional<SRGBColor> color) {
                             if (color && chosen) chosen(*color);
                           });
  };
}

}  // namespace quillet
