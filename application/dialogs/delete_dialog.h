#pragma once

// The one question every list of the editor asks before it deletes an item.
// It names no item: the caller knows what it is about to delete.

#include <material_vireo/dialogs/responsive_dialog.h>

#include <qcoro/qcorotask.h>

namespace quillet {

class DeleteDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  explicit DeleteDialog(QWidget* parent);
};

// True only for the answer yes; no, a tap outside and Escape give false.
QCoro::Task<bool> confirmDelete(QWidget* parent);

}  // namespace quillet
