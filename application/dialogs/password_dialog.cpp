/*
 * Builds a modal password prompt, with an optional second field that must repeat the first, and
 * hands the text to a coroutine caller. The constructor lets the base class build the buttons and
 * body, then finds the widgets again by object name and wires them. The Ok button and the Enter
 * key both lead to submit(), which accepts the dialog once no fault is left. addRevealButton()
 * also serves password fields outside this dialog.
 */
#include <application/dialogs/password_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>

#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Starts hidden, so the line shows nothing until showError() gives it a text.
QLabel* errorLine(QWidget* parent, const char* name) {
  auto* error = new QLabel(parent);
  error->setObjectName(QLatin1String(name));
  QPalette palette = error->palette();
  palette.setColor(QPalette::WindowText, VireoTheme::of(parent).scheme.error);
  error->setPalette(palette);
  error->hide();
  return error;
}

// A hidden field with a button that shows and hides its text.
QLineEdit* secretField(QWidget* parent, const QString& label, const char* name) {
  // The name must be set before addRevealButton() runs, as the button derives its own name from
  // it: "passwordField" gives "passwordFieldVisibility".
  auto* field = new QLineEdit(parent);
  field->setObjectName(QLatin1String(name));
  field->setPlaceholderText(label);
  addRevealButton(field);
  return field;
}

// No text hides the label, so a message from an earlier try disappears once its fault is mended.
void showError(QLabel* label, const std::optional<QString>& text) {
  label->setVisible(text.has_value());
  if (text) label->setText(*text);
}

}  // namespace

void addRevealButton(QLineEdit* field) {
  field->setEchoMode(QLineEdit::Password);
  const AppLocalizations& texts = AppLocalizations::of(field);
  // The button shows what pressing it does: reveal while hidden, hide while shown.
  const QColor tint = VireoTheme::of(field).scheme.onSurfaceVariant;
  const QIcon showIcon = iconOf(iconGlyph("dialog.show"), tint, 20, QStringLiteral("S"));
  const QIcon hideIcon = iconOf(iconGlyph("dialog.hide"), tint, 20, QStringLiteral("H"));
  QAction* toggle = field->addAction(showIcon, QLineEdit::TrailingPosition);
  toggle->setObjectName(field->objectName() + QStringLiteral("Visibility"));
  toggle->setToolTip(texts.show());
  QObject::connect(toggle, &QAction::triggered, field,
                   [field, toggle, showIcon, hideIcon, show = texts.show(), hide = texts.hide()] {
                     // The mode is read before it is switched; the tooltip and icon set afterwards
                     // describe the next press. A hidden field becomes readable and its button
                     // then offers to hide it.
                     const bool hidden = field->echoMode() == QLineEdit::Password;
                     field->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
                     toggle->setToolTip(hidden ? hide : show);
                     toggle->setIcon(hidden ? hideIcon : showIcon);
                   });
}

// The body builder runs while the base class is constructed, before this class's members exist. It
// therefore stores no pointers and only names its widgets; the lookups below depend on exactly
// those names.
PasswordDialog::PasswordDialog(QWidget* parent, PasswordDialogOptions options)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = options.title,
                             .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                                         dialogButton(KitTexts::ok(), "ok", true)}},
                            [&](bool) {
                              auto* body = new QWidget;
                              auto* layout = new QVBoxLayout(body);
                              layout->setContentsMargins(0, 0, 0, 0);
                              if (options.warning) {
                                QLabel* warning = plainLabel(*options.warning, body);
                                warning->setObjectName(QStringLiteral("passwordWarning"));
                                layout->addWidget(warning);
                                layout->addSpacing(16);
                              }
                              layout->addWidget(secretField(body, options.label, "passwordField"));
                              layout->addWidget(errorLine(body, "passwordError"));
                              if (options.confirm) {
                                layout->addSpacing(8);
                                layout->addWidget(secretField(
                                    body, AppLocalizations::of(parent).confirmPassword(), "confirmField"));
                                layout->addWidget(errorLine(body, "confirmError"));
                              }
                              return body;
                            }) {
  setObjectName(QStringLiteral("passwordDialog"));
  password_ = findChild<QLineEdit*>(QStringLiteral("passwordField"));
  // Null when options.confirm is false, as is confirmError_. The later code tests these pointers
  // instead of keeping the option.
  confirmation_ = findChild<QLineEdit*>(QStringLiteral("confirmField"));
  passwordError_ = findChild<QLabel*>(QStringLiteral("passwordError"));
  confirmError_ = findChild<QLabel*>(QStringLiteral("confirmError"));
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("ok")), &QPushButton::clicked, this, &PasswordDialog::submit);
  if (confirmation_) {
    // With two fields, Enter in the first moves on to the second, and only Enter there submits. A
    // single field submits at once.
    connect(password_, &QLineEdit::returnPressed, confirmation_, [this] { confirmation_->setFocus(); });
    connect(confirmation_, &QLineEdit::returnPressed, this, &PasswordDialog::submit);
  } else {
    connect(password_, &QLineEdit::returnPressed, this, &PasswordDialog::submit);
  }
  if (options.error) showError(passwordError_, options.error);
  password_->setFocus();
}

QString PasswordDialog::password() const { return password_->text(); }

// Both checks run before anything is shown, so both lines can appear together: an empty password
// with "a" as confirmation is empty and mismatched. Two empty fields report just the first fault.
void PasswordDialog::submit() {
  std::optional<QString> passwordFault;
  if (password_->text().isEmpty()) passwordFault = VireoLocalizations::of(this).shouldNotEmpty();
  std::optional<QString> confirmFault;
  if (confirmation_ && confirmation_->text() != password_->text())
    confirmFault = AppLocalizations::of(this).passwordMismatch();
  showError(passwordError_, passwordFault);
  // Without a confirmation field there is no second error line to update.
  if (confirmError_) showError(confirmError_, confirmFault);
  if (!passwordFault && !confirmFault) accept();
}

QCoro::Task<std::optional<QString>> showPasswordDialog(QWidget* parent, PasswordDialogOptions options) {
  // The reader lambda takes the text out of the dialog, so callers get a plain string and never
  // handle the dialog itself.
  auto running = runDialogReading(new PasswordDialog(parent, std::move(options)),
                                  [](PasswordDialog& dialog) { return dialog.password(); });
  co_return co_await running;
}

}  // namespace quillet
