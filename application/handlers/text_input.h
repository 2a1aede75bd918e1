#pragma once

// What the canvas's text input and a text-editing handler say to each other,
// free of widgets: the canvas turns key and input-method events into these
// values and asks the handler for what the input method needs to know.

#include <application/models/label/label_context.h>
#include <application/models/transform.h>

#include <QRectF>
#include <QString>

#include <optional>

namespace quillet {

// A range of the text being composed by an input method; -1, -1 when none.
struct TextRange {
  int start = -1;
  int end = -1;
  bool isValid() const { return start >= 0 && end >= start; }
  bool operator==(const TextRange&) const = default;
};

// The text the input edits, its selection and what is being composed.
struct TextEditingValue {
  QString text;
  TextSelection selection;
  TextRange composing;
  bool operator==(const TextEditingValue&) const = default;

  // The selection (or the composed range) replaced by typed text, the caret
  // after it: what a key that types a character does.
  TextEditingValue typed(const QString& input) const;
  // An input method's step: the committed text replaces what was being
  // composed (or the selection, with the replacement range relative to its
  // start), and the new preedit text follows it as the composed range, the
  // caret at cursor within it (its end when none).
  TextEditingValue composed(const QString& commit, const QString& preedit, int replacementStart,
                            int replacementLength, std::optional<int> cursor) const;
};

// The actions of the input's own keys; done (Escape) ends the editing.
enum class TextInputAction { newline, done };

// The standard editing keys, each with its direction and, for the moves,
// whether a selection collapses (an arrow alone) or extends (with Shift).
struct TextEditingIntent {
  enum class Kind {
    deleteCharacter,
    deleteToWordBoundary,
    extendByCharacter,
    extendToWordBoundary,
    extendVertically,
    extendToLineBreak,
    selectAll,
    // collapse set: cut.
    copySelection,
    paste,
  };
  Kind kind;
  bool forward = true;
  bool collapse = true;
};

// A handler that edits text while isEditingText() is true.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual TextEditingValue currentTextEditingValue() const = 0;
  // The input changed the text or the selection.
  virtual void updateEditingValue(const TextEditingValue& value) = 0;
  virtual void performAction(TextInputAction action, bool control) = 0;
  // False when the handler has no such action now.
  virtual bool runTextEditingIntent(const TextEditingIntent& intent) = 0;
  // The caret in view coordinates, for the input method's window.
  virtual std::optional<QRectF> caretRect(const CameraTransform& camera) const = 0;
};

}  // namespace quillet
