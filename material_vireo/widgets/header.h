#pragma once

#include <QList>
#include <QWidget>

class QLabel;

namespace quillet {

// The title row of dialogs and sheets: leading control in a slot, title in the
// small headline style, actions at the end; as high as an app bar (56).
class Header : public QWidget {
  Q_OBJECT

 public:
  Header(const QString& title, QWidget* leading = nullptr, QList<QWidget*> actions = {}, bool centerTitle = true,
         int leadingWidth = 56, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }

 private:
  QLabel* title_;
};

}  // namespace quillet
