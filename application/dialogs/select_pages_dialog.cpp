/*
 * Lets the user choose pages by ticking a list, typing a range or pressing one button for all. The
 * flags in selected_ are the one record of the choice, and each input changes them first. Ticks
 * and the button go through selectionChanged(), which rewrites the range text; typing goes through
 * rangeEdited(), which leaves the text alone. Both end in refresh(), which redraws ticks, count
 * and buttons. updating_ marks changes made by the code itself, so their signals are not taken for
 * user input.
 */
#include <application/dialogs/select_pages_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/dialogs/page_selection.h>
#include <application/i18n/app_localizations.h>

#include <material_vireo/widgets/kit_texts.h>

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

// The body builder uses the parent and the texts but not the pages, which move into pages_ after
// the base class is built. selected_ takes its size from pages_, so pages_ has to be initialised
// first, which the order of declaration in the class decides.
SelectPagesDialog::SelectPagesDialog(QWidget* parent, std::vector<SelectablePage> pages, const QStringList& selected)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).selectPages(),
                             .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                                         dialogButton(AppLocalizations::of(parent).select(), "select", true)}},
                            [&](bool) {
                              const AppLocalizations& texts = AppLocalizations::of(parent);
                              auto* body = new QWidget;
                              auto* layout = new QVBoxLayout(body);
                              layout->setContentsMargins(0, 0, 0, 0);
                              auto* line = new QHBoxLayout;
                              auto* count = new QLabel(body);
                              count->setObjectName(QStringLiteral("pageCount"));
                              line->addWidget(count, 1);
                              auto* all = dialogButton(texts.selectAll(), "selectAll");
                              line->addWidget(all);
                              layout->addLayout(line);
                              auto* range = new QLineEdit(body);
                              range->setObjectName(QStringLiteral("pageRange"));
                              range->setPlaceholderText(QStringLiteral("1-3, 5"));
                              range->setToolTip(texts.pages());
                              range->setClearButtonEnabled(true);
                              layout->addWidget(range);
                              auto* error = new QLabel(body);
                              error->setObjectName(QStringLiteral("pageRangeError"));
                              error->setWordWrap(true);
                              error->hide();
                              layout->addWidget(error);
                              layout->addSpacing(12);
                              auto* list = new QListWidget(body);
                              list->setObjectName(QStringLiteral("pageList"));
                              layout->addWidget(list, 1);
                              // Room for the title and the buttons in the window.
                              const QWidget* window = parent ? parent->window() : nullptr;
                              const QScreen* screen = QGuiApplication::primaryScreen();
                              const int tall = window ? window->height() : screen ? screen->availableSize().height() : 720;
                              // The list takes what remains of the height within fixed bounds: a
                              // window 1010 high gives 656 - 120 = 536, one of 400 is raised to
                              // 200, and one of 1200 is cut to 560.
                              body->setFixedSize(520, std::clamp(int(tall * 0.65) - 120, 200, 560));
                              return body;
                            }),
      pages_(std::move(pages)),
      selected_(pages_.size(), false) {
  setObjectName(QStringLiteral("selectPagesDialog"));
  range_ = findChild<QLineEdit*>(QStringLiteral("pageRange"));
  error_ = findChild<QLabel*>(QStringLiteral("pageRangeError"));
  count_ = findChild<QLabel*>(QStringLiteral("pageCount"));
  list_ = findChild<QListWidget*>(QStringLiteral("pageList"));
  select_ = findChild<QPushButton*>(QStringLiteral("select"));
  all_ = findChild<QPushButton*>(QStringLiteral("selectAll"));
  const AppLocalizations& texts = AppLocalizations::of(parent);
  // Row i of the list, pages_[i] and selected_[i] all mean the same page. Sorting or filtering the
  // list widget would break this, as the handlers use the row as index.
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    // Keys in selected that match no page are dropped without notice.
    if (selected.contains(pages_[i].key)) selected_[i] = true;
    auto* item = new QListWidgetItem(list_);
    // The position as subtitle, unless the label already says it ("Page 1").
    const QString label = pages_[i].label.isEmpty() ? texts.page() : pages_[i].label;
    const QString position = texts.pageIndex(int(i + 1));
    item->setText(label == position ? label : label + u'\n' + position);
    // Without the selectable flag a row cannot be highlighted, so the tick is the one mark of
    // choice. The check state itself comes from refresh().
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  }
  connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // refresh() sets check states through the same widget, which emits this signal too. Without
    // the test, each row it changes would start another round of updates while the rest are still
    // stale.
    if (updating_) return;
    selected_[std::size_t(list_->row(item))] = item->checkState() == Qt::Checked;
    selectionChanged();
  });
  // textEdited is not emitted for setText(), so the text written by selectionChanged() is not
  // parsed again.
  connect(range_, &QLineEdit::textEdited, this, &SelectPagesDialog::rangeEdited);
  connect(range_, &QLineEdit::returnPressed, this, [this] { rangeEdited(range_->text()); });
  // The clear button empties the text without an edit signal.
  connect(range_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Unticking the last page also empties the text, but with updating_ set. Deleting the text by
    // hand arrives here and through textEdited; the second run gives the same result.
    if (!updating_ && text.isEmpty()) rangeEdited(text);
  });
  connect(all_, &QPushButton::clicked, this, [this] {
    // A partial choice is completed first: with 3 of 5 pages ticked, one press selects all 5 and
    // the next clears them.
    const bool every = std::all_of(selected_.begin(), selected_.end(), [](bool s) { return s; });
    std::fill(selected_.begin(), selected_.end(), !every);
    selectionChanged();
  });
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(select_, &QPushButton::clicked, this, [this] {
    if (!selectedKeys().isEmpty()) accept();
  });
  // Brings range text, ticks, count and buttons in line with the initial flags.
  selectionChanged();
  range_->setFocus();
}

