#pragma once

// Shown before a presentation starts: the keys and gestures that control a
// running presentation, and whether it runs full screen.

#include <material_vireo/dialogs/responsive_dialog.h>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;

namespace quillet {

class PresentationControlsDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  PresentationControlsDialog(QWidget* parent, bool fullScreen);

  bool fullScreen() const;
  QCheckBox* fullScreenSwitch() const { return fullScreen_; }

 private:
  QCheckBox* fullScreen_ = nullptr;
};

// The chosen full-screen flag on Start; none on Cancel or dismissal.
QCoro::Task<std::optional<bool>> showPresentationControlsDialog(QWidget* parent, bool fullScreen);

}  // namespace quillet
