/*
 * Each binding of the map becomes a window-wide QShortcut parented to the owner widget. A key
 * press ends in fire, which asks the enabled test at that moment and only then invokes the intent,
 * while trigger does the same from the stored copy of the map without any key event.
 */
#include <application/views/editor/global_shortcuts.h>

#include <QShortcut>

namespace quillet {

GlobalShortcuts::GlobalShortcuts(QWidget& owner, Enabled enabled, Invoke invoke)
    : QObject(&owner), owner_(&owner), enabled_(std::move(enabled)), invoke_(std::move(invoke)) {}

GlobalShortcuts::~GlobalShortcuts() {
  for (auto& [shortcut, intent] : shortcuts_) delete shortcut;
}

void GlobalShortcuts::setShortcuts(const ShortcutMap& shortcuts) {
  for (auto& [shortcut, intent] : shortcuts_) delete shortcut;
  shortcuts_.clear();
  map_ = shortcuts;
  for (const auto& [activator, intent] : shortcuts) {
    // Window-wide, so the focus may sit anywhere in the window; a focused
    // text field still takes the keys it edits with before any shortcut.
    auto* shortcut = new QShortcut(QKeySequence(activator.toKeyCombination()), owner_.data());
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    // Copied because the handlers outlive the caller's map.
    const ShortcutIntent bound = intent;
    connect(shortcut, &QShortcut::activated, this, [this, bound] { fire(bound); });
    // Qt emits this instead of activated when another active shortcut has the same keys, so such a
    // press still fires.
    connect(shortcut, &QShortcut::activatedAmbiguously, this, [this, bound] { fire(bound); });
    shortcuts_.emplace_back(shortcut, intent);
  }
}

bool GlobalShortcuts::trigger(const SingleActivator& activator) {
  for (const auto& [bound, intent] : map_) {
    if (bound == activator) {
      if (!owner_ || !enabled_(intent)) return false;
      invoke_(intent);
      return true;
    }
  }
  return false;
}

void GlobalShortcuts::fire(const ShortcutIntent& intent) {
  if (!owner_ || !enabled_(intent)) return;
  invoke_(intent);
}

}  // namespace quillet
