#pragma once

#include <QString>

namespace quillet {

// Word boundaries as ICU's word break gives them: by Unicode's word rules,
// and Chinese and Japanese by ICU's dictionary, so a word of several
// ideographs is one word and not one per ideograph. Offsets are UTF-16
// code units of the text.
namespace WordBreaks {

// The last boundary before the offset; 0 when there is none.
int previous(const QString& text, int offset);
// The first boundary after the offset; the text's length when there is none.
int next(const QString& text, int offset);

}  // namespace WordBreaks

}  // namespace quillet
