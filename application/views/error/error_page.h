#pragma once

#include <application/views/navigation/page_navigator.h>

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace quillet {

// The page shown instead of one that failed: the error text and, when given,
// the stack trace, each with a copy button, and buttons to report the
// problem or go back ("/" when there is nothing to go back to).
class ErrorPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int maxContentWidth = 600;

  ErrorPage(QString message, std::optional<QString> stackTrace, PageNavigator* navigator,
            const AppBarFactory& appBar = plainAppBar, QWidget* parent = nullptr);

  const QString& message() const { return message_; }
  QLabel* messageLabel() const { return messageLabel_; }
  QLabel* stackTraceLabel() const { return stackTraceLabel_; }
  QToolButton* copyMessageButton() const { return copyMessage_; }
  QToolButton* copyStackTraceButton() const { return copyStackTrace_; }
  QPushButton* reportButton() const { return report_; }
  QPushButton* backButton() const { return back_; }

  // Where "Report" sends the user: the product's web site; none when the
  // build names none.
  static std::optional<QUrl> reportAddress();

 private:
  QString message_;
  PageNavigator* navigator_;
  QLabel* messageLabel_ = nullptr;
  QLabel* stackTraceLabel_ = nullptr;
  QToolButton* copyMessage_ = nullptr;
  QToolButton* copyStackTrace_ = nullptr;
  QPushButton* report_ = nullptr;
  QPushButton* back_ = nullptr;
};

}  // namespace quillet
