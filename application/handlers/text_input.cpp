/*
 * Builds the next editing state from the current one, which stays unchanged: both functions are
 * const and return a fresh value. Plain typing goes through the same path as an input method's
 * step, with no preedit, so one rule decides which text is replaced.
 */
#include <application/handlers/text_input.h>

#include <algorithm>

namespace quillet {

TextEditingValue TextEditingValue::typed(const QString& input) const {
  return composed(input, QString(), 0, 0, std::nullopt);
}

TextEditingValue TextEditingValue::composed(const QString& commit, const QString& preedit, int replacementStart,
                                            int replacementLength, std::optional<int> cursor) const {
  const int length = int(text.size());
  int start = composing.isValid() ? composing.start : selection.start();
  int end = composing.isValid() ? composing.end : selection.end();
  start = std::clamp(start, 0, length);
  end = std::clamp(end, start, length);
  if (replacementLength > 0 || replacementStart != 0) {
    // The range only widens: with the caret at 5, a start of -2 and a length of 2 give from 3 and
    // to 5, so 3 to 5 is replaced.
    const int from = std::clamp(start + replacementStart, 0, length);
    const int to = std::clamp(from + std::max(replacementLength, 0), 0, length);
    start = std::min(start, from);
    end = std::max(end, to);
  }
  TextEditingValue next;
  next.text = text.left(start) + commit + preedit + text.mid(end);
  const int composedStart = start + int(commit.size());
  // Without preedit the range stays invalid, so the next step replaces the selection.
  if (!preedit.isEmpty()) next.composing = {composedStart, composedStart + int(preedit.size())};
  const int caret = composedStart + std::clamp(cursor.value_or(int(preedit.size())), 0, int(preedit.size()));
  next.selection = TextSelection::collapsed(caret);
  return next;
}

}  // namespace quillet
