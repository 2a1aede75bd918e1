#include <application/dialogs/dialog_run.h>

#include <QLabel>
#include <QPushButton>

#include <qcoro/qcorosignal.h>

namespace quillet {

QPushButton* dialogButton(const QString& text, const char* objectName, bool filled) {
  auto* button = new QPushButton(text);
  button->setObjectName(QLatin1String(objectName));
  button->setAutoDefault(false);
  if (filled) {
    // Enter confirms.
    button->setDefault(true);
    button->setProperty("vireoVariant", QStringLiteral("filled"));
  } else {
    button->setFlat(true);
  }
  return button;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  label->setText(text);
  return label;
}

QCoro::Task<int> runDialog(QPointer<QDialog> dialog) {
  if (!dialog) co_return QDialog::Rejected;
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  if (dialog) dialog->deleteLater();
  co_return result;
}

}  // namespace quillet
