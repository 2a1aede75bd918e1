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

// The question before a part of the document goes: the title names what
// goes, "Do you really want to remove this?", Cancel and Delete.
class RemoveDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  RemoveDialog(QWidget* parent, const QString& title);
};

// True only for Delete.
QCoro::Task<bool> confirmRemove(QWidget* parent, QString title);

}  // namespace quillet
