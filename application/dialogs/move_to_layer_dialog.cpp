/*
 * Lists the layers of the current page and sends the bloc one event that puts the given elements
 * on another layer. The constructor fills the rows from the state at that time. moveTo answers a
 * tap on a row, and createLayer starts a coroutine that asks for a name first. Both read the state
 * again before sending, since the page being edited may have changed by then.
 */
#include <application/dialogs/move_to_layer_dialog.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/dialogs/ask_name.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <async_state/async/detach.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/list_tile.h>
#include <quillet_api/protocol/document_event.h>

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

MoveToLayerDialog::MoveToLayerDialog(QWidget* parent, DocumentBloc& bloc, QStringList elements)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).moveToLayer(),
                             .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                                         dialogButton(AppLocalizations::of(parent).createLayer(), "createLayer")}},
                            [](bool) {
                              // The members of this class do not exist yet while the base is
                              // constructed, so the builder makes only an empty list. The
                              // constructor body finds it again by the object names set here, so
                              // the names must match in both places.
                              auto* scroll = new QScrollArea;
                              scroll->setObjectName(QStringLiteral("layerList"));
                              scroll->setWidgetResizable(true);
                              scroll->setFrameShape(QFrame::NoFrame);
                              auto* list = new QWidget;
                              list->setObjectName(QStringLiteral("layerRows"));
                              auto* column = new QVBoxLayout(list);
                              column->setContentsMargins(0, 0, 0, 0);
                              column->setSpacing(0);
                              scroll->setWidget(list);
                              return scroll;
                            }),
      bloc_(bloc),
      elements_(std::move(elements)) {
  setObjectName(QStringLiteral("moveToLayerDialog"));
  auto* list = findChild<QWidget*>(QStringLiteral("layerRows"));
  auto* column = static_cast<QVBoxLayout*>(list->layout());
  const AppLocalizations& texts = AppLocalizations::of(parent);
  // The last layer, the one on top, first.
  if (const auto editing = asEditing(bloc_.state())) {
    const auto& layers = editing->page().layers();
    // Counting down this way never takes the unsigned index below zero: three layers give 2, 1, 0,
    // and an empty page gives no row.
    for (std::size_t i = layers.size(); i-- > 0;) {
      const DocumentLayer& layer = layers[i];
      // A new layer's name must differ from every name shown here.
      const QString shown = layer.name().isEmpty() ? texts.layer() : layer.name();
      auto* row = new VireoListTile(shown, list);
      row->setObjectName(QStringLiteral("layerRow"));
      column->addWidget(row);
      // The ids, names and rows grow together, so one index fits all three. A layer without an id
      // therefore still gets an entry, an empty one.
      layerIds_ << layer.id().value_or(QString());
      layerNames_ << shown;
      rows_ << row;
    }
  }
  column->addStretch(1);
  // Each row counts 56 pixels: 3 rows ask for 176, while 7 would need 400 and are held at 360, so
  // the list scrolls.
  findChild<QScrollArea*>(QStringLiteral("layerList"))->setMinimumSize(320, std::min(int(rows_.size()) * 56 + 8, 360));
  create_ = findChild<QPushButton*>(QStringLiteral("createLayer"));
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(create_, &QPushButton::clicked, this, &MoveToLayerDialog::createLayer);
  for (int i = 0; i < rows_.size(); ++i) connect(rows_[i], &VireoListTile::tapped, this, [this, i] { moveTo(i); });
}

// The row is an index into the ids collected by the constructor. A row out of range, or a state
// that is no longer editing, sends nothing and leaves the dialog open.
void MoveToLayerDialog::moveTo(int row) {
  if (row < 0 || row >= layerIds_.size()) return;
  const auto editing = asEditing(bloc_.state());
  if (!editing) return;
  bloc_.add(ElementsLayerMoved({.elements = List<QString>(elements_.begin(), elements_.end()),
                                .layerId = layerIds_[row],
                                .pageName = editing->pageName()}));
  accept();
}

void MoveToLayerDialog::createLayer() {
  // Returns at once; the question for the name goes on in the detached coroutine.
  detach(askAndConvert(this), QStringLiteral("creating a layer"));
}

// Static, with a guarded pointer in place of this: the dialog can be deleted while the name is
// being asked for, so the pointer is checked again after the wait, before any member is used.
QCoro::Task<> MoveToLayerDialog::askAndConvert(QPointer<MoveToLayerDialog> dialog) {
  if (!dialog) co_return;
  const NameValidatorFactory validator = defaultNameValidator(nameValidatorMessages(dialog), dialog->layerNames_);
  auto asking = askName(dialog, {.validator = nameDialogCheck(validator)});
  const std::optional<QString> name = co_await asking;
  if (!dialog) co_return;
  if (name) {
    if (const auto editing = asEditing(dialog->bloc_.state()))
      dialog->bloc_.add(ElementsLayerConverted({.elements = List<QString>(dialog->elements_.begin(), dialog->elements_.end()),
                                                .name = *name,
                                                .pageName = editing->pageName()}));
  }
  // Reached without a name as well, so cancelling the question closes this dialog too.
  dialog->accept();
}

QCoro::Task<> showMoveToLayerDialog(QWidget* parent, DocumentBloc* bloc, QStringList elements) {
  if (!parent || !bloc) co_return;
  auto running = runDialog(new MoveToLayerDialog(parent, *bloc, std::move(elements)));
  co_await running;
}

}  // namespace quillet
