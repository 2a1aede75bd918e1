#pragma once

// The one question every list of the editor asks before it deletes an item.
// It names no item: the caller knows what it is about to delete.

#include <material_vireo/dialogs/responsive_dialog.h>

#include <qcoro/qcorotask.h>

namespace quillet {

// "Are you sure?" over a question, No and Yes; the dialog and its buttons
// are named by the prefix ("<prefix>Dialog", "<prefix>No", "<prefix>Yes").
class AreYouSureDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  AreYouSureDialog(QWidget* parent, const QString& question, const QString& prefix);
};

class DeleteDialog : public AreYouSureDialog {
  Q_OBJECT
 public:
  explicit DeleteDialog(QWidget* parent);
};

// True only for the answer yes.
QCoro::Task<bool> confirmYesNo(QWidget* parent, QString question, QString prefix);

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
