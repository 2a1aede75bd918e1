#pragma once

// The round button beside the zoom panel that switches stylus-only input,
// shown once a pen has been seen in the session.

#include <async_state/core/subscription.h>

#include <QToolButton>

#include <functional>

namespace quillet {

class EditorInputCubit;
class SettingsCubit;

class PenOnlyToggle : public QToolButton {
  Q_OBJECT

 public:
  // `loaded` tells whether the document is plainly edited.
  PenOnlyToggle(EditorInputCubit& input, SettingsCubit& settings, std::function<bool()> loaded,
                QWidget* parent = nullptr);

  // Visibility and look follow the input state, the settings and the document.
  void refresh();
  // The press: the session's value while the setting is unset, else the
  // setting itself, saved.
  void toggle();

 private:
  EditorInputCubit& input_;
  SettingsCubit& settings_;
  std::function<bool()> loaded_;
  Subscription inputSubscription_;
  Subscription settingsSubscription_;
};

}  // namespace quillet
