/*
 * Downloads a small JSON file of published versions, checks its form and ranks a running version
 * against it. fetchReleaseMetadata collects the body under a size cap and hands it to
 * parseReleaseMetadata; comparing the result through updateStatusOf is a separate step for the
 * caller. Transport, size and form problems are thrown as ReleaseMetadataError, while a version
 * text without a leading number is no error until it is compared.
 */
#include <application/views/settings/pages/release_metadata.h>

#include <tov_file_system/remote/network_manager.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace quillet {

namespace {

constexpr qint64 kMetadataLimit = 64 * 1024;

// Reads only the leading numeric part, so "2.3.1-beta" gives 2.3.1 and compares equal to it. A
// text that does not start with a number, such as "?", gives nothing.
std::optional<QVersionNumber> releaseVersionOf(const QString& text) {
  qsizetype suffix = 0;
  const QVersionNumber version = QVersionNumber::fromString(text.trimmed(), &suffix);
  if (version.isNull()) return std::nullopt;
  return version;
}

}  // namespace

ReleaseMetadata parseReleaseMetadata(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) {
    throw ReleaseMetadataError("The release information is not valid JSON: " + error.errorString().toStdString());
  }
  if (!document.isObject()) throw ReleaseMetadataError("The release information is not a JSON object");
  ReleaseMetadata metadata;
  const QJsonValue version = document.object().value(QStringLiteral("version"));
  // A file without versions is valid: all four texts keep their "?".
  if (version.isUndefined() || version.isNull()) return metadata;
  if (!version.isObject()) throw ReleaseMetadataError("The release information's \"version\" is not an object");
  const QJsonObject versions = version.toObject();
  // Pairs each JSON key with the member it fills, so another channel needs one more pair here.
  for (auto [key, field] : {std::pair{"stable", &ReleaseMetadata::stable}, std::pair{"nightly", &ReleaseMetadata::nightly},
                            std::pair{"develop", &ReleaseMetadata::develop}, std::pair{"main", &ReleaseMetadata::main}}) {
    const QJsonValue value = versions.value(QString::fromLatin1(key));
    // An absent key keeps "?", but an explicit null is not undefined and fails the string check
    // below.
    if (value.isUndefined()) continue;
    if (!value.isString()) {
      throw ReleaseMetadataError(std::string("The release information's \"") + key + "\" is not a text");
    }
    metadata.*field = value.toString();
  }
  return metadata;
}

UpdateStatus updateStatusOf(const QString& running, const ReleaseMetadata& metadata) {
  const std::optional<QVersionNumber> current = releaseVersionOf(running);
  if (!current) return UpdateStatus::error;
  // Texts are compared before numbers because parsing drops suffixes.
  if (running == metadata.stable) return UpdateStatus::latestStable;
  if (running == metadata.nightly || running == metadata.develop || running == metadata.main) {
    return UpdateStatus::latestNightly;
  }
  const std::optional<QVersionNumber> stable = releaseVersionOf(metadata.stable);
  const std::optional<QVersionNumber> nightly = releaseVersionOf(metadata.nightly);
  if (!stable || !nightly) return UpdateStatus::error;
  // With stable 2.3.0 and nightly 2.4.0, a running 2.2.9 has an update, 2.3.5 counts as the latest
  // stable and 2.4.1 as the latest nightly.
  if (*current < *stable) return UpdateStatus::updateAvailable;
  if (*current >= *nightly) return UpdateStatus::latestNightly;
  return UpdateStatus::latestStable;
}

QCoro::Task<ReleaseMetadata> fetchReleaseMetadata(QUrl address) {
  const NetworkManagerPtr network = makeNetworkManager();
  QNetworkRequest request(address);
  // Only the address the build names is asked; no redirect leads elsewhere.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The caller of get() must delete the reply. Declared after the manager, it is destroyed before
  // it.
  std::unique_ptr<QNetworkReply> reply(network->get(request));
  QByteArray body;
  bool tooLarge = false;
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&body, &tooLarge, raw = reply.get()] {
    // Asks for at most one byte past the limit, which is enough to tell a body of exactly 65536
    // bytes, accepted, from a longer one.
    body += raw->read(kMetadataLimit + 1 - body.size());
    if (body.size() > kMetadataLimit) {
      tooLarge = true;
      raw->abort();
    }
  });
  // A reply that has already finished would not emit the signal again, and the wait would never
  // end.
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  // Must come before the error check, since abort() also sets an error on the reply and would hide
  // the real reason.
  if (tooLarge) throw ReleaseMetadataError("The release information is larger than 64 KiB");
  body += reply->readAll();
  // A status code means that a server answered, so the body of a 404 is still parsed; only a
  // failure without one is reported as a transport error.
  const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  if (reply->error() != QNetworkReply::NoError && !answered) throw ReleaseMetadataError(reply->errorString().toStdString());
  co_return parseReleaseMetadata(body);
}

}  // namespace quillet
