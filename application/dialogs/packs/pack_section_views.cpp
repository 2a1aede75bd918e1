/*
 * Provides the pages of the pack editor: a form for the metadata and a list for one kind of item.
 * A view keeps its own copy of the pack, derives a changed pack from it and hands that to
 * report(); the owner answers through showPack(), which makes the list build its rows anew while
 * the form just stores the pack. Name and file prompts are coroutines that may outlast the view,
 * so they hold it by a QPointer and test it before using it again. Exceptions thrown by an edit
 * end in tellFailure() and leave the pack as it was.
 */
#include <application/dialogs/packs/pack_section_views.h>

#include <application/dialogs/ask_name.h>
#include <application/dialogs/packs/color_palette_picker_dialog.h>
#include <application/dialogs/packs/pack_views.h>
#include <application/dialogs/packs/style_sheet_editing.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/asset_service.h>
#include <application/services/font_service.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/fonts_textures.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/pack/quillet_component.h>
#include <quillet_api/models/text/text_style_sheet.h>
#include <tov_sysapi/files/system_file_dialogs.h>

#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

namespace {

// Larger files are no texture or font anyone means to put in a pack.
constexpr qint64 kMaxPickedBytes = 64ll * 1024 * 1024;

// One glyph serves both the empty list and the rows that have no picture.
const char* emptyGlyph(PackSection kind) { return packSectionGlyph(kind); }

QLabel* picture(const QPixmap& pixmap, QWidget* parent) {
  auto* label = new QLabel(parent);
  // The fixed size keeps the row titles aligned, whether the pixmap is a 48 pixel thumbnail or a
  // 32 pixel glyph.
  label->setFixedSize(48, 48);
  label->setAlignment(Qt::AlignCenter);
  label->setPixmap(pixmap);
  return label;
}

// The picture scaled to fit (or, cropped, to fill) 48 by 48; none when the bytes are no picture.
std::optional<QPixmap> thumbnailOf(const QImage& image, bool fill) {
  // Bytes that could not be decoded arrive here as a null image.
  if (image.isNull()) return std::nullopt;
  const QImage scaled =
      image.scaled(48, 48, fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (!fill) return QPixmap::fromImage(scaled);
  // Cuts the middle out of the side that sticks out. A 200 by 100 picture is expanded to 96 by 48,
  // and the crop starts at x = (96 - 48) / 2 = 24, y = 0. Without `fill` the same picture ends as
  // 48 by 24 and is not cut.
  const QRect crop((scaled.width() - 48) / 2, (scaled.height() - 48) / 2, 48, 48);
  return QPixmap::fromImage(scaled.copy(crop));
}

// (name without extension, extension) of a picked file's name; the
// extension is what follows the last ".".
std::pair<QString, QString> splitFileName(const QString& fileName) {
  // Both separators are handled, so a whole path in either style is reduced to its last part.
  const QString name = fileName.section(u'/', -1).section(u'\\', -1);
  const qsizetype dot = name.lastIndexOf(u'.');
  // Unlike withoutExtension(), a leading dot does split: ".svg" gives an empty name and "svg",
  // while "grid.v2.svg" gives "grid.v2" and "svg".
  if (dot < 0) return {name, QString()};
  return {name.left(dot), name.mid(dot + 1)};
}

}  // namespace

// --- PackSectionView ---

PackSectionView::PackSectionView(NoteData pack, Changed onChanged, QWidget* parent)
    : QWidget(parent), pack_(std::move(pack)), onChanged_(std::move(onChanged)) {}

// Leaves pack_ alone. The owner decides what the pack becomes and returns it through showPack(),
// which can happen before this call ends, so code after report() must not count on the old rows.
void PackSectionView::report(NoteData pack) {
  if (onChanged_) onChanged_(std::move(pack));
}

// The reason goes to the log and, inside a translated sentence, to the user.
void PackSectionView::tellFailure(const QString& reason) {
  logLine(LogLevel::Warning, QStringLiteral("A pack item could not be changed"), reason);
  showSnackBar(this, AppLocalizations::of(this).packActionFailed(reason));
}

// --- GeneralPackView ---

GeneralPackView::GeneralPackView(NoteData pack, Changed onChanged, QWidget* parent)
    : PackSectionView(std::move(pack), std::move(onChanged), parent) {
  setObjectName(QStringLiteral("generalPackView"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  auto* outer = new QVBoxLayout(this);
  const std::optional<FileMetadata> metadata = pack_.getMetadata();
  // Without metadata there is nothing to edit: the page stays blank and no field is created, which
  // is why PackDialog tests nameField() before giving it the focus.
  if (!metadata) return;
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("generalCard"));
  card->setFrameShape(QFrame::StyledPanel);
  auto* form = new QFormLayout(card);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
  const auto field = [&](const QString& label, const QString& value, const char* objectName) {
    auto* edit = new QLineEdit(value, card);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setPlaceholderText(label);
    form->addRow(label, edit);
    return edit;
  };
  name_ = field(VireoLocalizations::of(this).name(), metadata->name(), "packName");
  author_ = field(texts.author(), metadata->author(), "packAuthor");
  version_ = field(texts.version(), metadata->version(), "packVersion");
  description_ = new QPlainTextEdit(metadata->description(), card);
  description_->setObjectName(QStringLiteral("packDescription"));
  description_->setPlaceholderText(texts.description());
  // Sized by the font, for three to five lines of text: a line spacing of 16 gives a height
  // between 3 * 16 + 12 = 60 and 5 * 16 + 12 = 92.
  const int line = description_->fontMetrics().lineSpacing();
  description_->setMinimumHeight(line * 3 + 12);
  description_->setMaximumHeight(line * 5 + 12);
  form->addRow(texts.description(), description_);
  // The card keeps its height at the top of the page.
  auto* column = new QWidget;
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->addWidget(card);
  columnLayout->addStretch(1);
  scroll->setWidget(column);
  outer->addWidget(scroll);
  // Keystroke by keystroke; the fields keep their text, the pack follows.
  connect(name_, &QLineEdit::textEdited, this,
          [this](const QString& text) { edit([&](const FileMetadata& m) { return m.withName(text); }); });
  // textEdited is sent only for the user's typing, not for text set by code, so these fields need
  // no check for an unchanged value.
  connect(author_, &QLineEdit::textEdited, this,
          [this](const QString& text) { edit([&](const FileMetadata& m) { return m.withAuthor(text); }); });
  connect(version_, &QLineEdit::textEdited, this,
          [this](const QString& text) { edit([&](const FileMetadata& m) { return m.withVersion(text); }); });
  // QPlainTextEdit offers only textChanged, which can also fire when just the formatting changes.
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = description_->toPlainText();
    const std::optional<FileMetadata> now = pack_.getMetadata();
    // Stops a signal without a new text from being reported, which would give the pack a new time
    // stamp for nothing.
    if (now && now->description() == text) return;
    edit([&](const FileMetadata& m) { return m.withDescription(text); });
  });
}

