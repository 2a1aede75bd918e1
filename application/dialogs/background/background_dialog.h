#pragma once

// Edits the backgrounds of the page the editor shows, on a copy: adding,
// deleting, reordering and editing change only the copy, Save sends the
// whole list as one event (one undo step), Cancel drops it. Changes that
// reach the document meanwhile do not refresh the copy.

#include <application/widgets/color/color_field.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <quillet_api/models/background/background.h>

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class DocumentBloc;

struct BackgroundDialogOptions {
  // Asks the user for one image (svg false) or SVG file; none when nothing is picked.
  std::function<QCoro::Task<std::optional<QByteArray>>(bool svg)> pickFile;
  ColorPaletteChooser paletteChooser;
  // Whether the add page starts on the dark templates.
  bool dark = false;
};

class BackgroundDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  BackgroundDialog(QWidget* parent, DocumentBloc& bloc, BackgroundDialogOptions options);

  const std::vector<Background>& backgrounds() const { return backgrounds_; }
  // The current tab; the number of backgrounds stands for the add tab.
  int currentIndex() const { return index_; }
  void setCurrentIndex(int index);

  void deleteCurrent();
  void moveLeft();
  void moveRight();
  // Appends and selects it.
  void add(Background background);
  // Stores it at the current index.
  void replace(Background background);
  void setDark(bool dark);
  // Sends the list and closes.
  void save();
  // Picks a file and adds it; nothing is added for a file that cannot be read.
  QCoro::Task<> addPicked(bool svg);

  // A background of the bytes as a data URI, sized by their first frame or
  // picture; none when they cannot be decoded.
  static std::optional<Background> pictureBackground(const QByteArray& bytes, bool svg);

  QTabBar* tabs() const { return tabs_; }
  QToolButton* deleteButton() const { return delete_; }
  QToolButton* moveLeftButton() const { return left_; }
  QToolButton* moveRightButton() const { return right_; }
  QWidget* page() const { return page_; }
  QLabel* scaleError() const { return scaleError_; }

 private:
  void rebuildTabs();
  void showPage();
  QWidget* addPage();
  QWidget* scalePage(const Background& background);

  DocumentBloc& bloc_;
  BackgroundDialogOptions options_;
  std::vector<Background> backgrounds_;
  int index_ = 0;
  bool dark_ = false;
  QTabBar* tabs_ = nullptr;
  QToolButton* delete_ = nullptr;
  QToolButton* left_ = nullptr;
  QToolButton* right_ = nullptr;
  QVBoxLayout* pageHost_ = nullptr;
  QWidget* page_ = nullptr;
  QLabel* scaleError_ = nullptr;
};

// Opens the dialog over the editor; it closes by itself on Save or Cancel.
void openBackgroundDialog(QWidget* parent, DocumentBloc& bloc, BackgroundDialogOptions options);

}  // namespace quillet
