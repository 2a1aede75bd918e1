/*
 * A checkable tool button that mirrors state held elsewhere. Changes of the input state or the
 * settings lead to refresh, which recomputes visibility and the checked look, and a click goes
 * through toggle, which writes to one of the two cubits and refreshes again.
 */
#include <application/views/editor/pen_only_toggle.h>

#include <application/cubits/editor_input.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <async_state/async/detach.h>

namespace quillet {

PenOnlyToggle::PenOnlyToggle(EditorInputCubit& input, SettingsCubit& settings, std::function<bool()> loaded,
                             QWidget* parent)
    : QToolButton(parent), input_(input), settings_(settings), loaded_(std::move(loaded)) {
  setObjectName(QStringLiteral("penOnlyToggle"));
  setCheckable(true);
  setAutoRaise(true);
  setText(QStringLiteral("\u270E"));
  setToolTip(AppLocalizations::of(parent ? parent : this).penOnlyInput());
  connect(this, &QToolButton::clicked, this, [this] { toggle(); });
  inputSubscription_ = input_.subscribe([this](const EditorInputState&) { refresh(); });
  settingsSubscription_ = settings_.subscribe([this](const QuilletSettings&) { refresh(); });
  refresh();
}

void PenOnlyToggle::refresh() {
  const EditorInputState& state = input_.state();
  const bool shown = loaded_() && state.penDetected() && state.hideUi() == HideState::visible &&
                     settings_.state().showPenOnlyToggle();
  setVisible(shown);
  setChecked(input_.effectivePenOnlyInput());
}

void PenOnlyToggle::toggle() {
  // Taken from the effective value, not isChecked(), because Qt has already flipped the button by
  // the time clicked arrives.
  const bool next = !input_.effectivePenOnlyInput();
  if (!settings_.state().penOnlyInput()) {
    input_.setSessionPenOnlyInput(next);
  } else {
    // The change is not awaited here; the settings subscription refreshes the button when the new
    // state arrives.
    detach(settings_.changePenOnlyInput(next), QStringLiteral("change pen-only input"));
  }
  refresh();
}

}  // namespace quillet
