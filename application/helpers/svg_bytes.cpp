/*
 * Prepares SVG bytes for rendering by filtering their references first and normalising the result
 * afterwards.
 */
#include <application/helpers/svg_bytes.h>

#include <application/helpers/element_data.h>
#include <application/helpers/svg_references.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/note_data.h>
#include <svg_normalizer/svg_normalizer.h>

#include <QMutex>

#include <QStringDecoder>

#include <stdexcept>

namespace quillet {

QString normalizeSvgBytes(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end an error at once instead of holding it for a
  // further call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw std::invalid_argument("SVG is not valid UTF-8");
  // One normaliser and its cache for the whole application; pictures are
  // decoded in workers too.
  static QMutex mutex;
  static SvgNormalizer normalizer;
  QStringList warnings;
  QString normalized;
  {
    // The lock covers just the shared normaliser; warnings are collected in a local list and
    // logged after it is released, so logging does not hold up other threads.
    const QMutexLocker lock(&mutex);
    normalized = normalizer.normalize(text, [&warnings](const QString& warning) { warnings.push_back(warning); });
  }
  for (const QString& warning : warnings) logLine(LogLevel::Warning, QStringLiteral("SVG normalization: ") + warning);
  return normalized;
}

QByteArray prepareSvgForRendering(const QByteArray& bytes, const NoteData& document) {
  // References are resolved while the document is at hand, since normalizeSvgBytes receives only
  // bytes.
  const QByteArray safe =
      stripSvgReferences(bytes, [&document](const QString& path) { return getDataFromSource(document, path); });
  return normalizeSvgBytes(safe).toUtf8();
}

}  // namespace quillet
