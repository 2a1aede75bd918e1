/*
 * Builds a one-field form on top of the alert dialog and returns the text once it is accepted. The
 * base constructor creates the field, error label and buttons; this constructor then finds them by
 * object name and connects them. The button and Enter both lead to submit, which either shows the
 * check's message or accepts.
 */
#include <material_vireo/dialogs/name_dialog.h>

#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Only an empty text is replaced; one made of spaces counts as given.
QString orDefault(const QString& text, QString fallback) { return text.isEmpty() ? fallback : text; }

QPushButton* namedButton(const QString& text, const char* name) {
  auto* button = new QPushButton(text);
  button->setObjectName(QLatin1String(name));
  // Enter in the field already calls submit through returnPressed. An auto-default button could be
  // pressed by the same key and run it twice.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

NameDialog::NameDialog(QWidget* parent, NameDialogOptions options)
    : ResponsiveAlertDialog(
          parent, 600,
          {.title = orDefault(options.title, VireoLocalizations::of(parent).enterName()),
           .actions = {namedButton(KitTexts::cancel(), "cancel"),
                       namedButton(orDefault(options.button, VireoLocalizations::of(parent).create()), "submit")}},
          [&](bool) {
            // This runs inside the base constructor, before field_ and error_ are constructed, so
            // the widgets are given names here instead of being stored in members.
            auto* body = new QWidget;
            auto* layout = new QVBoxLayout(body);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* field = new QLineEdit(options.value, body);
            field->setObjectName(QStringLiteral("nameField"));
            field->setPlaceholderText(orDefault(options.hint, VireoLocalizations::of(parent).name()));
            if (options.obscureText) field->setEchoMode(QLineEdit::Password);
            auto* error = new QLabel(body);
            error->setObjectName(QStringLiteral("nameError"));
            error->setFont(VireoTheme::of(parent).font(TextStyle::bodySmall));
            QPalette palette = error->palette();
            palette.setColor(QPalette::WindowText, VireoTheme::of(parent).scheme.error);
            error->setPalette(palette);
            error->hide();
            layout->addWidget(field);
            layout->addWidget(error);
            return body;
          }) {
  // The validator is called once, with the starting value; the check it returns is kept for submit
  // and may itself be empty.
  if (options.validator) check_ = options.validator(options.value);
  field_ = findChild<QLineEdit*>(QStringLiteral("nameField"));
  error_ = findChild<QLabel*>(QStringLiteral("nameError"));
  auto* cancel = findChild<QPushButton*>(QStringLiteral("cancel"));
  cancel->setFlat(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  submit_ = findChild<QPushButton*>(QStringLiteral("submit"));
  submit_->setProperty("vireoVariant", QStringLiteral("filled"));
  connect(submit_, &QPushButton::clicked, this, &NameDialog::submit);
  connect(field_, &QLineEdit::returnPressed, this, &NameDialog::submit);
  field_->setFocus();
}

QString NameDialog::text() const { return field_->text(); }

// Without a check any text is accepted, even an empty one. A failed check keeps the dialog open,
// and its message stays until another attempt replaces it.
void NameDialog::submit() {
  if (check_) {
    if (const std::optional<QString> error = check_(field_->text())) {
      error_->setText(*error);
      error_->show();
      field_->setProperty("vireoError", true);
      // Setting a dynamic property does not repaint a widget by itself.
      field_->update();
      return;
    }
  }
  accept();
}

std::optional<QString> NameDialog::ask(QWidget* parent, NameDialogOptions options) {
  NameDialog dialog(parent, std::move(options));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.text();
}

}  // namespace quillet
