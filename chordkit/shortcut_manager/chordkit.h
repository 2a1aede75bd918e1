#pragma once

#include <chordkit/shortcut_manager/chordkit_store.h>
#include <chordkit/shortcut_manager/shortcut_definition.h>
#include <chordkit/shortcut_manager/shortcut_json.h>

#include <async_state/core/subscription.h>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillet {

// A bad argument: `invalidValue` names what was wrong, `name` the argument.
class ChordkitArgumentError : public std::invalid_argument {
 public:
  ChordkitArgumentError(QString invalidValue, QString name, QString message);
  const QString& invalidValue() const { return invalidValue_; }
  const QString& name() const { return name_; }
  const QString& message() const { return message_; }

 private:
  QString invalidValue_;
  QString name_;
  QString message_;
};

// A change was kept in memory but not written, because the stored shortcuts
// could not be read and writing would replace them.
class ChordkitNotSavedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The activators bound to actions, in registration order; one activator
// appears once, with the intent of the last definition bound to it.
using ShortcutMap = std::vector<std::pair<SingleActivator, ShortcutIntent>>;

// The registry of rebindable shortcuts: the definitions in registration
// order, the user's current combination of each, listeners told of every
// change, and the bindings persisted as one JSON text through a store.
//
// The stored bindings are read once, when the registry is made. Changes wait
// for that read, so a change made meanwhile is neither lost to the stored
// bindings nor writes the defaults over them. When the store fails or holds a
// text that is not a JSON object, the error is logged, the defaults are used,
// and the stored text is not replaced: changes then stay in memory and their
// tasks fail with ChordkitNotSavedError, until resetToDefaults, the one
// explicit choice to replace what is stored.
class Chordkit {
 public:
  // Fails with ChordkitArgumentError (value: the id, name "definitions") when
  // two definitions share an id.
  Chordkit(std::vector<ShortcutDefinition> definitions, std::unique_ptr<ChordkitStore> store);
  ~Chordkit();
  Chordkit(const Chordkit&) = delete;
  Chordkit& operator=(const Chordkit&) = delete;

  const std::vector<ShortcutDefinition>& definitions() const;
  std::optional<SingleActivator> getActivatorOrNull(const QString& id) const;
  // Fails with ChordkitArgumentError (value: the id, name "id") for an id
  // that is not registered.
  SingleActivator getActivator(const QString& id) const;

  // Completes when the first load has finished.
  QCoro::Task<> ready() const;
  bool isReady() const;

  // Each completes after the save; an unregistered id changes nothing.
  QCoro::Task<> updateBinding(QString id, SingleActivator activator);
  QCoro::Task<> resetBinding(QString id);
  QCoro::Task<> resetToDefaults();
  // Binds the id to the activator and gives every other shortcut bound to
  // that activator the id's previous combination, so no combination fires two
  // shortcuts; one notification, one save.
  QCoro::Task<> swapBinding(QString id, SingleActivator activator);

  // The other registered ids whose current combination is the activator.
  QStringList conflictsOf(const QString& id, const SingleActivator& activator) const;
  ShortcutMap getShortcuts() const;

  // Called after every change and once after the first load.
  Subscription addListener(std::function<void()> listener);

 private:
  struct State;
  static QCoro::Task<> load(std::shared_ptr<State> state);
  static QCoro::Task<> change(std::shared_ptr<State> state, std::function<bool(State&)> apply);
  std::shared_ptr<State> state_;
};

}  // namespace quillet
