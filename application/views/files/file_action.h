#pragma once

#include <material_vireo/dialogs/name_dialog.h>

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace quillet {

class UserMessages;

// The boundary of a file action the user started: a store error is logged
// and told as "Error: <reason>" in the context's language; it never leaves
// the action. Completes with whether the action completed.
QCoro::Task<bool> guardFileAction(QString what, QCoro::Task<> action, UserMessages* messages,
                                  const QWidget* context = nullptr);
// The same, started now and left running.
void runFileAction(QString what, QCoro::Task<> action, UserMessages* messages, const QWidget* context = nullptr);

// What the file actions ask a name with: a file name check, the title, the
// starting name.
NameDialogOptions fileNameDialogOptions(const QString& title, const QString& value = QString());

}  // namespace quillet
