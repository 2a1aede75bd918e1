/*
 * Keeps the current combination of each shortcut in one shared State and persists it as a single
 * text. The constructor checks the ids, binds the defaults and starts load, which lays the stored
 * combinations over them, completes ready and notifies. Every later edit goes through change,
 * which waits for ready, applies a small function to the State, notifies and then saves the whole
 * set. Reads answer from the State at once, so until the load ends they give the defaults.
 */
#include <chordkit/shortcut_manager/chordkit.h>

#include <async_state/async/completer.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>

#include <algorithm>
#include <map>

namespace quillet {

// The base is built before the members, so the strings are still whole when the text is made from
// them. One arg call fills all three places, so a percent sign inside an id is not taken for a
// place.
ChordkitArgumentError::ChordkitArgumentError(QString invalidValue, QString name, QString message)
    : std::invalid_argument(
          QStringLiteral("Invalid argument (%1): %2: \"%3\"").arg(name, message, invalidValue).toStdString()),
      invalidValue_(std::move(invalidValue)),
      name_(std::move(name)),
      message_(std::move(message)) {}

// Shared with the registry's coroutines, so a load or save still running
// when the registry goes away touches nothing freed.
struct Chordkit::State {
  std::vector<ShortcutDefinition> definitions;
  ShortcutBindings bindings;  // registration order; a changed binding keeps its place
  std::unique_ptr<ChordkitStore> store;
  Completer<> ready;
  // Set by a failed load and cleared only by resetToDefaults; while it is set, change does not
  // save.
  bool keepStoredText = false;
  // Keys are handed out in rising order, so the map calls listeners in the order they were added.
  std::map<int, std::function<void()>> listeners;
  int nextListener = 0;

