#include <application/helpers/word_breaks.h>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/localpointer.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace quillet {

namespace {

// One iterator per thread: making one loads its rules and dictionaries.
icu::BreakIterator* wordIterator(const QString& text) {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  if (!iterator) return nullptr;
  // QString is UTF-16 as ICU's strings are: the text is read in place. The
  // iterator keeps a shallow clone of the UText, which points at the text's
  // own characters (a UnicodeString given instead is kept by its address,
  // so a temporary one would be gone before the first look-up).
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUTextPointer characters(
      utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), int64_t(text.size()), &status));
  iterator->setText(characters.getAlias(), status);
  return U_SUCCESS(status) ? iterator.get() : nullptr;
}

}  // namespace

int WordBreaks::previous(const QString& text, int offset) {
  offset = std::clamp(offset, 0, int(text.size()));
  if (offset == 0) return 0;
  icu::BreakIterator* iterator = wordIterator(text);
  if (!iterator) return offset - 1;
  const int32_t boundary = iterator->preceding(offset);
  return boundary == icu::BreakIterator::DONE ? 0 : int(boundary);
}

int WordBreaks::next(const QString& text, int offset) {
  const int length = int(text.size());
  offset = std::clamp(offset, 0, length);
  if (offset == length) return length;
  icu::BreakIterator* iterator = wordIterator(text);
  if (!iterator) return offset + 1;
  const int32_t boundary = iterator->following(offset);
  return boundary == icu::BreakIterator::DONE ? length : int(boundary);
}

}  // namespace quillet
