#pragma once

// The editor's commands by intent kind ("UndoIntent", "ZoomIntent"): the
// keyboard, the menus and the app bar hand intents here, and the page
// registers one action per kind it serves.

#include <chordkit/shortcut_manager/shortcut_intent.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillet {

class EditorActions {
 public:
  using Action = std::function<void(const QVariantMap& arguments)>;

  void set(const QString& intentType, Action action) { actions_.insert(intentType, std::move(action)); }
  void remove(const QString& intentType) { actions_.remove(intentType); }
  bool has(const QString& intentType) const { return actions_.contains(intentType); }
  // False when no action serves the kind.
  bool invoke(const ShortcutIntent& intent) const;

 private:
  QHash<QString, Action> actions_;
};

// The intents whose shortcuts an embedded editor drops: the host decides
// saving, exporting, settings and the view.
const QStringList& embeddedDroppedIntents();

}  // namespace quillet
