#pragma once

// The panel of the document as a whole: its description, thumbnail,
// automatic thumbnail and encryption; the tool bars of the packs; and the
// camera's position, zoom and rotation.

#include <application/selections/toolbars_view.h>
#include <async_state/core/subscription.h>
#include <quillet_api/models/state/persisted_document_state.h>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QPlainTextEdit;
class QTabBar;
class QVBoxLayout;

namespace quillet {

class DocumentBloc;
class EditorController;
class ExactSlider;
class OffsetListTile;
class QuilletFileSystem;
class VireoListTile;

struct DocumentPanelContext {
  DocumentBloc* bloc = nullptr;
  EditorController* controller = nullptr;
  QuilletFileSystem* fileSystem = nullptr;
  // The canvas's size, whose centre zoom and rotation keep in place.
  std::function<QSizeF()> viewportSize;
  std::function<void()> focusCanvas;
};

class DocumentPanel : public QWidget {
 public:
  enum class Tab { file, toolbars, camera };

  DocumentPanel(DocumentPanelContext context, PersistentLockState locks, QWidget* parent = nullptr);
  ~DocumentPanel() override;

  // New locks rebuild the panel; equal ones keep it as it is.
  void setLocks(const PersistentLockState& locks);
  void selectTab(Tab tab);
  Tab currentTab() const;
  QTabBar* tabBar() const { return tabs_; }

  // The document tab's controls; none while another tab shows.
  QPlainTextEdit* descriptionField() const { return description_; }
  VireoListTile* thumbnailRow() const { return thumbnail_; }
  VireoListTile* encryptionRow() const { return encryption_; }
  QCheckBox* autoThumbnailSwitch() const { return autoThumbnail_; }
  // The tool-bars tab's list; none while another tab shows.
  ToolbarsView* toolbarsView() const { return toolbars_; }
  // The camera tab's controls.
  OffsetListTile* positionField() const { return position_; }
  ExactSlider* zoomSlider() const { return zoom_; }
  ExactSlider* rotationSlider() const { return rotation_; }

  // Stores the text as the description unless it is the stored one.
  void submitDescription(std::optional<QString> text = std::nullopt);
  QCoro::Task<> captureThumbnail();
  QCoro::Task<> toggleEncryption();
  // What the zoom slider's value v (in percent of the display zoom) makes the camera size.
  static double cameraSizeFor(double v, double displayZoom);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void buildFileTab(QVBoxLayout* layout);
  void buildCameraTab(QVBoxLayout* layout);
  void refreshDocument();
  void refreshCamera();
  double displayZoom() const;
  QPointF viewCentre() const;

  DocumentPanelContext context_;
  PersistentLockState locks_;
  QTabBar* tabs_ = nullptr;
  QWidget* content_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  VireoListTile* thumbnail_ = nullptr;
  VireoListTile* encryption_ = nullptr;
  QCheckBox* autoThumbnail_ = nullptr;
  ToolbarsView* toolbars_ = nullptr;
  OffsetListTile* position_ = nullptr;
  ExactSlider* zoom_ = nullptr;
  ExactSlider* rotation_ = nullptr;
  std::optional<bool> shownEncrypted_;
  std::optional<double> shownZoomBase_;
  // The description of the state the panel last showed.
  QString shownDescription_;
  Subscription documentSubscription_;
  Subscription cameraSubscription_;
  Subscription sessionSubscription_;
  Subscription locksSubscription_;
  Subscription settingsSubscription_;
};

}  // namespace quillet
