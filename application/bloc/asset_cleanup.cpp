#include <application/bloc/asset_cleanup.h>

#include <application/renderers/asset_service.h>

#include <QSet>
#include <QUrl>

namespace quillet {

bool isDocumentAsset(const QString& source) {
  if (source.isEmpty()) return false;
  const QUrl url(source, QUrl::StrictMode);
  return url.isValid() && url.scheme().isEmpty();
}

namespace {

// The stored page refers to the path. A text search is enough and errs only
// towards keeping an asset: the digest names occur nowhere else, and both
// the plain and the "\/" form of the slashes are looked for.
bool storedPageUses(const QByteArray& json, const QString& path) {
  const QByteArray plain = path.toUtf8();
  if (json.contains(plain)) return true;
  QByteArray escaped = plain;
  escaped.replace("/", "\\/");
  return json.contains(escaped);
}

}  // namespace

QStringList unusedAssets(const NoteData& data, const QString& editedStem, const DocumentPage& editedPage,
                         const List<PadElement>& removed) {
  QStringList released;
  for (const auto& element : removed)
    for (const auto& source : element.sources()) released.push_back(source);
  return unusedAssets(data, editedStem, editedPage, released);
}

QStringList unusedAssets(const NoteData& data, const QString& editedStem, const DocumentPage& editedPage,
                         const QStringList& released) {
  QStringList candidates;
  QSet<QString> seen;
  for (const auto& source : released)
    if (isDocumentAsset(source) && !seen.contains(source)) {
      seen.insert(source);
      candidates.push_back(source);
    }
  if (candidates.isEmpty()) return {};
  for (const auto& source : editedPage.sources()) candidates.removeAll(source);
  if (candidates.isEmpty()) return {};
  for (const QString& stem : data.getPages(true)) {
    if (stem == editedStem) continue;
    const std::optional<QByteArray> json = data.getRawPage(stem);
    if (!json) continue;
    candidates.removeIf([&](const QString& path) { return storedPageUses(*json, path); });
    if (candidates.isEmpty()) break;
  }
  return candidates;
}

NoteData removeAssets(const NoteData& data, const QStringList& paths, AssetService* assets) {
  if (paths.isEmpty()) return data;
  if (assets)
    for (const auto& path : paths) assets->invalidate(path);
  return data.removeAssets(paths);
}

}  // namespace quillet
