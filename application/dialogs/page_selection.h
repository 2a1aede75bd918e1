#pragma once

// The page range syntax of the page choosers: "1-3, 5" names the first,
// second, third and fifth page. Pure.

#include <QString>

#include <optional>
#include <vector>

namespace quillet {

// The zero-based indices a range text names, ascending and once each; none
// when the text is not valid for pageCount pages. Brackets are ignored, en
// and em dashes read as "-", "," and ";" separate items, ranges may run
// backwards, and numbers are one-based, decimal or "0x" hexadecimal.
std::optional<std::vector<int>> parsePageSelection(const QString& text, int pageCount);

// Why a range text is not valid, for the user to mend it; `part` is the
// item or number at fault.
struct PageSelectionError {
  enum class Kind { emptyItem, tooManyDashes, notANumber, outOfRange };
  Kind kind;
  QString part;
};
// The first fault of the text in reading order; none for a valid text.
std::optional<PageSelectionError> pageSelectionError(const QString& text, int pageCount);
// The range text of zero-based indices: runs of neighbours as "a-b", joined by ", ".
QString formatPageSelection(std::vector<int> indices);

}  // namespace quillet
