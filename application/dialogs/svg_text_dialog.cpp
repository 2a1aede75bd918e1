/*
 * Builds a small text dialog on the spot and suspends the caller until it closes. The builder
 * makes the field, the buttons are then found by object name and wired to paste, reject and
 * accept, and the text is copied out on acceptance, before the coroutine resumes with it.
 */
#include <application/dialogs/svg_text_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>

#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

QCoro::Task<std::optional<QString>> askSvgText(QWidget* parent) {
  if (!parent) co_return std::nullopt;
  const AppLocalizations& texts = AppLocalizations::of(parent);
  QPointer<ResponsiveAlertDialog> dialog = new ResponsiveAlertDialog(
      parent, 600,
      {.title = texts.import(),
       .actions = {dialogButton(KitTexts::paste(), "paste"), dialogButton(KitTexts::cancel(), "cancel"),
                   dialogButton(texts.import(), "import", true)}},
      [&](bool) {
        auto* field = new QPlainTextEdit;
        field->setObjectName(QStringLiteral("svgText"));
        field->setPlaceholderText(texts.svgText());
        field->setMinimumHeight(200);
        return field;
      });
  dialog->setObjectName(QStringLiteral("svgTextDialog"));
  auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("svgText"));
  QObject::connect(dialog->findChild<QPushButton*>(QStringLiteral("paste")), &QPushButton::clicked, field, [field] {
    const QString text = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
    // An empty clipboard leaves what was typed; otherwise the paste replaces the whole text
    // instead of inserting at the cursor.
    if (!text.isEmpty()) field->setPlainText(text);
  });
  QObject::connect(dialog->findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, dialog,
                   &QDialog::reject);
  QObject::connect(dialog->findChild<QPushButton*>(QStringLiteral("import")), &QPushButton::clicked, dialog,
                   &QDialog::accept);
  QString text;
  // Copied while the field still exists, so nothing after the await has to touch the dialog. The
  // reference stays valid because the local lives in the coroutine frame.
  QObject::connect(dialog, &QDialog::accepted, field, [&text, field] { text = field->toPlainText(); });
  field->setFocus();
  auto running = runDialog(dialog.data());
  if (co_await running != QDialog::Accepted) co_return std::nullopt;
  co_return text;
}

}  // namespace quillet
