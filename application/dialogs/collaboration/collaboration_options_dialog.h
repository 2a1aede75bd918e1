#pragma once

// The five switches of what travels between collaborators and what is
// shown of them, saved as the default or (where the caller offers it) only
// for the running session.

#include <application/cubits/settings/collaboration_settings.h>
#include <material_vireo/dialogs/responsive_dialog.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QCheckBox;
class QToolButton;

namespace quillet {

class SettingsCubit;

class CollaborationOptionsDialog : public ResponsiveAlertDialog {
  Q_OBJECT

 public:
  CollaborationOptionsDialog(QWidget* parent, CollaborationSettings settings, bool offerSession);

  // The working copy.
  const CollaborationSettings& settings() const { return settings_; }
  // True: "Save as default"; false: "Save for this session".
  bool persistent() const { return persistent_; }
  QCheckBox* areaSwitch() const { return area_; }

 private:
  void updateArea();

  CollaborationSettings settings_;
  bool persistent_ = true;
  QCheckBox* area_ = nullptr;
};

// Shows the dialog over `parent`. `initial` none: the stored default.
// Saving as default stores the record and then hands none to `onSession`
// (the session follows the new default); saving for the session hands the
// record to `onSession` only.
QCoro::Task<> showCollaborationOptionsDialog(QWidget* parent, SettingsCubit& settings,
                                             std::optional<CollaborationSettings> initial,
                                             std::function<void(std::optional<CollaborationSettings>)> onSession);

// The icon buttons of the collaboration dialogs' headers: a glyph of the
// icon font (see icon_glyph.h) with its tooltip; the help button opens the
// help page "collaboration".
QToolButton* collaborationIconButton(QWidget* context, const char* glyph, const QString& tooltip,
                                     const char* objectName);
QToolButton* collaborationHelpButton(QWidget* context, const char* objectName);

}  // namespace quillet
