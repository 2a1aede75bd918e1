#pragma once

// Puts a set of elements of the current page onto another layer: a tap on a
// layer moves them there; "Create layer" asks for a name (non-empty, unused
// on the page) and puts them on a new layer of that name.

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QStringList>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace quillet {

class DocumentBloc;
class VireoListTile;

class MoveToLayerDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  MoveToLayerDialog(QWidget* parent, DocumentBloc& bloc, QStringList elements);

  // The rows of the page's layers, the last layer first.
  const QList<VireoListTile*>& layerRows() const { return rows_; }
  QPushButton* createButton() const { return create_; }
  // Moves the elements onto the layer of that row and closes.
  void moveTo(int row);
  // Asks for the new layer's name; closes whether one came or not.
  void createLayer();

 private:
  static QCoro::Task<> askAndConvert(QPointer<MoveToLayerDialog> dialog);

  DocumentBloc& bloc_;
  QStringList elements_;
  QStringList layerIds_;
  QStringList layerNames_;
  QList<VireoListTile*> rows_;
  QPushButton* create_ = nullptr;
};

// Shows the dialog and completes when it closes.
QCoro::Task<> showMoveToLayerDialog(QWidget* parent, DocumentBloc* bloc, QStringList elements);

}  // namespace quillet
