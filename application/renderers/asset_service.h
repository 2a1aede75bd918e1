#pragma once

#include <quillet_api/models/document/note_data.h>

#include <QHash>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillet {

// Decodes the images that elements and backgrounds name by their source, once
// per source. Raster images go through Qt's image readers; SVG is drawn
// through the reference-stripping pre-pass. Failures are not cached.
class AssetService {
 public:
  // Raster and SVG images larger than this on a side are refused.
  static constexpr int kMaxImageSide = 16384;

  virtual ~AssetService() = default;

  // The decoded image of the source, none when it cannot be read or decoded.
  virtual QCoro::Task<std::optional<QImage>> getImage(QString source, NoteData document);
  // Drops the cached image of the source.
  void invalidate(const QString& source) { images_.remove(source); }
  void close() {
    closed_ = true;
    images_.clear();
  }

  // Decodes bytes of a raster image or an SVG picture; a null image on failure.
  static QImage decodeImage(const QByteArray& bytes, const NoteData& document);

 private:
  QHash<QString, QImage> images_;
  bool closed_ = false;
};

}  // namespace quillet
