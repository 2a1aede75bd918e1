#pragma once

// The element collections of the current page: choose the collection new
// elements get, and select, rename, delete or move to another layer all
// elements of the current one. What it shows follows the document.

#include <async_state/core/subscription.h>
#include <material_vireo/dialogs/responsive_dialog.h>

#include <QStringList>

#include <qcoro/qcorotask.h>

class QToolButton;
class QVBoxLayout;

namespace quillet {

class DocumentBloc;
class EditorController;
class VireoListTile;

class CollectionsDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  // The controller's tools select the collection's elements; without one Select does nothing.
  CollectionsDialog(QWidget* parent, DocumentBloc& bloc, EditorController* controller);

  // The default collection, then each collection of the page's elements in
  // page order, then the current collection when no element has it.
  QStringList collections() const;
  const QList<VireoListTile*>& rows() const { return rows_; }
  QToolButton* button(const char* name) const;

  void choose(const QString& collection);
  void selectCustomCollection();
  void selectElements();
  void renameCollection();
  void deleteElements();
  void moveToLayer();

 private:
  void rebuild();
  QString current() const;
  static QCoro::Task<> askCustom(QPointer<CollectionsDialog> dialog);
  static QCoro::Task<> askRename(QPointer<CollectionsDialog> dialog);
  static QCoro::Task<> confirmAndDelete(QPointer<CollectionsDialog> dialog);
  static QCoro::Task<> moveAndClose(QPointer<CollectionsDialog> dialog, QStringList elements);

  DocumentBloc& bloc_;
  EditorController* controller_;
  QVBoxLayout* list_ = nullptr;
  QList<VireoListTile*> rows_;
  Subscription subscription_;
};

// Shows the dialog and completes when it closes.
QCoro::Task<> showCollectionsDialog(QWidget* parent, DocumentBloc* bloc, EditorController* controller);

}  // namespace quillet
