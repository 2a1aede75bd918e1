#pragma once

#include <application/cubits/editor_input_state.h>
#include <async_state/core/subscription.h>
#include <async_state/state/holder.h>

#include <QPointF>

#include <cstdint>
#include <functional>

namespace quillet {

class SettingsCubit;

// What the input holder needs of the tool runtime: sharing the pointer
// position with collaboration peers after it moved.
class NetworkingStateScheduler {
 public:
  virtual ~NetworkingStateScheduler() = default;
  virtual void scheduleNetworkingState() = 0;
};

// The holder of one editor's input state. The input coordinator keeps it up
// to date; handlers, the canvas and the editor page read it. An operation that
// would change nothing emits nothing. UI thread only.
class EditorInputCubit {
 public:
  using Listener = std::function<void(const EditorInputState&)>;

  // The settings holder outlives this one.
  explicit EditorInputCubit(const SettingsCubit& settings, EditorInputState initial = {});

  const EditorInputState& state() const { return holder_.state(); }
  [[nodiscard]] Subscription subscribe(Listener listener) { return holder_.subscribe(std::move(listener)); }
  bool isClosed() const { return holder_.isClosed(); }
  void close() { holder_.close(); }

  // Set by the editor controller once the tool runtime exists; null before.
  void setToolRuntime(NetworkingStateScheduler* tools) { tools_ = tools; }

  void addPointer(std::int64_t pointer);
  void removePointer(std::int64_t pointer);
  void setButtons(std::int64_t buttons);
  void removeButtons();
  // Moves of less than one logical pixel on both axes are ignored.
  void updateLastPosition(QPointF position);
  // Forgets pointers and buttons; everything else stays.
  void resetInputState();

  // The first stylus contact: marks the pen and, while the pen-only setting
  // is automatic, turns this editor's pen-only mode on.
  void detectPen();
  void setPenDetected(bool enablePenOnly);
  void setSessionPenOnlyInput(bool value);

  // The pen-only setting when it is set, else this editor's own mode.
  bool effectivePenOnlyInput() const;
  // Two or more pointers down with gestures on and move-on-gesture set.
  bool moveEnabled() const;

  void toggleKeyboardHideUI();
  void enterTouchHideUI();
  void exitHideUI();

 private:
  void emit(EditorInputState next);

  const SettingsCubit& settings_;
  NetworkingStateScheduler* tools_ = nullptr;
  Holder<EditorInputState> holder_;
};

}  // namespace quillet
