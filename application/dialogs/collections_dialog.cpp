/*
 * Shows the collections of the current page as a list of rows and offers actions on the current
 * one. The dialog keeps no copy of the document: a tap or an action adds an event to the bloc, and
 * the subscription made in the constructor rebuilds the rows from each new state. Actions that
 * first ask the user run as detached coroutines, which hold the dialog through a QPointer and look
 * at it again after each wait. Selecting is the exception, as it goes through the editor's
 * handlers and not through the bloc. An empty name stands for the default collection throughout.
 */
#include <application/dialogs/collections_dialog.h>

#include <application/api/open/help_links.h>
#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_tool.h>
#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/ask_name.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/move_to_layer_dialog.h>
#include <application/handlers/handler_host.h>
#include <application/handlers/select_handler.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/renderer.h>
#include <application/renderers/visualizer/icon_font.h>
#include <async_state/async/detach.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/list_tile.h>
#include <quillet_api/protocol/document_event.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The object name matters beyond styling, since the constructor finds the buttons by it to connect
// them. Without an icon the button shows the first letter of its tip, so it never ends up blank.
QToolButton* iconButton(const char* name, const QString& tip, const QIcon& icon, QWidget* parent = nullptr) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  button->setIcon(icon);
  if (icon.isNull()) button->setText(tip.left(1));
  button->setIconSize(QSize(24, 24));
  return button;
}

// The colour is read from the context's palette when the icon is made, so the icon does not follow
// a later change of palette.
QIcon glyphIcon(const QWidget* context, const char* glyph, const char* fallback) {
  return iconOf(iconGlyph(glyph), context->palette().color(QPalette::Text), 24, QLatin1String(fallback));
}

// Elements in "b", "", "a", "b" with "c" as the current collection give "", "b", "a", "c". The
// default comes first even on an empty page, and the current one is added last so that a
// collection just chosen has a row before any element is in it.
QStringList pageCollections(const DocumentLoadSuccess& state) {
  QStringList names{QString()};
  for (const PadElement& element : state.page().content())
    if (!names.contains(element.collection())) names << element.collection();
  if (!names.contains(state.currentCollection())) names << state.currentCollection();
  return names;
}

// The ids of the page's elements in the collection, in page order.
QStringList collectionElementIds(const DocumentLoadSuccess& state, const QString& collection) {
  // Elements without an id are left out, as there would be nothing to refer to them by.
  QStringList ids;
  for (const PadElement& element : state.page().content())
    if (element.collection() == collection && element.id()) ids << *element.id();
  return ids;
}

}  // namespace

