#pragma once

// The small questions of the navigator's pages: confirming a delete or a
// reset, and naming or replacing a waypoint.

#include <application/dialogs/delete_dialog.h>
#include <quillet_api/models/page/waypoint.h>

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillet {

struct NavigatorSources;

// True only when the user confirmed; a dismissed dialog is a no. Deleting
// asks through the shared delete confirmation (confirmDelete).
QCoro::Task<bool> confirmReset(QWidget* parent);

// Creates a waypoint at the camera's position (with its zoom when "Scale" is
// ticked), or replaces the given one there. A new name must be non-empty
// and free on the page: the dialog then says why and stays open.
class WaypointCreateDialog : public QDialog {
  Q_OBJECT

 public:
  // `replacing`: the waypoint to replace (the origin has no name); none creates.
  WaypointCreateDialog(NavigatorSources& sources, std::optional<Waypoint> replacing, QWidget* parent);

  QLineEdit* nameField() const { return name_; }
  QCheckBox* scaleBox() const { return scale_; }
  QLabel* errorLabel() const { return error_; }
  QPushButton* createButton() const { return create_; }
  // Sends the change and closes; with a name problem it shows it and stays.
  void submit();

 private:
  NavigatorSources& sources_;
  std::optional<Waypoint> replacing_;
  QLineEdit* name_ = nullptr;
  QCheckBox* scale_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* create_ = nullptr;
};

}  // namespace quillet
