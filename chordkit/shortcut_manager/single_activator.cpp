/*
 * Converts a combination between separate flags and Qt's own types, decides which key ids are
 * acceptable, and formats a combination for debugging.
 */
#include <chordkit/shortcut_manager/single_activator.h>

#include <QChar>
#include <QMetaEnum>
#include <QStringList>

namespace quillet {

SingleActivator SingleActivator::of(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // Only these four modifiers are kept; another one, such as Qt::KeypadModifier, is dropped, so it
  // plays no part in comparisons.
  return SingleActivator{static_cast<qint64>(key), modifiers.testFlag(Qt::ControlModifier),
                         modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::AltModifier),
                         modifiers.testFlag(Qt::MetaModifier)};
}

QKeyCombination SingleActivator::toKeyCombination() const {
  Qt::KeyboardModifiers modifiers;
  modifiers.setFlag(Qt::ControlModifier, control);
  modifiers.setFlag(Qt::ShiftModifier, shift);
  modifiers.setFlag(Qt::AltModifier, alt);
  modifiers.setFlag(Qt::MetaModifier, meta);
  return QKeyCombination(modifiers, static_cast<Qt::Key>(keyId));
}

bool isKnownLogicalKey(qint64 keyId) {
  // Above this Qt keeps its modifier bits.
  if (keyId <= 0 || keyId >= Qt::Key_unknown) return false;
  // The range check above must come first, so that the id fits the int cast; 40000000 has already
  // failed there.
  if (QMetaEnum::fromType<Qt::Key>().valueToKey(static_cast<int>(keyId)) != nullptr) return true;
  const auto codePoint = static_cast<char32_t>(keyId);
  // Keys without a Qt name pass as printable characters: 1094, a Cyrillic letter, does. Surrogates
  // are excluded because they are not characters on their own.
  return keyId <= 0x10FFFF && !QChar::isSurrogate(codePoint) && QChar::isPrint(codePoint);
}

QString toDebugString(const SingleActivator& activator) {
  QStringList parts{QString::number(activator.keyId)};
  if (activator.control) parts << QStringLiteral("control");
  if (activator.shift) parts << QStringLiteral("shift");
  if (activator.alt) parts << QStringLiteral("alt");
  if (activator.meta) parts << QStringLiteral("meta");
  return QStringLiteral("SingleActivator(%1)").arg(parts.join(QStringLiteral(", ")));
}

}  // namespace quillet