// Does not write to the fields: setting the text during typing would move the cursor and could
// replace what was just typed.
void GeneralPackView::showPack(const NoteData& pack) { pack_ = pack; }

// Applies one field's change to the metadata as it is now, so the values last reported by the
// other fields are kept.
void GeneralPackView::edit(const std::function<FileMetadata(const FileMetadata&)>& change) {
  const std::optional<FileMetadata> metadata = pack_.getMetadata();
  if (!metadata) return;
  report(pack_.setMetadata(change(*metadata)));
}

// --- PackItemsView ---

PackItemsView::PackItemsView(PackSection kind, NoteData pack, Changed onChanged, PackEditorContext context,
                             QWidget* parent)
    : PackSectionView(std::move(pack), std::move(onChanged), parent), kind_(kind), context_(context) {
  setObjectName(QStringLiteral("packItemsView"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  // Comes last, because it adds the list to layout_ and depends on kind_ and pack_.
  rebuild();
}

// Every accepted change replaces all the rows, so pointers from row() or deleteButton() are good
// only until the next change.
void PackItemsView::showPack(const NoteData& pack) {
  pack_ = pack;
  rebuild();
}

QStringList PackItemsView::listNames() const {
  switch (kind_) {
    case PackSection::components: return getComponents(pack_);
    case PackSection::styles: {
      // Sheets that cannot be read are not listed; they stay in the pack.
      QStringList names;
      for (const NamedItem<TextStyleSheet>& sheet : getNamedStyles(pack_)) names.push_back(sheet.name());
      return names;
    }
    case PackSection::palettes: return getPalettes(pack_);
    case PackSection::textures: return getTextures(pack_);
    case PackSection::fonts: {
      QStringList names = getFonts(pack_);
      // Fonts are put in code-unit order here; the other kinds keep the order in which their
      // helper returns them.
      std::sort(names.begin(), names.end(),
                [](const QString& a, const QString& b) { return QStringView(a).compare(QStringView(b)) < 0; });
      return names;
    }
    case PackSection::toolbars: return getToolbars(pack_);
    case PackSection::tools: return getToolPresets(pack_);
    // The general section has no items, and createPackSectionView() gives it a different view.
    case PackSection::general: break;
  }
  return {};
}

// Serves the name checks: an item may keep its own name but not take that of a neighbour.
QStringList PackItemsView::othersThan(const QString& name) const {
  QStringList others = listNames();
  others.removeAll(name);
  return others;
}

VireoListTile* PackItemsView::row(const QString& name) const {
  const auto found = rows_.find(name);
  return found == rows_.end() ? nullptr : found->second;
}

// Null both for an unknown name and for a row whose trailing widget is no tool button.
QToolButton* PackItemsView::deleteButton(const QString& name) const {
  VireoListTile* tile = row(name);
  return tile ? qobject_cast<QToolButton*>(tile->trailing()) : nullptr;
}

// Drops the row index first and then makes a new list from pack_. makeRow() fills rows_ again, so
// the index has to be cleared before the loop below and not after it.
void PackItemsView::rebuild() {
  names_ = listNames();
  rows_.clear();
  if (list_) {
    // The old list stays in the layout until it is deleted, but a hidden widget takes up no room
    // there.
    list_->hide();
    // Later: a row may be inside its own click.
    list_->deleteLater();
  }
  std::vector<QWidget*> rows;
  for (const QString& name : names_) rows.push_back(makeRow(name));
  const AppLocalizations& texts = AppLocalizations::of(this);
  // Remains null for components, tool bars and tools, which can be listed and deleted here but not
  // added.
  action_ = nullptr;
  if (kind_ == PackSection::textures || kind_ == PackSection::fonts) {
    action_ = new QPushButton(packIcon("pack.add", this), texts.import());
    action_->setObjectName(QStringLiteral("importItem"));
    connect(action_, &QAbstractButton::clicked, this, [this] {
      // A click handler cannot wait for a coroutine, so the import is detached and runs on after
      // the handler has returned.
      detach(kind_ == PackSection::textures ? importTexture() : importFonts(), QStringLiteral("importing into a pack"));
    });
  } else if (kind_ == PackSection::palettes || kind_ == PackSection::styles) {
    action_ = new QPushButton(packIcon("pack.add", this), VireoLocalizations::of(this).create());
    action_->setObjectName(QStringLiteral("createItem"));
    connect(action_, &QAbstractButton::clicked, this,
            [this] { detach(create(), QStringLiteral("creating a pack item")); });
  }
  list_ = new PackAssetList(std::move(rows), packIcon(emptyGlyph(kind_), this, 48, true), action_, this);
  layout_->addWidget(list_);
}

// Makes the row for one item and enters it in rows_. The tile is created without a parent and goes
// into the list that rebuild() constructs.
QWidget* PackItemsView::makeRow(const QString& name) {
  auto* tile = new VireoListTile(name);
  tile->setObjectName(QStringLiteral("packItem"));
  std::optional<QPixmap> shown;
  if (kind_ == PackSection::components) {
    // A component that cannot be read, one without a thumbnail and a thumbnail that is no image
    // all leave `shown` empty; the section's glyph then takes its place below.
    if (const std::optional<QuilletComponent> component = getComponent(pack_, name); component && component->thumbnail())
      shown = thumbnailOf(QImage::fromData(*component->thumbnail()), false);
  } else if (kind_ == PackSection::textures) {
    // The format comes from the bytes; an SVG passes the same checks as everywhere.
    if (const std::optional<QByteArray> bytes = getTexture(pack_, name))
      shown = thumbnailOf(AssetService::decodeImage(*bytes, pack_), true);
  } else if (kind_ == PackSection::fonts) {
    tile->setSubtitle(FontService::familyOfFile(name));
  }
  tile->setLeading(picture(shown.value_or(packIcon(emptyGlyph(kind_), this).pixmap(32, 32)), tile));
  auto* removeButton = new QToolButton(tile);
  removeButton->setObjectName(QStringLiteral("deleteItem"));
  removeButton->setAutoRaise(true);
  removeButton->setToolTip(AppLocalizations::of(this).delete_());
  removeButton->setIcon(packIcon("property.delete", this));
  tile->setTrailing(removeButton);
  // The name is captured by value: the parameter refers to an entry of names_, which the next
  // rebuild replaces while this button may still be inside its click.
  connect(removeButton, &QToolButton::clicked, this, [this, name] { remove(name); });
  // Has to agree with the cases in tap(). Fonts, tool bars and tools can only be deleted.
  const bool tappable = kind_ == PackSection::components || kind_ == PackSection::textures ||
                        kind_ == PackSection::palettes || kind_ == PackSection::styles;
  tile->setTappable(tappable);
  if (tappable) connect(tile, &VireoListTile::tapped, this, [this, name] { tap(name); });
  rows_[name] = tile;
  return tile;
}

// The common path for edits that may throw: the edit runs on the current pack, and a failure is
// shown and leaves everything as it was.
void PackItemsView::apply(const std::function<NoteData(const NoteData&)>& edit) {
  NoteData next;
  try {
    next = edit(pack_);
  } catch (const std::exception& error) {
    tellFailure(QString::fromUtf8(error.what()));
    return;
  }
  // Stands outside the try block, so only an exception from the edit itself is told as a failed
  // change.
  report(std::move(next));
}

// Asks no question first. The change lives in the editor's copy of the pack, which is dropped when
// the dialog is cancelled.
void PackItemsView::remove(const QString& name) {
  const PackSection kind = kind_;
  apply([kind, name](const NoteData& pack) {
    switch (kind) {
      case PackSection::components: return removeComponent(pack, name);
      case PackSection::styles: return removeStyle(pack, name);
      case PackSection::palettes: return removePalette(pack, name);
      case PackSection::textures: return removeTexture(pack, name);
      case PackSection::fonts: return removeFont(pack, name);
      case PackSection::toolbars: return removeToolbar(pack, name);
      case PackSection::tools: return removeToolPreset(pack, name);
      case PackSection::general: break;
    }
    return pack;
  });
}

void PackItemsView::tap(const QString& name) {
  switch (kind_) {
    case PackSection::components:
    case PackSection::textures: detach(rename(name), QStringLiteral("renaming a pack item")); return;
    case PackSection::palettes: editPalette(name); return;
    case PackSection::styles: editStyle(name); return;
    default: return;
  }
}

// The name is taken by value because the coroutine goes on after its caller has returned; a
// reference would dangle after the first wait.
QCoro::Task<> PackItemsView::rename(QString name) {
  QPointer<PackItemsView> self(this);
  const bool texture = kind_ == PackSection::textures;
  // A texture without bytes, a component that cannot be read: nothing to rename.
  if (texture ? !getTexture(pack_, name) : !getComponent(pack_, name)) co_return;
  const NameValidatorMessages messages = nameValidatorMessages(this);
  const QStringList others = othersThan(name);
  NameValidatorFactory check = defaultFileNameValidator(messages, others);
  QString start = name;
  if (texture) {
    // The extension stays: the name is typed without it, and a name that
    // would meet another texture once it is added is refused.
    start = withoutExtension(name);
    check = [messages, others, name](const std::optional<QString>& initial) -> NameValidator {
      // Checks only the form of the name. The names in use are compared below, after the extension
      // has been added.
      const NameValidator file = defaultFileNameValidator(messages)(initial);
      return [file, messages, others, name](const std::optional<QString>& value) -> std::optional<QString> {
        if (auto error = file(value)) return error;
        // With "dots.svg" in the pack, typing "dots" for "grid.svg" leads to "dots.svg" and is
        // refused here; a plain comparison would have found "dots" free.
        if (others.contains(textureRenameTarget(name, *value))) return messages.alreadyExists;
        return std::nullopt;
      };
    };
  }
  auto asking = askCheckedName(this, check, start, VireoLocalizations::of(this).create(),
                               QStringLiteral("renameItemDialog"));
  const std::optional<QString> answer = co_await asking;
  // From here on only `self` may be used, since the view may have been replaced while the dialog
  // was open. A cancelled dialog gives no answer.
  if (!self || !answer || answer->isEmpty()) co_return;
  const QString target = texture ? textureRenameTarget(name, *answer) : *answer;
  // On the pack as it is now, which may have changed while the dialog was open.
  std::optional<NoteData> renamed;
  try {
    renamed = texture ? renameTexture(self->pack_, name, target) : renameComponent(self->pack_, name, target);
  } catch (const std::exception& error) {
    self->tellFailure(QString::fromUtf8(error.what()));
    co_return;
  }
  // Nothing is reported when the name stayed the same or the item has vanished in the meantime.
  if (renamed) self->report(std::move(*renamed));
}

// Offered for styles and palettes only; the edit below treats every kind but styles as a palette.
QCoro::Task<> PackItemsView::create() {
  QPointer<PackItemsView> self(this);
  auto asking = askCheckedName(this, defaultFileNameValidator(nameValidatorMessages(this), listNames()), QString(),
                               VireoLocalizations::of(this).create(), QStringLiteral("createItemDialog"));
  const std::optional<QString> name = co_await asking;
  // Covers a cancelled prompt and a view that was closed while it was open.
  if (!self || !name) co_return;
  const PackSection kind = kind_;
  const QString chosen = *name;
  self->apply([kind, chosen](const NoteData& pack) {
    // The namespace is needed: inside a QWidget member, plain setStyle and setPalette would find
    // the widget's own functions. The same holds for setFont in importFonts().
    if (kind == PackSection::styles) return quillet::setStyle(pack, chosen, TextStyleSheet());
    return quillet::setPalette(pack, chosen, ColorPalette());
  });
}

QCoro::Task<> PackItemsView::importTexture() {
  QPointer<PackItemsView> self(this);
  // Keeps the message until after the try block, where the view is tested once more before it is
  // used.
  QString failure;
  try {
    SystemFileDialogs dialogs(context_.messenger);
    auto picking = dialogs.pickFile({QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("ico"),
                                     QStringLiteral("webp"), QStringLiteral("svg")});
    const std::optional<SelectedFile> file = co_await picking;
    if (!file || !self) co_return;
    auto reading = file->readAsBytes(kMaxPickedBytes);
    QByteArray bytes = co_await reading;
    // Reading the file is a second wait, so the view has to be tested again.
    if (!self) co_return;
    // No structured bindings: GCC 12 miscompiles them inside coroutines.
    const std::pair<QString, QString> parts = splitFileName(file->name());
    // A file without an extension is entered as "png", and one without a name, such as ".svg", as
    // "texture". The search for a free name uses the pack as it is after the waits.
    const QString name = findUniqueName(self->pack_, QStringLiteral("QLET/textures"),
                                        parts.second.isEmpty() ? QStringLiteral("png") : parts.second,
                                        parts.first.trimmed().isEmpty() ? QStringLiteral("texture") : parts.first);
    self->report(setTexture(self->pack_, name, std::move(bytes)));
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (!failure.isEmpty() && self) self->tellFailure(failure);
}

QCoro::Task<> PackItemsView::importFonts() {
  QPointer<PackItemsView> self(this);
  // Copied out of the view before the first wait, because the loop below uses it without testing
  // whether the view still exists.
  FontService* fonts = context_.fonts;
  QString failure;
  bool refused = false;
  try {
    SystemFileDialogs dialogs(context_.messenger);
    auto picking = dialogs.pickFiles({QStringLiteral("ttf"), QStringLiteral("otf")}, true);
    const std::vector<SelectedFile> files = co_await picking;
    if (!self || files.empty()) co_return;
    // All picked fonts go into this one copy. Each search for a free name sees the fonts added
    // before it, so two picked files with the same name do not overwrite each other.
    NoteData pack = self->pack_;
    bool changed = false;
    for (const SelectedFile& file : files) {
      auto reading = file.readAsBytes(kMaxPickedBytes);
      QByteArray bytes = co_await reading;
      const std::pair<QString, QString> parts = splitFileName(file.name());
      const QString name = findUniqueName(pack, QStringLiteral("QLET/fonts"), parts.second, parts.first);
      // Without a font service the file is stored without being tried.
      if (fonts) {
        // A font the engine refuses is not stored; the others are.
        auto loading = fonts->loadFont(name, bytes);
        const std::optional<QString> family = co_await loading;
        if (!family) {
          refused = true;
          continue;
        }
      }
      pack = quillet::setFont(pack, name, std::move(bytes));
      changed = true;
    }
    if (!self) co_return;
    // One report for the whole batch, so the list is rebuilt once. An exception in the loop skips
    // it and leaves the pack unchanged.
    if (changed) self->report(std::move(pack));
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (!self) co_return;
  if (!failure.isEmpty()) self->tellFailure(failure);
  // Shown once, however many fonts were refused; the accepted ones have been reported by then.
  if (refused) showSnackBar(self, AppLocalizations::of(self.data()).errorWhileImporting());
}

void PackItemsView::editPalette(const QString& name) {
  const std::optional<ColorPalette> palette = getPalette(pack_, name);
  if (!palette) return;
  // Closes the picker of an earlier tap, so that two of them never edit the same pack from this
  // view; deleting a null pointer does nothing.
  delete picker_.data();
  // The palette's name as the picker's session has made it so far.
  auto current = std::make_shared<QString>(name);
  QPointer<PackItemsView> self(this);
  ColorPalettePickerOptions options{.viewMode = true,
                                    .initialColor = SRGBColor(0xFFFFFFFF),
                                    .palette = *palette,
                                    .paletteName = name,
                                    .onChanged = [self, current](const ColorPalette& changed,
                                                                 const std::optional<QString>& newName)
                                        -> std::optional<QString> {
                                      // With the view gone there is nothing to change, and the
                                      // picker is told of no refusal.
                                      if (!self) return std::nullopt;
                                      PaletteEdit edit;
                                      try {
                                        // Built on the pack and the name as they are now, so a
                                        // rename survives the colour edits after it.
                                        edit = applyPaletteChange(self->pack_, *current, changed, newName,
                                                                  nameValidatorMessages(self));
                                      } catch (const std::exception& error) {
                                        self->tellFailure(QString::fromUtf8(error.what()));
                                        // The user has already been told through the snack bar, so
                                        // no reason for a refused name is returned.
                                        return std::nullopt;
                                      }
                                      *current = edit.name;
                                      // By now *current holds the name that was accepted. After
                                      // "Warm" has become "Cool", the next colour change goes to
                                      // "Cool" instead of bringing "Warm" back.
                                      self->report(std::move(edit.pack));
                                      // Tells the picker why a new name was not taken; the colours
                                      // of the same change have been reported all the same.
                                      return edit.refused;
                                    },
                                    .bloc = context_.bloc};
  // The picker stays open after this function returns and sends its changes one by one; picker_
  // lets the next tap close it.
  picker_ = openColorPalettePicker(this, context_.fileSystem, std::move(options));
}

// A sheet that cannot be read is not opened. The edited sheet comes back through the callback,
// possibly under a new name, and goes through apply() like the other edits.
void PackItemsView::editStyle(const QString& name) {
  const std::optional<TextStyleSheet> sheet = getStyle(pack_, name);
  if (!sheet) return;
  QPointer<PackItemsView> self(this);
  editPackStyleSheet(this, name, *sheet, othersThan(name),
                     [self, name](const QString& newName, const TextStyleSheet& edited) {
                       if (!self) return;
                       self->apply([name, newName, edited](const NoteData& pack) {
                         // Removing comes first so that one line serves both cases: a renamed
                         // sheet leaves nothing under its old name, and an unchanged name is
                         // simply stored again. The other way round, an unchanged name would
                         // delete the sheet just stored.
                         return quillet::setStyle(removeStyle(pack, name), newName, edited);
                       });
                     },
                     context_.fonts);
}

ColorPalettePickerDialog* PackItemsView::openPicker() const { return picker_.data(); }

// The new view belongs to `parent` and works on its own copy of the pack. The form needs no
// context, since it opens no prompts and loads no fonts.
PackSectionView* createPackSectionView(PackSection section, const NoteData& pack, PackSectionView::Changed onChanged,
                                       const PackEditorContext& context, QWidget* parent) {
  if (section == PackSection::general) return new GeneralPackView(pack, std::move(onChanged), parent);
  return new PackItemsView(section, pack, std::move(onChanged), context, parent);
}

}  // namespace quillet
