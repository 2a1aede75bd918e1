/*
 * Shows one template as a list row or a grid card, and builds the menu of actions both share.
 * Apart from Select, a menu entry that acts, like a click on the favourite button, starts a
 * coroutine and hands it to runTemplateAction with a guarded pointer to the widget. The coroutine
 * asks the user where needed, awaits the store or the settings or sends to the bloc, and calls the
 * context's onChanged once the stored templates or the default have changed. Coroutines take their
 * context, file and content by value, because they go on after the click handler has returned.
 * Without readable metadata a row or card gets no children, so its child pointers stay null.
 */
#include <application/dialogs/templates/template_entries.h>

#include <application/api/save/export_helpers.h>
#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/document_snapshots.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/ask_name.h>
#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/select_pages_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/widgets/files/file_name_pattern_field.h>
#include <application/widgets/lists/editable_list_tile.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/menu_button.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/page/document_page.h>
#include <application/services/typed_file_systems.h>

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The same 16:9 shape as the box in templateThumbnailBox (640 * 9 / 16 = 360), so a picture
// cropped to this size fills that box without bars.
constexpr QSize kTemplateThumbnailSize(640, 360);

// The colour is read from the context's theme at the moment of the call, so the widget passed in
// must already stand where its theme applies.
QIcon templateEntryIcon(const char* name, const QWidget* context, int size = 24) {
  return iconOf(iconGlyph(name), VireoTheme::of(context).scheme.onSurfaceVariant, size, QStringLiteral("T"));
}

// The form in which the settings hold the default template: a file at "/Weekly" has the key
// "Weekly". Setting the default and testing for it both go through here; a path with its slash
// would match nothing.
QString templateKeyOf(const TemplateFile& file) { return file.pathWithoutLeadingSlash(); }

// The pages of the open document for the page choice, the current one preselected.
QCoro::Task<std::optional<QStringList>> chooseTemplatePages(QPointer<QWidget> owner, DocumentLoadSuccessPtr editing) {
  std::vector<SelectablePage> pages;
  // The label is what the user reads, while the stem is the key that identifies the page.
  for (const PageName& page : editing->data().getPagesWithNames())
    pages.push_back({.label = page.name, .key = page.stem});
  auto choosing = selectPages(owner, std::move(pages), {editing->pageName()});
  co_return co_await choosing;
}

// context.settings is used without a test, so a caller has to check it first, as the menu entry
// does. onChanged comes after the await, so a reload finds the new default already in the
// settings.
QCoro::Task<> changeDefaultTemplateTo(TemplateEntryContext context, QString key) {
  auto changing = context.settings->changeDefaultTemplate(key);
  co_await changing;
  if (context.onChanged) context.onChanged();
}

// Overwrites the stored template at its own path with the open document. The metadata is taken
// from the template before the question is asked and handed to replaceTemplate along with the
// path. A file without content or metadata ends here, before any question.
QCoro::Task<> replaceTemplateWithDocument(QPointer<QWidget> owner, TemplateEntryContext context, TemplateFile file) {
  if (!owner || !file.data()) co_return;
  const std::optional<FileMetadata> metadata = file.data()->getMetadata();
  if (!metadata) co_return;
  auto asking = confirmYesNo(owner, AppLocalizations::of(owner.data()).reallyReplace(), QStringLiteral("replace"));
  if (!co_await asking || !context.bloc) co_return;
  auto replacing = replaceTemplate(*context.bloc, *context.store, file.location().path(), *metadata);
  co_await replacing;
  if (context.onChanged) context.onChanged();
}

// Serves both apply entries of the menu; the flag picks backgrounds (true) or areas (false) once
// the pages are chosen. The pages offered come from the state read before the dialog opens, and a
// cancelled choice sends nothing.
QCoro::Task<> applyTemplateToPages(QPointer<QWidget> owner, TemplateEntryContext context, NoteData templ, bool backgrounds) {
  if (!context.bloc) co_return;
  const DocumentLoadSuccessPtr editing = asEditing(context.bloc->state());
  if (!editing || !owner) co_return;
  auto choosing = chooseTemplatePages(owner, editing);
  const std::optional<QStringList> pages = co_await choosing;
  // The bloc outlives the dialog that asked; the editor closed meanwhile sends nothing.
  if (!pages || !owner) co_return;
  if (backgrounds) {
    applyTemplateBackgroundsToPages(*context.bloc, templ, *pages);
  } else {
    applyTemplateAreasToPages(*context.bloc, templ, *pages);
  }
}

