/*
 * Edits a file-name pattern and judges it by the name it expands to, not by its raw text. Each
 * edit goes into value_, then through refresh() to the examples and preview, then to the callback,
 * by which the dialog keeps its own copy. The error label starts hidden; once validate() has shown
 * an error, refresh() checks again on each edit until the pattern passes. The dialog closes as
 * accepted only after validate() succeeds, and the coroutine turns that outcome into an optional
 * string.
 */
#include <application/widgets/files/file_name_pattern_field.h>

#include <application/api/save/template_file_name.h>
#include <application/i18n/app_localizations.h>
#include <application/widgets/dialog_answer.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>
#include <record_kit/core/errors.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quillet {

namespace {

NameValidatorMessages patternMessages(const QWidget* context) {
  const VireoLocalizations& kit = VireoLocalizations::of(context);
  NameValidatorMessages messages;
  messages.shouldNotEmpty = kit.shouldNotEmpty();
  messages.invalidName = kit.invalidName();
  messages.alreadyExists = kit.alreadyExists();
  return messages;
}

// A rounded box behind the help text.
class PatternHelpBox : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  // The base paintEvent is not called, so no frame is drawn over the box. The colour is looked up
  // on each paint, which lets a changed theme show at the next repaint.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VireoTheme::of(this).scheme.surfaceContainerHighest);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

QLabel* patternExampleLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return label;
}

}  // namespace

// Returns the error text, so an empty optional means valid. Trimming comes first: a pattern of
// spaces alone is treated as blank and never reaches the expansion.
std::optional<QString> validateFileNamePattern(const QString& pattern, bool allowEmpty, const QWidget* context) {
  const NameValidatorMessages messages = patternMessages(context);
  const QString trimmed = pattern.trimmed();
  if (trimmed.isEmpty()) return allowEmpty ? std::nullopt : std::optional(messages.invalidName);
  QString expanded;
  try {
    // A fixed moment keeps the verdict independent of the clock: the same pattern cannot pass in
    // one month and fail in another.
    expanded = resolveTemplateFileName(trimmed, QDateTime(QDate(2000, 12, 31), QTime(23, 59, 58)));
  } catch (const JsonFormatError&) {
    // A pattern that cannot be expanded becomes an ordinary error message, so typing one does not
    // throw out of the edit handler. Other exception types still pass through.
    return messages.invalidName;
  }
  // The expanded name is checked, so characters that a placeholder brings in count as much as
  // those typed.
  return defaultFileNameValidator(messages)(std::nullopt)(expanded);
}

FileNamePatternField::FileNamePatternField(const QString& initialValue, const QString& label,
                                           std::function<void(const QString&)> onChanged, bool autofocus,
                                           bool allowEmpty, QWidget* parent)
    : QWidget(parent), value_(initialValue), allowEmpty_(allowEmpty), onChanged_(std::move(onChanged)) {
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  const ColorScheme& scheme = VireoTheme::of(parent ? parent : this).scheme;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* caption = new QLabel(label, this);
  caption->setTextFormat(Qt::PlainText);
  field_ = new QLineEdit(initialValue, this);
  field_->setObjectName(QStringLiteral("patternField"));
  field_->setProperty("vireoVariant", QStringLiteral("filled"));
  field_->setAccessibleName(label);
  caption->setBuddy(field_);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("patternError"));
  error_->setTextFormat(Qt::PlainText);
  QPalette errorPalette = error_->palette();
  errorPalette.setColor(QPalette::WindowText, scheme.error);
  error_->setPalette(errorPalette);
  // The label's visibility doubles as state: refresh() validates only while it shows, so nobody
  // sees an error while typing before the first validate() call.
  error_->hide();
  column->addWidget(caption);
  column->addWidget(field_);
  column->addWidget(error_);
  column->addSpacing(8);

  auto* help = new PatternHelpBox(this);
  auto* helpRow = new QHBoxLayout(help);
  helpRow->setContentsMargins(12, 12, 12, 12);
  helpRow->setSpacing(12);
  auto* info = new QLabel(help);
  info->setText(QStringLiteral("\u24d8"));
  info->setAlignment(Qt::AlignTop);
  helpRow->addWidget(info);
  auto* helpColumn = new QVBoxLayout();
  helpColumn->setSpacing(0);
  // The placeholders are passed in as arguments, so the description shows the same tokens that
  // refresh() expands in the examples.
  auto* description =
      new QLabel(l.templateFileNameDescription(QStringLiteral("{date}"), QStringLiteral("{time}")), help);
  description->setTextFormat(Qt::PlainText);
  description->setWordWrap(true);
  QPalette muted = description->palette();
  muted.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
  description->setPalette(muted);
  helpColumn->addWidget(description);
  helpColumn->addSpacing(10);
  dateExample_ = patternExampleLabel(help);
  dateExample_->setObjectName(QStringLiteral("dateExample"));
  helpColumn->addWidget(dateExample_, 0, Qt::AlignLeft);
  helpColumn->addSpacing(6);
  timeExample_ = patternExampleLabel(help);
  timeExample_->setObjectName(QStringLiteral("timeExample"));
  helpColumn->addWidget(timeExample_, 0, Qt::AlignLeft);
  auto* divider = new QFrame(help);
  divider->setFrameShape(QFrame::HLine);
  previewDivider_ = divider;
  helpColumn->addWidget(divider);
  preview_ = new QLabel(help);
  preview_->setObjectName(QStringLiteral("patternPreview"));
  // The preview holds what the user typed: never markup.
  preview_->setTextFormat(Qt::PlainText);
  preview_->setWordWrap(true);
  QFont semiBold = preview_->font();
  semiBold.setWeight(QFont::DemiBold);
  preview_->setFont(semiBold);
  helpColumn->addWidget(preview_);
  helpRow->addLayout(helpColumn, 1);
  column->addWidget(help);

  // textEdited fires for the user's edits but not for setText(), so setting the text through
  // field() leaves value_ and the callback untouched. value_ must be stored before refresh(),
  // which reads it; the callback runs last and sees the new value().
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    value_ = text;
    refresh();
    if (onChanged_) onChanged_(text);
  });
  refresh();
  // Waits for the event loop, by which time the caller has had a chance to show the widget. With
  // field_ as the context object the call is dropped if the field is destroyed first.
  if (autofocus) QTimer::singleShot(0, field_, [f = field_] { f->setFocus(Qt::OtherFocusReason); });
}

