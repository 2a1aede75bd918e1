#pragma once

// What the import and creation dialogs share: their buttons, and showing a
// dialog window-modal while the caller waits without blocking the loop.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace quillet {

// A button of a dialog's action row; filled for the confirming one.
QPushButton* dialogButton(const QString& text, const char* objectName, bool filled = false);
// A label that shows outside text as it is: never as rich text, never a link.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Opens the dialog and completes with its result once it closes; the
// dialog is deleted afterwards. A dialog deleted while open gives Rejected.
QCoro::Task<int> runDialog(QPointer<QDialog> dialog);

}  // namespace quillet