// Changes only the file name pattern inside the metadata, such as "Notes {date}". The template is
// written back to the path it came from, so its key stays the same and a default template remains
// the default.
QCoro::Task<> changeTemplateFileName(QPointer<QWidget> owner, TemplateEntryContext context, TemplateFile file) {
  if (!owner || !file.data()) co_return;
  const std::optional<FileMetadata> metadata = file.data()->getMetadata();
  if (!metadata) co_return;
  auto asking = showFileNamePatternDialog(owner, metadata->fileName(), AppLocalizations::of(owner.data()).fileName());
  const std::optional<QString> pattern = co_await asking;
  // An empty optional means that the dialog was cancelled. An empty string is a value, passes this
  // test and is stored as the pattern.
  if (!pattern) co_return;
  auto writing = context.store->updateFile(file.location().path(), file.data()->setMetadata(metadata->withFileName(*pattern)));
  co_await writing;
  if (context.onChanged) context.onChanged();
}

// Works for built-in templates too, because it only reads the original and creates the copy in the
// context's store. The question starts out with the file's name without its extension, which may
// differ from the template's title.
QCoro::Task<> duplicateTemplateAs(QPointer<QWidget> owner, TemplateEntryContext context, TemplateFile file) {
  if (!owner || !file.data()) co_return;
  auto asking = askCheckedName(owner, defaultFileNameValidator(nameValidatorMessages(owner)),
                               file.location().fileNameWithoutExtension(), QString(),
                               QStringLiteral("duplicateTemplateDialog"));
  const std::optional<QString> name = co_await asking;
  if (!name || !owner) co_return;
  // The answer is used twice, as the title inside the metadata and as the name of the new file, so
  // both agree in the copy.
  auto creating = context.store->createFileWithName(file.data()->setName(*name), *name, QStringLiteral(".qlet"));
  co_await creating;
  if (context.onChanged) context.onChanged();
}

QCoro::Task<> deleteStoredTemplate(QPointer<QWidget> owner, TemplateEntryContext context, TemplateFile file) {
  if (!owner) co_return;
  auto asking = confirmDelete(owner);
  // The owner is tested again because it may have been destroyed while the question was open; in
  // that case nothing is deleted, even after a yes.
  if (!co_await asking || !owner) co_return;
  auto deleting = context.store->deleteFile(file.location().path());
  co_await deleting;
  if (context.onChanged) context.onChanged();
}

// Takes the content itself and no context: an export leaves the store as it was, so there is
// nothing to reload and onChanged is not called.
QCoro::Task<> exportOneTemplate(QPointer<QWidget> owner, NoteData templ, bool textBased) {
  if (!owner) co_return;
  auto exporting = exportData(owner, templ, textBased);
  co_await exporting;
}

// The owner becomes the action's parent and deletes it. The object name does not depend on the
// translated text, so an entry can be found by it in every language.
QAction* templateMenuAction(QWidget* owner, const QString& text, const char* name) {
  auto* action = new QAction(text, owner);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// The favourite toggle, or the check box while the dialog selects.
QWidget* templateSelectionControl(QWidget* owner, const TemplateEntryContext& context, const TemplateEntryOptions& options,
                          QAbstractButton** favorite, QCheckBox** check) {
  // A built-in template keeps its favourite button even while the dialog selects, since it cannot
  // be selected. Just one of the two out pointers is written per call; the other keeps its value,
  // which is null for the members passed in here.
  if (!options.isCore && options.selectionMode) {
    auto* box = new QCheckBox(owner);
    box->setObjectName(QStringLiteral("templateCheck"));
    // The state is set before toggled is connected. The other way round, building an entry that is
    // already selected would call onSelect again.
    box->setChecked(options.isSelected);
    QObject::connect(box, &QCheckBox::toggled, owner, [select = options.onSelect, unselect = options.onUnselect](bool on) {
      if (on && select) select();
      if (!on && unselect) unselect();
    });
    *check = box;
    return box;
  }
  auto* button = new QToolButton(owner);
  button->setObjectName(QStringLiteral("favoriteTemplate"));
  button->setAutoRaise(true);
  button->setCheckable(true);
  button->setChecked(options.isFavorite);
  button->setIcon(templateEntryIcon("template.favorite", owner));
  QPointer<QWidget> shown(owner);
  // clicked is emitted for a user's click but not by setChecked, so the initial state above
  // toggles no setting. The button has already flipped itself when this runs; the settings follow
  // in the started task.
  QObject::connect(button, &QToolButton::clicked, owner, [shown, settings = context.settings,
                                                         location = options.favoriteLocation] {
    if (!settings || !shown) return;
    runTemplateAction(QStringLiteral("toggle a favourite template"), settings->toggleFavoriteTemplate(location), shown);
  });
  *favorite = button;
  return button;
}

}  // namespace

