/*
 * Shows three radio rows and a small number field, and hands the caller the mapping they form
 * after each change. A tap on a row or its radio goes to chooseCategory, typing goes to
 * positionEdited, and both end in report. The mapping is built from category_ and the text of the
 * field, so both must be up to date before report runs. openInputMappingModal puts these rows into
 * a bottom sheet.
 */
#include <application/dialogs/input_mapping_modal.h>

#include <application/i18n/app_localizations.h>
#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/widgets/list_tile.h>

#include <QButtonGroup>
#include <QEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

namespace {

// Spaces around the number are ignored. Empty text, letters or a value beyond 64 bits give
// nullopt: " 7 " gives 7, "7a" gives nothing.
std::optional<std::int64_t> wholeNumber(const QString& text) {
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return std::int64_t(value);
}

// Tapping the field selects what it holds, so a new position replaces it.
class SelectAllOnFocus final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      // Selecting waits for the next turn of the event loop: the mouse press that brought the
      // focus is handled after FocusIn and would clear the selection again. With the field as
      // context, the call is dropped if the field is deleted first.
      if (auto* field = qobject_cast<QLineEdit*>(watched)) QTimer::singleShot(0, field, &QLineEdit::selectAll);
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

InputMappingOptions::InputMappingOptions(InputMapping mapping, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), category_(mapping.getCategory()), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("inputMappingOptions"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  group_ = new QButtonGroup(this);

  position_ = new QLineEdit(this);
  position_->setObjectName(QStringLiteral("inputMappingPosition"));
  position_->setFixedWidth(50);
  position_->setAlignment(Qt::AlignCenter);
  position_->setInputMethodHints(Qt::ImhDigitsOnly);
  const std::optional<std::int64_t> shown = mapping.getToolDisplayPosition();
  position_->setText(shown ? QString::number(*shown) : QStringLiteral("1"));
  position_->installEventFilter(new SelectAllOnFocus(position_));
  // textEdited comes from user input only, so the setText calls in positionEdited do not lead back
  // into it.
  connect(position_, &QLineEdit::textEdited, this, [this](const QString& text) { positionEdited(text); });
  connect(position_, &QLineEdit::editingFinished, this, [this] {
    // The empty field already reported position 1.
    if (position_->text().isEmpty()) position_->setText(QStringLiteral("1"));
    // Return also ends editing. Giving up the focus then makes the next tap a new FocusIn, which
    // selects the text again.
    position_->clearFocus();
  });

  struct Row {
    InputMappingCategory category;
    QString title;
    QString subtitle;
    const char* name;
  };
  const Row rows[] = {
      {InputMappingCategory::activeTool, texts.activeTool(), texts.activeToolDescription(), "activeTool"},
      {InputMappingCategory::handTool, texts.handTool(), texts.handToolDescription(), "handTool"},
      {InputMappingCategory::toolOnToolbar, texts.toolOnToolbar(), texts.toolOnToolbarDescription(), "toolOnToolbar"},
  };
  for (const Row& row : rows) {
    auto* tile = new VireoListTile(row.title, this);
    tile->setObjectName(QString::fromLatin1(row.name));
    tile->setSubtitle(row.subtitle);
    auto* radio = new QRadioButton;
    radio->setChecked(row.category == category_);
    // The category's number is the button's id, by which chooseCategory finds the radio.
    group_->addButton(radio, int(row.category));
    tile->setLeading(radio);
    if (row.category == InputMappingCategory::toolOnToolbar) tile->setTrailing(position_);
    const InputMappingCategory category = row.category;
    connect(tile, &VireoListTile::tapped, this, [this, category] { chooseCategory(category); });
    // clicked is not emitted by setChecked, so chooseCategory can check the radio without
    // reporting twice.
    connect(radio, &QRadioButton::clicked, this, [this, category] { chooseCategory(category); });
    layout->addWidget(tile);
  }
  position_->setEnabled(category_ == InputMappingCategory::toolOnToolbar);
}

void InputMappingOptions::chooseCategory(InputMappingCategory category) {
  category_ = category;
  if (QAbstractButton* radio = group_->button(int(category))) radio->setChecked(true);
  position_->setEnabled(category == InputMappingCategory::toolOnToolbar);
  report();
}

// Keeps the typed position within 1 to 99: "0" becomes 1, "150" becomes 99, "-" becomes 1. Empty
// text stays, so that a new number can be typed, and report then passes no position.
void InputMappingOptions::positionEdited(const QString& text) {
  if (const std::optional<std::int64_t> number = wholeNumber(text)) {
    position_->setText(QString::number(std::clamp<std::int64_t>(*number, 1, 99)));
  } else if (!text.isEmpty()) {
    position_->setText(QStringLiteral("1"));
  }
  report();
}

void InputMappingOptions::report() {
  if (onChanged_) onChanged_(InputMapping::fromUIData(category_, wholeNumber(position_->text())));
}

BottomSheet* openInputMappingModal(QWidget* context, const QString& title, InputMapping mapping,
                                   InputMappingOptions::OnChanged onChanged) {
  auto* options = new InputMappingOptions(mapping, std::move(onChanged), context);
  auto* sheet = new BottomSheet(context->window(), title, {options});
  sheet->setObjectName(QStringLiteral("inputMappingSheet"));
  // The sheet deletes itself when it closes, so a caller that keeps the returned pointer must not
  // use it after that.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
  return sheet;
}

}  // namespace quillet
