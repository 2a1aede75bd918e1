/*
 * Builds a label from the texts installed around the context: the modifiers come first in a fixed
 * order, each followed by a plus sign, and the trigger's name from keyName ends it.
 */
#include <chordkit/shortcut_localizer/shortcut_localizer.h>

#include <chordkit/l10n/chordkit_localizations.h>

#include <QKeySequence>

namespace quillet {

QString ShortcutLocalizer::keyName(const QObject* context, qint64 keyId) {
  const ChordkitLocalizations& texts = ChordkitLocalizations::of(context);
  switch (keyId) {
    case Qt::Key_Space: return texts.spaceKey();
    case Qt::Key_MediaPrevious: return texts.mediaTrackPreviousKey();
    case Qt::Key_MediaNext: return texts.mediaTrackNextKey();
    // The key goes to Qt without modifiers, because localize adds those itself; Qt::Key_Z gives
    // "Z".
    default: return QKeySequence(QKeyCombination(static_cast<Qt::Key>(keyId))).toString(QKeySequence::NativeText);
  }
}

QString ShortcutLocalizer::localize(const QObject* context, const SingleActivator& activator) {
  const ChordkitLocalizations& texts = ChordkitLocalizations::of(context);
  QString label;
  if (activator.control) label += texts.controlKey() + u'+';
  if (activator.shift) label += texts.shiftKey() + u'+';
  if (activator.alt) label += texts.altKey() + u'+';
  if (activator.meta) label += texts.metaKey() + u'+';
  return label + keyName(context, activator.keyId);
}

}  // namespace quillet
