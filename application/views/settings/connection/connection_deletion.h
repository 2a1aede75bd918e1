#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace quillet {

// Deletes a connection as the user asks for it: refused, naming the files,
// while its caches hold a change the server has not got or a conflict;
// otherwise, once confirmed, the connection and then the folder of its
// caches. A failure is shown as a snack bar. True when it was deleted.
QCoro::Task<bool> deleteConnectionAsked(QPointer<QWidget> parent, QString identifier);

}  // namespace quillet