CollectionsDialog::CollectionsDialog(QWidget* parent, DocumentBloc& bloc, EditorController* controller)
    : ResponsiveAlertDialog(
          parent, 600,
          {.title = AppLocalizations::of(parent).collections(),
           .headerActions = {iconButton("help", AppLocalizations::of(parent).help(),
                                        glyphIcon(parent, "property.help", "?")),
                             iconButton("close", KitTexts::close(), glyphIcon(parent, "property.close", "x"))},
           .constraints = QSize(600, 2000)},
          [parent](bool) {
            // This builder is handed to the base class before the dialog's own members exist, so
            // it captures only the parent. A pointer stored in list_ from here could be reset by
            // that member's initializer; the constructor body looks the widgets up by object name
            // instead.
            const AppLocalizations& texts = AppLocalizations::of(parent);
            auto* body = new QWidget;
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            auto* scroll = new QScrollArea(body);
            scroll->setObjectName(QStringLiteral("collectionList"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* list = new QWidget;
            list->setObjectName(QStringLiteral("collectionRows"));
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(0);
            scroll->setWidget(list);
            scroll->setMinimumSize(360, 220);
            column->addWidget(scroll, 1);
            auto* card = new QFrame(body);
            card->setObjectName(QStringLiteral("collectionActions"));
            card->setFrameShape(QFrame::StyledPanel);
            auto* buttons = new QHBoxLayout(card);
            buttons->addStretch(1);
            buttons->addWidget(iconButton("selectCustomCollection", texts.selectCustomCollection(),
                                          glyphIcon(parent, "tool.collection", "C")));
            auto* divider = new QFrame(card);
            divider->setFrameShape(QFrame::VLine);
            buttons->addWidget(divider);
            buttons->addWidget(iconButton("select", texts.select(), glyphIcon(parent, "tool.select.rectangle", "S")));
            buttons->addWidget(iconButton("rename", texts.rename(), glyphIcon(parent, "property.rename", "R")));
            buttons->addWidget(
                iconButton("deleteElements", texts.deleteElements(), glyphIcon(parent, "property.delete", "D")));
            buttons->addWidget(
                iconButton("moveToLayer", texts.moveToLayer(), glyphIcon(parent, "property.moveToLayer", "M")));
            buttons->addStretch(1);
            column->addWidget(card);
            return body;
          }),
      bloc_(bloc),
      controller_(controller) {
  setObjectName(QStringLiteral("collectionsDialog"));
  // The cast is unchecked: "collectionRows" must exist and keep a QVBoxLayout, as the builder
  // above gives it.
  list_ = static_cast<QVBoxLayout*>(findChild<QWidget*>(QStringLiteral("collectionRows"))->layout());
  connect(button("close"), &QToolButton::clicked, this, &QDialog::reject);
  connect(button("help"), &QToolButton::clicked, this,
          [this] { openHelp(this, {QStringLiteral("tools"), QStringLiteral("collection")}); });
  connect(button("selectCustomCollection"), &QToolButton::clicked, this, &CollectionsDialog::selectCustomCollection);
  connect(button("select"), &QToolButton::clicked, this, &CollectionsDialog::selectElements);
  connect(button("rename"), &QToolButton::clicked, this, &CollectionsDialog::renameCollection);
  connect(button("deleteElements"), &QToolButton::clicked, this, &CollectionsDialog::deleteElements);
  connect(button("moveToLayer"), &QToolButton::clicked, this, &CollectionsDialog::moveToLayer);
  subscription_ = bloc_.subscribe([this](const DocumentStatePtr&) { rebuild(); });
  // Fills the list from the present state, without relying on the subscription to deliver one
  // straight away.
  rebuild();
}

// Searches all descendants, so it finds the header's buttons as well as those of the body. An
// unknown name gives null.
QToolButton* CollectionsDialog::button(const char* name) const {
  return findChild<QToolButton*>(QLatin1String(name));
}

// While the document is not being edited only the default collection is listed, and current() then
// returns the empty name, so that single row is shown as selected.
QStringList CollectionsDialog::collections() const {
  const auto editing = asEditing(bloc_.state());
  return editing ? pageCollections(*editing) : QStringList{QString()};
}

QString CollectionsDialog::current() const {
  const auto editing = asEditing(bloc_.state());
  return editing ? editing->currentCollection() : QString();
}

void CollectionsDialog::rebuild() {
  rows_.clear();
  // Taking items until the layout is empty also removes the dividers and the final stretch, which
  // has no widget. Widgets go through deleteLater because a rebuild can be set off by a row's own
  // tap, with that row's signal still running. The layout item belongs to whoever took it and is
  // deleted at once.
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  QWidget* list = list_->parentWidget();
  const AppLocalizations& texts = AppLocalizations::of(this);
  const QStringList names = collections();
  const QString chosen = current();
  for (int i = 0; i < names.size(); ++i) {
    // Copied for the tap handler below, which runs long after the list of names is gone. The
    // handler passes on the real name, so the default row sends an empty string and not its
    // translated title.
    const QString name = names[i];
    auto* row = new VireoListTile(name.isEmpty() ? texts.defaultCollection() : name, list);
    row->setObjectName(QStringLiteral("collectionRow"));
    row->setSelected(name == chosen);
    connect(row, &VireoListTile::tapped, this, [this, name] { choose(name); });
    list_->addWidget(row);
    rows_ << row;
    // Row 0 is the default collection, and the line sets it apart from the named ones. The divider
    // is not added to rows_, so indexes there match those of collections().
    if (i == 0) {
      auto* divider = new QFrame(list);
      divider->setFrameShape(QFrame::HLine);
      list_->addWidget(divider);
    }
  }
  // Takes up the spare height, so that a few rows stay at the top and are not spread out.
  list_->addStretch(1);
}

void CollectionsDialog::choose(const QString& collection) {
  // No row is marked here; the selection moves when the new state arrives and rebuild() runs.
  bloc_.add(CurrentCollectionChanged({.name = collection}));
}

void CollectionsDialog::selectCustomCollection() { detach(askCustom(this), QStringLiteral("choosing a collection")); }

QCoro::Task<> CollectionsDialog::askCustom(QPointer<CollectionsDialog> dialog) {
  auto asking = askName(dialog, {.value = dialog->current(), .button = AppLocalizations::of(dialog).select()});
  const std::optional<QString> name = co_await asking;
  // A cancelled question gives nullopt and changes nothing. The pointer is tested first, because
  // the dialog may have been destroyed during the wait.
  if (dialog && name) dialog->choose(*name);
}

void CollectionsDialog::selectElements() {
  // Collection and controller are copied before accept(), which may lead to the dialog's
  // destruction; nothing after it touches a member. The dialog closes even if there turns out to
  // be no handler host to select with.
  const QString collection = current();
  EditorController* controller = controller_;
  accept();
  HandlerHost* host = controller ? controller->handlerHost() : nullptr;
  if (!host || !host->state()) return;
  // Captures the name by value, because the predicate may be run later by the temporary handler.
  // Renderers without an element never match.
  const auto sameCollection = [collection](const RendererBase& renderer) {
    const std::optional<PadElement> element = elementOf(renderer);
    return element && element->collection() == collection;
  };
  // With a select tool already active its own handler does the selecting, so the user's tool stays
  // as it is. The cast gives null for another handler and also for none at all.
  if (auto* select = dynamic_cast<SelectHandler*>(controller->toolCubit().state().handler.get())) {
    select->selectAll(*host, sameCollection);
    return;
  }
  // Another tool is active: a select tool of its own for the next click.
  host->changeTemporaryHandler(Tool(SelectTool()), TemporaryState::removeAfterClick,
                               [host, sameCollection](Handler& installed) {
                                 if (auto* select = dynamic_cast<SelectHandler*>(&installed))
                                   select->selectAll(*host, sameCollection);
                               });
}

void CollectionsDialog::renameCollection() { detach(askRename(this), QStringLiteral("renaming a collection")); }

QCoro::Task<> CollectionsDialog::askRename(QPointer<CollectionsDialog> dialog) {
  // Noted before the question, so the rename applies to the collection the user was asked about
  // even if another becomes current in the meantime.
  const QString old = dialog->current();
  auto asking = askName(dialog, {.value = old, .button = AppLocalizations::of(dialog).rename()});
  const std::optional<QString> name = co_await asking;
  if (!dialog || !name) co_return;
  // The state is read again after the wait, since the document may have stopped being editable by
  // then; in that case the new name is dropped.
  const auto editing = asEditing(dialog->bloc_.state());
  if (!editing) co_return;
  dialog->bloc_.add(CollectionRenamed({.oldName = old, .newName = *name, .pageName = editing->pageName()}));
}

void CollectionsDialog::deleteElements() { detach(confirmAndDelete(this), QStringLiteral("deleting a collection")); }

QCoro::Task<> CollectionsDialog::confirmAndDelete(QPointer<CollectionsDialog> dialog) {
  // The name is fixed before the confirmation, so a later change of the current collection cannot
  // redirect the deletion. Answering no leaves the dialog open; after a deletion it closes, unlike
  // after a rename.
  const QString collection = dialog->current();
  auto asking = confirmDelete(dialog);
  const bool yes = co_await asking;
  if (!dialog || !yes) co_return;
  const auto editing = asEditing(dialog->bloc_.state());
  if (!editing) co_return;
  dialog->bloc_.add(CollectionElementsRemoved({.name = collection, .pageName = editing->pageName()}));
  dialog->accept();
}

void CollectionsDialog::moveToLayer() {
  const auto editing = asEditing(bloc_.state());
  if (!editing) return;
  // The ids are collected before the layer dialog opens, so elements that join the collection
  // later are not moved.
  detach(moveAndClose(this, collectionElementIds(*editing, editing->currentCollection())),
         QStringLiteral("moving a collection"));
}

QCoro::Task<> CollectionsDialog::moveAndClose(QPointer<CollectionsDialog> dialog, QStringList elements) {
  auto moving = showMoveToLayerDialog(dialog, &dialog->bloc_, std::move(elements));
  // The outcome is not looked at: this dialog closes once the layer dialog is done, whatever was
  // chosen there.
  co_await moving;
  if (dialog) dialog->accept();
}

QCoro::Task<> showCollectionsDialog(QWidget* parent, DocumentBloc* bloc, EditorController* controller) {
  // Parent and bloc are required, and without either the task completes with nothing shown. A null
  // controller is allowed and only leaves the select action without effect.
  if (!parent || !bloc) co_return;
  auto running = runDialog(new CollectionsDialog(parent, *bloc, controller));
  co_await running;
}

}  // namespace quillet
