#pragma once

#include <QKeyCombination>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quillet {

// One key combination: a trigger key and the four modifier flags. The trigger
// is a logical key as Qt numbers it (a Qt::Key value, or the Unicode code
// point of a character key that Qt has no name for; the space bar is 32).
// It fires whatever the Num Lock state and again on key repeat.
struct SingleActivator {
  qint64 keyId = 0;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;

  static SingleActivator of(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The combination that Qt would report for it, for binding to actions.
  QKeyCombination toKeyCombination() const;

  friend bool operator==(const SingleActivator&, const SingleActivator&) = default;
};

// Whether Qt knows a logical key with this id: a named Qt::Key or a printable
// character, never a value carrying modifier bits or Qt::Key_unknown.
bool isKnownLogicalKey(qint64 keyId);

// The debugging form, "SingleActivator(90, control)".
QString toDebugString(const SingleActivator& activator);

}  // namespace quillet
