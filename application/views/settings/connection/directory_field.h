#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace quillet {

// A folder's field under its label, with a help button and, where the
// folder lies on this device, a button that picks it.
class DirectoryField : public QWidget {
  Q_OBJECT

 public:
  DirectoryField(const QString& label, const QString& help, bool picker, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  // None without the picker.
  QToolButton* pickButton() const { return pick_; }

 private:
  QLineEdit* field_ = nullptr;
  QToolButton* pick_ = nullptr;
};

}  // namespace quillet
