/*
 * Narrows text to one byte per UTF-16 code unit, so U+0141 becomes 0x41.
 */
#include <netweave/pipe/text_message_bytes.h>

namespace quillet {

QByteArray bytesOfTextMessage(const QString& text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = char(text[i].unicode() & 0xff);
  return out;
}

}  // namespace quillet