// Gives a null pixmap in three cases: thumbnails are switched off, the template has none, or its
// bytes cannot be decoded as an image. templateThumbnailBox then draws the file icon.
QPixmap templateThumbnail(const NoteData& templ, bool showThumbnails) {
  if (!showThumbnails) return {};
  const std::optional<QByteArray> png = templ.getThumbnail();
  if (!png) return {};
  QImage image;
  if (!image.loadFromData(*png)) return {};
  // Expanding scales until both sides cover the target, and the crop then cuts the overhang
  // evenly. An 800 × 600 picture becomes 640 × 480, so the crop starts at y = (480 - 360) / 2 = 60
  // and drops 60 rows at the top and 60 at the bottom.
  image = image.scaled(kTemplateThumbnailSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const QRect crop((image.width() - kTemplateThumbnailSize.width()) / 2, (image.height() - kTemplateThumbnailSize.height()) / 2,
                   kTemplateThumbnailSize.width(), kTemplateThumbnailSize.height());
  return QPixmap::fromImage(image.copy(crop));
}

QWidget* templateThumbnailBox(const NoteData& templ, bool showThumbnails, int width, QWidget* parent) {
  auto* box = new QLabel(parent);
  box->setObjectName(QStringLiteral("templateThumbnail"));
  // Integer arithmetic: the row's width of 64 gives a height of 36, the card's 176 gives 99.
  const QSize size(width, width * 9 / 16);
  box->setFixedSize(size);
  box->setAlignment(Qt::AlignCenter);
  const QPixmap thumbnail = templateThumbnail(templ, showThumbnails);
  if (thumbnail.isNull()) {
    // The icon is as high as the box but at most 48: 36 in a row, 48 in a card.
    box->setPixmap(templateEntryIcon("template.file", parent, std::min(size.height(), 48)).pixmap(std::min(size.height(), 48)));
  } else {
    // The picture is scaled in device pixels and then marked with the ratio, which keeps it sharp
    // on dense screens. At a ratio of 2 a 176 × 99 box gets 352 × 198 pixels; without
    // setDevicePixelRatio the label would treat them as twice its own size.
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1;
    QPixmap scaled = thumbnail.scaled(size * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    box->setPixmap(scaled);
  }
  return box;
}

QList<QAction*> buildTemplateMenuChildren(QWidget* owner, const TemplateEntryContext& context,
                                          const TemplateFile& file, bool isCore) {
  QList<QAction*> entries;
  // A file whose content could not be had gives an empty menu. The handlers below rely on this
  // when they use the content.
  if (!file.data()) return entries;
  const AppLocalizations& l = AppLocalizations::of(owner);
  // The apply and export entries capture this copy of the content, so they work on the template as
  // it was when the menu was built.
  const NoteData templ = *file.data();
  const QString key = templateKeyOf(file);
  const std::optional<DocumentPage> page = templateFirstPage(templ);
  // The connections end with the owner, as it is their context object. This pointer serves the
  // tasks, which can still be waiting for an answer when the owner is destroyed.
  QPointer<QWidget> shown(owner);

  if (!isCore) {
    QAction* byDefault = templateMenuAction(owner, l.defaultTemplate(), "defaultTemplate");
    byDefault->setCheckable(true);
    // The tick is read once, while the menu is built; a later change of the setting by other means
    // does not move it.
    byDefault->setChecked(context.settings && context.settings->state().defaultTemplate() == key);
    QObject::connect(byDefault, &QAction::triggered, owner, [shown, context, key] {
      if (!context.settings) return;
      runTemplateAction(QStringLiteral("change the default template"), changeDefaultTemplateTo(context, key), shown);
    });
    entries.push_back(byDefault);
  }
  // These two need an open document to take from and a stored file to write to, so both conditions
  // apply. They are left out, not disabled, when one fails.
  if (context.bloc && !isCore) {
    QAction* tools = templateMenuAction(owner, l.overrideTools(), "overrideTools");
    QObject::connect(tools, &QAction::triggered, owner, [shown, context, file] {
      runTemplateAction(QStringLiteral("override the tools of a template"),
                        overrideTemplateTools(context.store, context.bloc, {file}), shown);
    });
    entries.push_back(tools);
    QAction* replace = templateMenuAction(owner, l.replace(), "replaceTemplate");
    QObject::connect(replace, &QAction::triggered, owner, [shown, context, file] {
      runTemplateAction(QStringLiteral("replace a template"), replaceTemplateWithDocument(shown, context, file), shown);
    });
    entries.push_back(replace);
  }
  // Applying only reads the template, so built-in ones offer it as well. Whether there is
  // something to apply is judged by the first page alone, here for backgrounds and below for
  // areas.
  if (context.bloc && page && !page->backgrounds().empty()) {
    QAction* backgrounds = templateMenuAction(owner, l.applyBackground(), "applyBackground");
    QObject::connect(backgrounds, &QAction::triggered, owner, [shown, context, templ] {
      runTemplateAction(QStringLiteral("apply a template's background"), applyTemplateToPages(shown, context, templ, true),
                        shown);
    });
    entries.push_back(backgrounds);
  }
  if (context.bloc && page && !page->areas().empty()) {
    QAction* areas = templateMenuAction(owner, l.applyAreas(), "applyAreas");
    QObject::connect(areas, &QAction::triggered, owner, [shown, context, templ] {
      runTemplateAction(QStringLiteral("apply a template's areas"), applyTemplateToPages(shown, context, templ, false), shown);
    });
    entries.push_back(areas);
  }
  if (!isCore) {
    QAction* fileName = templateMenuAction(owner, l.fileName(), "templateFileName");
    QObject::connect(fileName, &QAction::triggered, owner, [shown, context, file] {
      runTemplateAction(QStringLiteral("change a template's file name"), changeTemplateFileName(shown, context, file), shown);
    });
    entries.push_back(fileName);
  }
  // The one entry offered whenever there is content: it needs no open document and leaves the
  // original untouched.
  QAction* copy = templateMenuAction(owner, l.duplicate(), "duplicateTemplate");
  QObject::connect(copy, &QAction::triggered, owner, [shown, context, file] {
    runTemplateAction(QStringLiteral("duplicate a template"), duplicateTemplateAs(shown, context, file), shown);
  });
  entries.push_back(copy);
  if (!isCore) {
    QAction* exporting = templateMenuAction(owner, l.export_(), "exportTemplate");
    // Parented to the owner, which deletes it together with the actions.
    auto* submenu = new QMenu(owner);
    // Adds the packaged file first and the raw, text based one second. The flag is captured by
    // value, so each entry keeps the kind it was made for.
    for (const bool textBased : {false, true}) {
      QAction* kind = submenu->addAction(textBased ? l.rawFile() : l.packagedFile());
      kind->setObjectName(textBased ? QStringLiteral("exportRaw") : QStringLiteral("exportPackaged"));
      QObject::connect(kind, &QAction::triggered, owner, [shown, templ, textBased] {
        runTemplateAction(QStringLiteral("export a template"), exportOneTemplate(shown, templ, textBased), shown);
      });
    }
    exporting->setMenu(submenu);
    entries.push_back(exporting);
    QAction* deleting = templateMenuAction(owner, l.delete_(), "deleteTemplate");
    QObject::connect(deleting, &QAction::triggered, owner, [shown, context, file] {
      runTemplateAction(QStringLiteral("delete a template"), deleteStoredTemplate(shown, context, file), shown);
    });
    entries.push_back(deleting);
  }
  return entries;
}

namespace {

// An entry's menu: "Select" for a stored one outside selection mode, then the template menu.
QList<QAction*> templateEntryMenu(QWidget* owner, const TemplateEntryContext& context,
                                  const TemplateEntryOptions& options) {
  QList<QAction*> actions;
  // Built-in templates get no Select, in step with templateSelectionControl, which gives them no
  // check box. While selecting, the check box does this job and the entry would be redundant.
  if (!options.isCore && !options.selectionMode) {
    QAction* select = templateMenuAction(owner, AppLocalizations::of(owner).select(), "selectTemplate");
    QObject::connect(select, &QAction::triggered, owner, [onSelect = options.onSelect] {
      if (onSelect) onSelect();
    });
    actions.push_back(select);
  }
  actions += buildTemplateMenuChildren(owner, context, options.file, options.isCore);
  return actions;
}

}  // namespace

// --- the row ---

TemplateItem::TemplateItem(TemplateEntryContext context, TemplateEntryOptions options, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), options_(std::move(options)) {
  setObjectName(QStringLiteral("templateItem"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Either the content or its metadata may be missing. In both cases the constructor stops early
  // and tile(), favoriteButton() and checkBox() return null.
  const std::optional<FileMetadata> metadata =
      options_.file.data() ? options_.file.data()->getMetadata() : std::nullopt;
  // A template without metadata shows nothing.
  if (!metadata) return;
  const QList<QAction*> actions = templateEntryMenu(this, context_, options_);
  auto* leading = new QWidget(this);
  auto* leadingRow = new QHBoxLayout(leading);
  leadingRow->setContentsMargins(0, 0, 0, 0);
  leadingRow->addWidget(templateSelectionControl(leading, context_, options_, &favorite_, &check_));
  leadingRow->addWidget(templateThumbnailBox(*options_.file.data(),
                                             context_.settings && context_.settings->state().showThumbnails(), 64,
                                             leading));
  QLabel* subtitle = nullptr;
  if (!metadata->description().isEmpty()) {
    subtitle = new QLabel(metadata->description());
    // Left to itself, QLabel guesses the format and would render a description that contains
    // markup as rich text.
    subtitle->setTextFormat(Qt::PlainText);
  }
  EditableListTileOptions tileOptions{.initialValue = metadata->name(),
                                      .actions = actions,
                                      .leading = leading,
                                      .subtitle = subtitle,
                                      .onTap = options_.onTap};
  // Without onSaved a built-in template has no way to store an edited title. The tile is a child
  // of this row, so the captured pointer lasts as long as the tile does.
  if (!options_.isCore) tileOptions.onSaved = [this](const QString& name) { saveTitle(name); };
  tile_ = new EditableListTile(std::move(tileOptions), this);
  layout->addWidget(tile_);
}

void TemplateItem::saveTitle(const QString& name) {
  // Editing that changed nothing renames nothing (the key may differ from the title).
  const std::optional<FileMetadata> metadata =
      options_.file.data() ? options_.file.data()->getMetadata() : std::nullopt;
  if (metadata && metadata->name() == name) return;
  // The lambda captures nothing and takes everything as parameters. Parameters are copied into the
  // coroutine's frame, whereas captures would live in the temporary lambda, which is gone after
  // this statement while the rename may still be waiting. onChanged is called only if
  // renameTemplate reports true.
  runTemplateAction(
      QStringLiteral("rename a template"),
      [](std::shared_ptr<TemplateStore> store, TemplateFile file, QString name,
         std::function<void()> changed) -> QCoro::Task<> {
        auto renaming = renameTemplate(std::move(store), std::move(file), std::move(name));
        if (co_await renaming && changed) changed();
      }(context_.store, options_.file, name, context_.onChanged),
      this);
}

// --- the card ---

TemplateCard::TemplateCard(TemplateEntryContext context, TemplateEntryOptions options, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), options_(std::move(options)) {
  setObjectName(QStringLiteral("templateCard"));
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const std::optional<FileMetadata> metadata =
      options_.file.data() ? options_.file.data()->getMetadata() : std::nullopt;
  // Such a card still paints its outline but has no content; region_ stays null, which menu()
  // allows for.
  if (!metadata) return;
  const QList<QAction*> actions = templateEntryMenu(this, context_, options_);
  const bool thumbnails = context_.settings && context_.settings->state().showThumbnails();
  // A built-in template is never marked, even if its path happens to equal the key of the default
  // one.
  const bool isDefault =
      !options_.isCore && context_.settings && context_.settings->state().defaultTemplate() == templateKeyOf(options_.file);
  // The region calls this builder with its own menu button, which goes beside the name. name_,
  // favorite_ and check_ are assigned inside it and are null until it has run. The metadata and
  // flags are captured by value, as the constructor's locals do not outlast it.
  region_ = new ContextRegion(
      [this, metadata, thumbnails, isDefault](MenuButton* button, QMenu*) -> QWidget* {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(4);
        auto* top = new QWidget(body);
        auto* overlay = new QGridLayout(top);
        overlay->setContentsMargins(0, 0, 0, 0);
        // The thumbnail, the selection control and the default marker share one grid cell and
        // differ only in alignment, which lays them over each other. The thumbnail is created
        // first and therefore lies at the bottom.
        overlay->addWidget(templateThumbnailBox(*options_.file.data(), thumbnails, 176, top), 0, 0, Qt::AlignCenter);
        overlay->addWidget(templateSelectionControl(top, context_, options_, &favorite_, &check_), 0, 0,
                           Qt::AlignTop | Qt::AlignRight);
        if (isDefault) {
          auto* marker = new QLabel(top);
          marker->setObjectName(QStringLiteral("defaultMarker"));
          marker->setPixmap(templateEntryIcon("template.favorite", top, 16).pixmap(16, 16));
          overlay->addWidget(marker, 0, 0, Qt::AlignTop | Qt::AlignLeft);
        }
        column->addWidget(top);
        auto* nameRow = new QHBoxLayout;
        name_ = new QLabel(body);
        name_->setObjectName(QStringLiteral("templateName"));
        name_->setTextFormat(Qt::PlainText);
        // The text is cut to 140 pixels with an ellipsis, so the label may hold less than the full
        // name; the tooltip has all of it.
        name_->setText(name_->fontMetrics().elidedText(metadata->name(), Qt::ElideRight, 140));
        name_->setToolTip(metadata->name());
        nameRow->addWidget(name_, 1);
        nameRow->addWidget(button);
        column->addLayout(nameRow);
        if (!metadata->description().isEmpty()) {
          auto* description = new QLabel(body);
          description->setTextFormat(Qt::PlainText);
          description->setWordWrap(true);
          // Room for two lines and 2 spare pixels: with a line spacing of 16 that is 34. Longer
          // descriptions are clipped.
          description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
          description->setText(metadata->description());
          column->addWidget(description);
        }
        // Takes up the spare height, so the content stays at the top whether or not there is a
        // description.
        column->addStretch(1);
        return body;
      },
      actions, AppLocalizations::of(parent).actions(), this);
  layout->addWidget(region_);
}

QMenu* TemplateCard::menu() const { return region_ ? region_->menu() : nullptr; }

// A tap counts on release and only inside the card, so dragging off it before letting go cancels.
// Buttons on the card accept their own mouse events, so pressing the favourite button does not
// also open the card.
void TemplateCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && options_.onTap) {
    options_.onTap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void TemplateCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  QPainterPath shape;
  // The pen is centred on the path. Inset by 1, the 2 pixel line of the active card covers pixels
  // 0 to 2 and is not cut off at the widget's edge.
  shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
  painter.fillPath(shape, scheme.surfaceContainerLow);
  // The active card differs by colour and by a line of 2 instead of 1. Both are read at each
  // paint.
  painter.setPen(QPen(options_.isActive ? scheme.primary : scheme.outlineVariant, options_.isActive ? 2 : 1));
  painter.drawPath(shape);
}

}  // namespace quillet