  const ShortcutDefinition* find(const QString& id) const {
    for (const auto& definition : definitions) {
      if (definition.id == id) return &definition;
    }
    return nullptr;
  }
  // The pointer leads into the bindings vector and holds only until bindDefaults refills it.
  SingleActivator* binding(const QString& id) {
    for (auto& [bound, activator] : bindings) {
      if (bound == id) return &activator;
    }
    return nullptr;
  }
  void notify() {
    // A copy: a listener may add or remove listeners.
    const auto listenersNow = listeners;
    for (const auto& [key, listener] : listenersNow) listener();
  }
  void bindDefaults() {
    bindings.clear();
    for (const auto& definition : definitions) bindings.emplace_back(definition.id, definition.defaultActivator);
  }
};

Chordkit::Chordkit(std::vector<ShortcutDefinition> definitions, std::unique_ptr<ChordkitStore> store)
    : state_(std::make_shared<State>()) {
  for (auto& definition : definitions) {
    // The search covers the definitions accepted so far, so the second of two equal ids throws,
    // before any load starts.
    if (state_->find(definition.id) != nullptr) {
      throw ChordkitArgumentError(definition.id, QStringLiteral("definitions"),
                                  QStringLiteral("Shortcut IDs must be unique."));
    }
    state_->definitions.push_back(std::move(definition));
  }
  state_->bindDefaults();
  state_->store = std::move(store);
  // Comes last because load uses both the bindings and the store.
  detach(load(state_), QStringLiteral("Loading shortcuts"));
}

Chordkit::~Chordkit() = default;

QCoro::Task<> Chordkit::load(std::shared_ptr<State> state) {
  try {
    const std::optional<QString> text = co_await state->store->load();
    if (text) {
      const StoredShortcuts stored(*text);
      // Walks the bindings, not the stored members: stored ids without a definition are ignored,
      // and a missing or malformed member leaves the default.
      for (auto& [id, activator] : state->bindings) {
        if (const auto found = stored.activatorOf(id)) activator = *found;
      }
    }
  } catch (...) {
    // The defaults (and whatever was read) stay; what is stored is kept
    // until the user resets to the defaults.
    state->keepStoredText = true;
    logLine(LogLevel::Error, QStringLiteral("Error loading shortcuts: ") + describeException(std::current_exception()));
  }
  // Reached after a failure too, so waiting changes can go on. Completing first means that
  // listeners see isReady() as true.
  state->ready.complete();
  state->notify();
}

QCoro::Task<> Chordkit::change(std::shared_ptr<State> state, std::function<bool(State&)> apply) {
  auto loaded = state->ready.wait();
  co_await loaded;
  // False means that nothing changed: the task ends normally, with no notification and no save.
  if (!apply(*state)) co_return;
  // Comes before the save, so listeners hear of the new value even when writing it fails.
  state->notify();
  if (state->keepStoredText) {
    throw ChordkitNotSavedError(
        "The shortcut was changed but not saved: the stored shortcuts could not be read and are kept "
        "as they are until the shortcuts are reset to their defaults.");
  }
  auto saved = state->store->save(encodeShortcutBindings(state->bindings));
  co_await saved;
}

const std::vector<ShortcutDefinition>& Chordkit::definitions() const { return state_->definitions; }

std::optional<SingleActivator> Chordkit::getActivatorOrNull(const QString& id) const {
  const ShortcutDefinition* definition = state_->find(id);
  if (definition == nullptr) return std::nullopt;
  if (const SingleActivator* bound = state_->binding(id)) return *bound;
  return definition->defaultActivator;
}

SingleActivator Chordkit::getActivator(const QString& id) const {
  if (const auto activator = getActivatorOrNull(id)) return *activator;
  throw ChordkitArgumentError(id, QStringLiteral("id"), QStringLiteral("No shortcut is registered with id."));
}

QCoro::Task<> Chordkit::ready() const { return state_->ready.wait(); }

bool Chordkit::isReady() const { return state_->ready.isCompleted(); }

QCoro::Task<> Chordkit::updateBinding(QString id, SingleActivator activator) {
  // Both values are captured by copy, as this may run long after the call, once the load ends.
  return change(state_, [id, activator](State& state) {
    SingleActivator* bound = state.binding(id);
    if (bound == nullptr) return false;
    *bound = activator;
    return true;
  });
}

QCoro::Task<> Chordkit::resetBinding(QString id) {
  return change(state_, [id](State& state) {
    // bindDefaults gives each definition a binding, so once the definition is found, binding(id)
    // is not null.
    const ShortcutDefinition* definition = state.find(id);
    if (definition == nullptr) return false;
    *state.binding(id) = definition->defaultActivator;
    return true;
  });
}

QCoro::Task<> Chordkit::resetToDefaults() {
  return change(state_, [](State& state) {
    state.bindDefaults();
    // change tests this flag after the function has run, so the reset itself is saved.
    state.keepStoredText = false;
    return true;
  });
}

QCoro::Task<> Chordkit::swapBinding(QString id, SingleActivator activator) {
  return change(state_, [id, activator](State& state) {
    SingleActivator* bound = state.binding(id);
    if (bound == nullptr) return false;
    // Copied before the writes below. With undo on Ctrl+Z and redo on Ctrl+Y, swapping redo to
    // Ctrl+Z moves undo to Ctrl+Y.
    const SingleActivator previous = *bound;
    for (auto& [other, otherActivator] : state.bindings) {
      if (other != id && otherActivator == activator) otherActivator = previous;
    }
    *bound = activator;
    return true;
  });
}

QStringList Chordkit::conflictsOf(const QString& id, const SingleActivator& activator) const {
  QStringList found;
  for (const auto& [other, otherActivator] : state_->bindings) {
    if (other != id && otherActivator == activator) found << other;
  }
  return found;
}

ShortcutMap Chordkit::getShortcuts() const {
  ShortcutMap map;
  for (const auto& definition : state_->definitions) {
    const SingleActivator activator = getActivator(definition.id);
    auto existing = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == activator; });
    // A later definition replaces the intent but the entry keeps its place: undo and redo on
    // Ctrl+Z, then exit on Escape, give two entries, Ctrl+Z with redo's intent and Escape.
    if (existing != map.end()) {
      existing->second = definition.intent;
    } else {
      map.emplace_back(activator, definition.intent);
    }
  }
  return map;
}

Subscription Chordkit::addListener(std::function<void()> listener) {
  const int key = state_->nextListener++;
  state_->listeners.emplace(key, std::move(listener));
  // Weak, so that a subscription does not keep the State alive; once the State is gone, the lock
  // fails and nothing is erased.
  std::weak_ptr<State> weak = state_;
  return Subscription([weak, key] {
    if (const auto state = weak.lock()) state->listeners.erase(key);
  });
}

}  // namespace quillet
