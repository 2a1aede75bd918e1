#pragma once

// The small dialogs of an import: the error message, the questions whether
// an imported pack or template is kept, and the page and pack chooser of an
// imported document. Texts that come from the file (names, authors,
// descriptions) are shown as plain text.

#include <application/services/import/import_dialogs.h>

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QStringList>

class QListWidget;
class QTabWidget;

namespace quillet {

class ImportErrorDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  ImportErrorDialog(QWidget* parent, const QString& text);
};

// Pack (withAuthor) or template: Cancel closes with Rejected, Import with Accepted.
class ImportConfirmationDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  enum class Kind { pack, templ };
  ImportConfirmationDialog(QWidget* parent, Kind kind, const FileMetadata& metadata);
};

// Every page starts ticked and no pack; ticking appends, unticking removes.
class NoteImportDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  NoteImportDialog(QWidget* parent, QStringList pages, QStringList packs);
  NoteDialogCallback choice() const { return {pages_, packs_}; }
  QListWidget* pageList() const { return pageList_; }
  QListWidget* packList() const { return packList_; }

 private:
  QStringList pages_;
  QStringList packs_;
  QListWidget* pageList_ = nullptr;
  QListWidget* packList_ = nullptr;
};

}  // namespace quillet