// The keys come in page order, whatever order the pages were ticked, typed or passed in.
QStringList SelectPagesDialog::selectedKeys() const {
  QStringList keys;
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (selected_[i]) keys << pages_[i].key;
  return keys;
}

// A text that does not parse shows its fault and leaves flags and ticks as they were, so a
// half-typed "1-" does not clear the list. A valid text replaces the whole choice: "2, 4" sets
// flags 1 and 3 and clears the others. The text is not reformatted, which would disturb the user's
// typing.
void SelectPagesDialog::rangeEdited(const QString& text) {
  const std::optional<std::vector<int>> parsed = parsePageSelection(text, int(pages_.size()));
  if (!parsed) {
    error_->setText(pageSelectionErrorText(AppLocalizations::of(this), text));
    error_->show();
    return;
  }
  error_->hide();
  std::fill(selected_.begin(), selected_.end(), false);
  for (const int index : *parsed) selected_[std::size_t(index)] = true;
  refresh();
}

QString SelectPagesDialog::pageSelectionErrorText(const AppLocalizations& texts, const QString& text) const {
  const int count = int(pages_.size());
  const std::optional<PageSelectionError> error = pageSelectionError(text, count);
  // The count passed here must match the one rangeEdited() parses with, or a rejected text could
  // come back without a message.
  if (!error) return {};
  switch (error->kind) {
    case PageSelectionError::Kind::emptyItem: return texts.pageRangeEmptyItem();
    case PageSelectionError::Kind::tooManyDashes: return texts.pageRangeDashes();
    case PageSelectionError::Kind::notANumber: return texts.pageRangeNotNumber(error->part);
    case PageSelectionError::Kind::outOfRange: return texts.pageRangeOutside(error->part, count);
  }
  return texts.error();
}

// Flags 0, 1, 2 and 4 become "1-3, 5". That text replaces whatever was typed, so an error about
// the old text is hidden first.
void SelectPagesDialog::selectionChanged() {
  error_->hide();
  std::vector<int> indices;
  for (std::size_t i = 0; i < selected_.size(); ++i)
    if (selected_[i]) indices.push_back(int(i));
  const QString text = formatPageSelection(indices);
  // An unchanged text is left alone, which keeps the cursor where it is.
  if (text != range_->text()) {
    updating_ = true;
    range_->setText(text);
    range_->setCursorPosition(int(text.size()));
    updating_ = false;
  }
  refresh();
}

// Leaves the range text and the error line to its callers.
void SelectPagesDialog::refresh() {
  updating_ = true;
  int count = 0;
  for (std::size_t i = 0; i < selected_.size(); ++i) {
    list_->item(int(i))->setCheckState(selected_[i] ? Qt::Checked : Qt::Unchecked);
    count += selected_[i] ? 1 : 0;
  }
  updating_ = false;
  const AppLocalizations& texts = AppLocalizations::of(this);
  count_->setText(texts.countPages(count));
  // With no pages at all, count equals the size but nothing is chosen; the second test keeps the
  // button from offering to deselect.
  const bool every = count == int(selected_.size()) && count > 0;
  all_->setText(every ? texts.deselect() : texts.selectAll());
  select_->setEnabled(count > 0);
}

QCoro::Task<std::optional<QStringList>> selectPages(QWidget* parent, std::vector<SelectablePage> pages,
                                                    QStringList selected) {
  QPointer<SelectPagesDialog> dialog = new SelectPagesDialog(parent, std::move(pages), selected);
  QStringList keys;
  // The keys are copied at the moment of acceptance, so the result does not depend on the dialog
  // still existing when the coroutine resumes. The connection is made before the dialog runs, and
  // the lambda writes into this coroutine's own keys variable.
  QObject::connect(dialog, &QDialog::accepted, dialog, [&keys, dialog] { keys = dialog->selectedKeys(); });
  auto running = runDialog(dialog.data());
  if (co_await running != QDialog::Accepted) co_return std::nullopt;
  co_return keys;
}

}  // namespace quillet
