#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace quillet {

// The versions the product's release metadata file publishes; "?" where it
// names none.
struct ReleaseMetadata {
  QString stable = QStringLiteral("?");
  QString nightly = QStringLiteral("?");
  QString develop = QStringLiteral("?");
  QString main = QStringLiteral("?");
};

// A metadata file that could not be read; the text says why.
class ReleaseMetadataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file's JSON: an object whose "version" object holds the four texts.
// Invalid JSON, another top level, a "version" that is not an object or a
// member that is not a text fail.
ReleaseMetadata parseReleaseMetadata(const QByteArray& body);

enum class UpdateStatus { latestStable, latestNightly, error, updateAvailable };

// The running version against the published ones. Equal texts first (the
// stable, then the nightly, develop or main one); an unknown running version
// ("?") or published stable or nightly one is an error; otherwise versions
// compare as versions: older than the stable one is an update, at or above
// the nightly one the latest nightly, in between the latest stable.
UpdateStatus updateStatusOf(const QString& running, const ReleaseMetadata& metadata);

// Reads the metadata file at `address` with one GET and no extra headers,
// whatever the status; at most 64 KiB of it. Fails with the transport's or
// the file's error.
QCoro::Task<ReleaseMetadata> fetchReleaseMetadata(QUrl address);

}  // namespace quillet
