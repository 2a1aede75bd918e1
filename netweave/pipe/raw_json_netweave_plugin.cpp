/*
 * Turns JSON values into UTF-8 text and back; bytes that fail either check throw, and the base
 * pipe's receipt then drops the message.
 */
#include <netweave/pipe/raw_json_netweave_plugin.h>

#include <QStringDecoder>

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillet {

QByteArray RawJsonNetweavePlugin::encode(const JsonValue& data) {
  const std::string text = data.toJsonText();
  return QByteArray(text.data(), qsizetype(text.size()));
}

JsonValue RawJsonNetweavePlugin::decode(const QByteArray& data) {
  // Run only for its error flag: the decoded text is discarded and the parser reads the original
  // bytes.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)utf8.decode(data);
  if (utf8.hasError()) throw std::invalid_argument("Collaboration message is not valid UTF-8");
  return JsonValue::parse(std::string_view(data.constData(), std::size_t(data.size())));
}

}  // namespace quillet
