#pragma once

// The small questions and errors of the connection and data screens: one
// alert with a text, an optional detail below it and one or two answers.

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace quillet {

struct ConnectionAlert {
  QString title;
  QString text;
  // Below the text, smaller: an error's own text, a path.
  std::optional<QString> detail;
  QString yes;
  // None: a single answer.
  std::optional<QString> no;
  // The answer that only removes or risks something is in the error colour.
  bool yesIsDestructive = false;
  const char* objectName = "connectionAlert";
};

// True only for `yes`; `no`, Escape and a tap outside give false.
QCoro::Task<bool> showConnectionAlert(QWidget* parent, ConnectionAlert alert);

// "Error while creating connection" with the message and the error's text.
QCoro::Task<> showCreatingError(QWidget* parent, QString message, std::optional<QString> error = std::nullopt);

// "Delete connection": whether to remove the connection named `label`.
QCoro::Task<bool> showDeleteConnectionDialog(QWidget* parent, QString label);

}  // namespace quillet
