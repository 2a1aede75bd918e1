#pragma once

// The canvas's keyboard and input method as a text input: Qt's key and
// input-method events become the editing values and intents of a handler's
// TextInputClient, and its state answers the input method's queries.

#include <application/handlers/text_input.h>

#include <QVariant>

#include <optional>

class QInputMethodEvent;
class QKeyEvent;

namespace quillet {

// The standard editing intent of a key, if it is one.
std::optional<TextEditingIntent> textEditingIntentOf(const QKeyEvent& event);
// Whether the key edits text: an editing intent, Enter, Escape (which ends
// the editing), or a key that types.
bool isTextEditingKey(const QKeyEvent& event);
// Hands the key to the client; false when it is no key the client takes.
bool deliverKey(TextInputClient& client, const QKeyEvent& event);
// An input method's step, composed into the client's value.
void deliverInputMethod(TextInputClient& client, const QInputMethodEvent& event);
// The answer to an input method's query; an invalid value for the others.
QVariant queryInputMethod(const TextInputClient& client, Qt::InputMethodQuery query, const CameraTransform& camera);

}  // namespace quillet
