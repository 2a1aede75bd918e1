/*
 * Keeps one editor's input state by building a changed copy for each operation and passing it
 * through a single emit step. That step stores the copy and tells the tool runtime when the
 * pointer position differs. Questions about pen-only input and gestures combine this state with
 * the settings as they are at that moment.
 */
#include <application/cubits/editor_input.h>

#include <application/cubits/settings/settings_cubit.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillet {

EditorInputCubit::EditorInputCubit(const SettingsCubit& settings, EditorInputState initial)
    : settings_(settings), holder_(std::move(initial)) {}

void EditorInputCubit::emit(EditorInputState next) {
  // A copy, since the state is replaced on the next line and the comparison needs the old
  // position.
  const EditorInputState before = state();
  holder_.emitState(std::move(next));
  // Peers see where this user points; only a real move is worth telling.
  if (tools_ && before.lastPosition() != state().lastPosition()) tools_->scheduleNetworkingState();
}

void EditorInputCubit::addPointer(std::int64_t pointer) {
  const auto& pointers = state().pointers();
  // A pointer reported twice is kept once, so the size of the list is the number of distinct
  // pointers that the gesture check relies on.
  if (std::find(pointers.begin(), pointers.end(), pointer) != pointers.end()) return;
  std::vector<std::int64_t> next(pointers.begin(), pointers.end());
  next.push_back(pointer);
  emit(state().withPointers(List<std::int64_t>(std::move(next))));
}

void EditorInputCubit::removePointer(std::int64_t pointer) {
  const auto& pointers = state().pointers();
  if (std::find(pointers.begin(), pointers.end(), pointer) == pointers.end()) return;
  std::vector<std::int64_t> next;
  std::copy_if(pointers.begin(), pointers.end(), std::back_inserter(next), [pointer](auto p) { return p != pointer; });
  emit(state().withPointers(List<std::int64_t>(std::move(next))));
}

void EditorInputCubit::setButtons(std::int64_t buttons) { emit(state().withButtons(buttons)); }

void EditorInputCubit::removeButtons() { emit(state().withButtons(std::nullopt)); }

void EditorInputCubit::updateLastPosition(QPointF position) {
  const auto& last = state().lastPosition();
  // Distance is measured from the last stored position, so slow moves add up: from x 10, 10.6 is
  // ignored but 11.2 is taken. The first position is always stored.
  if (last && std::abs(last->x() - position.x()) < 1 && std::abs(last->y() - position.y()) < 1) return;
  emit(state().withLastPosition(position));
}

void EditorInputCubit::resetInputState() {
  // Both fields change in one emit, so listeners never see pointers cleared with buttons still
  // held.
  emit(state().modified([](EditorInputState::Fields& f) {
    f.pointers = {};
    f.buttons = std::nullopt;
  }));
}

void EditorInputCubit::detectPen() {
  if (state().penDetected()) return;
  const bool automatic = !settings_.state().penOnlyInput().has_value();
  // False leaves the session mode as it is and still marks the pen as detected.
  setPenDetected(automatic ? !state().sessionPenOnlyInput() : false);
}

void EditorInputCubit::setPenDetected(bool enablePenOnly) {
  // A pen already detected does not end the call if pen-only mode is requested and still off.
  if (state().penDetected() && (!enablePenOnly || state().sessionPenOnlyInput())) return;
  emit(state().modified([enablePenOnly](EditorInputState::Fields& f) {
    f.penDetected = true;
    if (enablePenOnly) f.sessionPenOnlyInput = true;
  }));
}

void EditorInputCubit::setSessionPenOnlyInput(bool value) { emit(state().withSessionPenOnlyInput(value)); }

bool EditorInputCubit::effectivePenOnlyInput() const {
  // An explicit false in the settings wins over a session mode that is on.
  return settings_.state().penOnlyInput().value_or(state().sessionPenOnlyInput());
}

bool EditorInputCubit::moveEnabled() const {
  const auto& settings = settings_.state();
  if (!settings.inputGestures() || state().pointers().size() < 2) return false;
  return settings.moveOnGesture();
}

void EditorInputCubit::toggleKeyboardHideUI() {
  // Leaves touch hiding as well: any state but visible returns to visible.
  emit(state().withHideUi(state().hideUi() == HideState::visible ? HideState::keyboard : HideState::visible));
}

void EditorInputCubit::enterTouchHideUI() { emit(state().withHideUi(HideState::touch)); }

void EditorInputCubit::exitHideUI() { emit(state().withHideUi(HideState::visible)); }

}  // namespace quillet
