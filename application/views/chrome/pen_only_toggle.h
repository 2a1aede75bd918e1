#pragma once

// The round button beside the zoom panel that switches stylus-only input on
// and off. It appears once a pen has been seen in this editor, and only while
// the interface is visible and the settings allow it.

#include <async_state/core/subscription.h>

#include <qcoro/qcorotask.h>

#include <QToolButton>

#include <optional>
#include <vector>

namespace quillet {

class DocumentBloc;
class EditorInputCubit;
class SettingsCubit;

class PenOnlyToggle : public QToolButton {
 public:
  PenOnlyToggle(DocumentBloc& bloc, EditorInputCubit& input, SettingsCubit& settings, QWidget* parent = nullptr);
  ~PenOnlyToggle() override;

  // Whether the toggle should be on screen now (the page lays it out accordingly).
  bool shown() const { return shown_; }
  QSize sizeHint() const override;

 private:
  void refresh();
  void press();

  DocumentBloc& bloc_;
  EditorInputCubit& input_;
  SettingsCubit& settings_;
  bool shown_ = false;
  std::optional<bool> drawnOn_;
  // The running saves of the setting, kept until they end.
  std::vector<QCoro::Task<>> saving_;
  Subscription documentSubscription_;
  Subscription inputSubscription_;
  Subscription settingsSubscription_;
};

}  // namespace quillet
