#pragma once

#include <chordkit/shortcut_manager/single_activator.h>

#include <QString>

class QObject;

namespace quillet {

// Readable labels of key combinations, "Ctrl+Shift+Z", in the language of the
// shortcut texts installed around the context.
class ShortcutLocalizer {
 public:
  static QString localize(const QObject* context, const SingleActivator& activator);
  // The trigger's name alone.
  static QString keyName(const QObject* context, qint64 keyId);
};

}  // namespace quillet
