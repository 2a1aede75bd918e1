/*
 * Turns Qt key and input-method events into calls on a TextInputClient, and answers the input
 * method's queries from that client's value. A key is tried in a fixed order: Enter, Escape, an
 * editing intent, and last as typed text. isTextEditingKey accepts the same keys without needing a
 * client, so it and deliverKey have to change together. No state is kept here; an edit starts from
 * the client's current value and the derived value goes back to it.
 */
#include <application/views/canvas/text_input_keys.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace quillet {

namespace {

using Kind = TextEditingIntent::Kind;

// Control characters count as no text even though Qt reports them in text(): Tab gives U+0009 and
// is refused here.
bool types(const QKeyEvent& event) {
  const Qt::KeyboardModifiers mods = event.modifiers();
  // Ctrl+Alt is AltGr on some layouts, which types.
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) return false;
  if (mods & Qt::MetaModifier) return false;
  const QString text = event.text();
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c.category() == QChar::Other_Control) return false;
  return true;
}

}  // namespace

std::optional<TextEditingIntent> textEditingIntentOf(const QKeyEvent& event) {
  const bool shift = event.modifiers() & Qt::ShiftModifier;
  const bool control = event.modifiers() & Qt::ControlModifier;
  // The platform's bindings are tested before the switch, so where Shift+Delete means Cut it is
  // not taken for a forward delete.
  if (event.matches(QKeySequence::SelectAll)) return TextEditingIntent{Kind::selectAll};
  if (event.matches(QKeySequence::Copy)) return TextEditingIntent{Kind::copySelection, true, false};
  if (event.matches(QKeySequence::Cut)) return TextEditingIntent{Kind::copySelection, true, true};
  if (event.matches(QKeySequence::Paste)) return TextEditingIntent{Kind::paste};
  switch (event.key()) {
    // The second value is the direction: false for back, true for forward.
    case Qt::Key_Backspace: return TextEditingIntent{control ? Kind::deleteToWordBoundary : Kind::deleteCharacter, false};
    case Qt::Key_Delete: return TextEditingIntent{control ? Kind::deleteToWordBoundary : Kind::deleteCharacter, true};
    case Qt::Key_Left:
      // The last value is true without Shift. Ctrl+Shift+Left, for example, gives
      // {extendToWordBoundary, false, false}.
      return TextEditingIntent{control ? Kind::extendToWordBoundary : Kind::extendByCharacter, false, !shift};
    case Qt::Key_Right:
      return TextEditingIntent{control ? Kind::extendToWordBoundary : Kind::extendByCharacter, true, !shift};
    case Qt::Key_Up: return TextEditingIntent{Kind::extendVertically, false, !shift};
    case Qt::Key_Down: return TextEditingIntent{Kind::extendVertically, true, !shift};
    case Qt::Key_Home: return TextEditingIntent{Kind::extendToLineBreak, false, !shift};
    case Qt::Key_End: return TextEditingIntent{Kind::extendToLineBreak, true, !shift};
    default: return std::nullopt;
  }
}

bool isTextEditingKey(const QKeyEvent& event) {
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter || event.key() == Qt::Key_Escape) return true;
  return textEditingIntentOf(event).has_value() || types(event);
}

bool deliverKey(TextInputClient& client, const QKeyEvent& event) {
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
    // Ctrl+Enter reaches the client as an action; Enter with or without Shift is typed into the
    // value as a line break.
    if (event.modifiers() & Qt::ControlModifier)
      client.performAction(TextInputAction::newline, true);
    else
      client.updateEditingValue(client.currentTextEditingValue().typed(QStringLiteral("\n")));
    return true;
  }
  // Escape ends the editing (the text is kept), before it means anything else.
  if (event.key() == Qt::Key_Escape) {
    client.performAction(TextInputAction::done, false);
    return true;
  }
  // The client decides the result here, so false is possible for a key that isTextEditingKey
  // accepts.
  if (const auto intent = textEditingIntentOf(event)) return client.runTextEditingIntent(*intent);
  if (!types(event)) return false;
  client.updateEditingValue(client.currentTextEditingValue().typed(event.text()));
  return true;
}

void deliverInputMethod(TextInputClient& client, const QInputMethodEvent& event) {
  // Stays empty when the event names no cursor; with several cursor attributes the last one
  // counts.
  std::optional<int> cursor;
  for (const QInputMethodEvent::Attribute& attribute : event.attributes())
    if (attribute.type == QInputMethodEvent::Cursor) cursor = attribute.start;
  const TextEditingValue now = client.currentTextEditingValue();
  const TextEditingValue next = now.composed(event.commitString(), event.preeditString(), event.replacementStart(),
                                             event.replacementLength(), cursor);
  // An event that leaves the value as it was causes no update.
  if (next != now) client.updateEditingValue(next);
}

QVariant queryInputMethod(const TextInputClient& client, Qt::InputMethodQuery query, const CameraTransform& camera) {
  const TextEditingValue value = client.currentTextEditingValue();
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
    case Qt::ImInputItemClipRectangle:
      if (auto caret = client.caretRect(camera)) return caret->toRect();
      return QRect();
    case Qt::ImSurroundingText: return value.text;
    case Qt::ImCursorPosition: return value.selection.extent;
    case Qt::ImAnchorPosition: return value.selection.base;
    case Qt::ImCurrentSelection:
      // Measured from start() to end(), because a selection made backwards, say base 5 and extent
      // 2, would give a length of -3.
      return value.text.mid(value.selection.start(), value.selection.end() - value.selection.start());
    case Qt::ImTextBeforeCursor: return value.text.left(value.selection.extent);
    case Qt::ImTextAfterCursor: return value.text.mid(value.selection.extent);
    default: return {};
  }
}

}  // namespace quillet
