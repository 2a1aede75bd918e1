#pragma once

// A question with a row per answer: choosing a row closes the dialog with
// it; Cancel, a tap outside and Escape close it with none.

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillet {

class ChoiceDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  ChoiceDialog(QWidget* parent, const QString& title, const QStringList& labels);
  // The row chosen, once the dialog is accepted.
  std::optional<int> chosen() const { return chosen_; }

 private:
  std::optional<int> chosen_;
};

// The index of the label the user chooses; none when cancelled.
QCoro::Task<std::optional<int>> chooseOne(QWidget* parent, QString title, QStringList labels);

}  // namespace quillet