// Runs at construction and on each edit, not on a timer, so the example times stand still between
// edits. Both examples share one reading of the clock and cannot straddle a change of second.
void FileNamePatternField::refresh() {
  const QDateTime now = QDateTime::currentDateTime();
  const QString arrow = QStringLiteral("  \u2192  ");
  dateExample_->setText(QStringLiteral("{date}") + arrow + resolveTemplateFileName(QStringLiteral("{date}"), now));
  timeExample_->setText(QStringLiteral("{time}") + arrow + resolveTemplateFileName(QStringLiteral("{time}"), now));
  const std::optional<QString> preview = previewTemplateFileName(value_);
  // The divider belongs to the preview and hides with it, or a line would be left with nothing
  // below.
  previewDivider_->setVisible(preview.has_value());
  preview_->setVisible(preview.has_value());
  if (preview) preview_->setText(AppLocalizations::of(this).preview() + QStringLiteral(": ") + *preview);
  // isVisible() is also false while a parent is hidden, so this recheck happens only on screen.
  if (error_->isVisible()) validate();
}

// Works on the untrimmed value_, as the check trims by itself. Success empties and hides the
// label, which also ends the rechecking in refresh().
bool FileNamePatternField::validate() {
  const std::optional<QString> error = validateFileNamePattern(value_, allowEmpty_, this);
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
  return !error;
}

// value_ starts as the initial pattern because the field reports edits only: saving without typing
// must still return it.
FileNamePatternDialog::FileNamePatternDialog(const QString& initial, const QString& title, bool allowEmpty,
                                             QWidget* parent)
    : QDialog(parent), value_(initial) {
  setObjectName(QStringLiteral("fileNamePatternDialog"));
  setWindowTitle(title);
  setMaximumWidth(420);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QLabel(title, content);
  heading->setTextFormat(Qt::PlainText);
  QFont font = heading->font();
  font = scaledFont(font, 1.4);
  heading->setFont(font);
  column->addWidget(heading);
  field_ = new FileNamePatternField(
      initial, title, [this](const QString& text) { value_ = text; }, true, allowEmpty, content);
  column->addWidget(field_);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area takes ownership of content, which was created without a parent. The buttons
  // stay outside it and remain in view when the help text has to scroll.
  scroll->setWidget(content);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(KitTexts::cancel(), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  save_ = buttons->addButton(AppLocalizations::of(parent ? parent : this).save(), QDialogButtonBox::AcceptRole);
  save_->setObjectName(QStringLiteral("saveButton"));
  save_->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The button box's own accepted signal is not connected, so the check cannot be bypassed through
  // it. When it fails, the dialog stays open with the error under the field.
  connect(save_, &QPushButton::clicked, this, [this] {
    if (field_->validate()) accept();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(buttons);
  resize(420, 420);
}

// The references are read only before the co_await. A coroutine does not keep their targets alive,
// so using initial or title after it could reach destroyed strings.
QCoro::Task<std::optional<QString>> showFileNamePatternDialog(QWidget* context, const QString& initial,
                                                              const QString& title, bool allowEmpty) {
  auto* dialog = new FileNamePatternDialog(initial, title, allowEmpty, context);
  // dialog->result() is the class's own trimmed text, hiding the int of QDialog::result(). A saved
  // blank gives an empty string inside the optional, so callers must test the optional rather than
  // the text.
  auto asking = dialogAnswer<std::optional<QString>>(
      dialog, [dialog](int code) { return code == QDialog::Accepted ? std::optional(dialog->result()) : std::nullopt; },
      std::nullopt);
  co_return co_await asking;
}

}  // namespace quillet
