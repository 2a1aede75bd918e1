#pragma once

#include <async_state/async/completer.h>

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <functional>

namespace quillet {

// Opens the dialog and ends with what its result code means; a dialog
// destroyed before it finished (with the window it belongs to) ends with
// `dismissed`, so the question always ends. The dialog deletes itself.
template <class T>
QCoro::Task<T> dialogAnswer(QDialog* dialog, std::function<T(int code)> meaning, T dismissed) {
  Completer<T> answer;
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer, meaning](int code) mutable {
    answer.complete(meaning(code));
    dialog->deleteLater();
  });
  QObject::connect(dialog, &QObject::destroyed, [answer, dismissed]() mutable { answer.complete(dismissed); });
  dialog->open();
  auto waiting = answer.wait();
  co_return co_await waiting;
}

}  // namespace quillet
