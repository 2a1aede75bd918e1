#include <quillet_api/models/document/entry_json.h>

#include <QStringDecoder>

namespace quillet {

bool isValidUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  (void)QString(decoder(bytes));
  return !decoder.hasError();
}

std::string& entryTextBuffer() {
  // A buffer that grew past this is given back rather than kept for good.
  constexpr std::size_t kKept = std::size_t(64) << 20;
  thread_local std::string buffer;
  if (buffer.capacity() > kKept) std::string().swap(buffer);
  buffer.clear();
  return buffer;
}

}  // namespace quillet
