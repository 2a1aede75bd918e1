#pragma once

namespace quillet {

enum class TransitionCause {
  Event,  // a handler's commit
  Undo,
  Redo,
  Direct,  // a change posted by the holder's owner outside any handler
};

// One change of a bloc's state, shown to its transition hook. The references
// are valid during the call only.
template <class S, class Event>
struct Transition {
  TransitionCause cause;
  const Event* event;  // set when cause is Event
  const S& previous;
  const S& next;
};

}  // namespace quillet
