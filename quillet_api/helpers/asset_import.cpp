/*
 * Stores files inside a document under names made from their content, and lists or names the
 * entries there. The typed imports only choose a folder, and for PDF the extension, before
 * importAsset checks the place, builds the path and adds the entry. The given document is const
 * and a changed one is returned, so a caller must go on with the returned document or lose the
 * import.
 */
#include <quillet_api/helpers/asset_import.h>

#include <quillet_api/helpers/content_digest.h>
#include <tov_file_system_api/archive/entry_name.h>

namespace quillet {

QStringList validAssetPaths() {
  return {QStringLiteral("QLET/images"), QStringLiteral("QLET/textures"), QStringLiteral("QLET/pdf")};
}

QString getAssetFileName(const QByteArray& bytes, const QString& extension) {
  return contentDigest(bytes) + u'.' + extension;
}

std::pair<NoteData, QString> importAsset(const NoteData& note, const QString& folder, const QByteArray& bytes,
                                         const QString& extension) {
  // The extension may come from a document or a file name: it must not carry
  // the entry out of its asset folder.
  if (!validAssetPaths().contains(folder) || extension.contains(u'/') || extension.contains(u'\\')) {
    throw InvalidEntryNameError("Invalid asset location: " + folder.toStdString() + " / " + extension.toStdString());
  }
  // The extension is part of the name, so equal bytes imported as "jpg" and as "jpeg" make two
  // entries.
  const QString path = folder + u'/' + getAssetFileName(bytes, extension);
  if (note.getAsset(path)) return {note, path};
  return {note.setAsset(path, bytes), path};
}

QStringList getValidAssets(const NoteData& note) {
  QStringList paths;
  for (const QString& folder : validAssetPaths()) {
    // Below the folder only: "QLET/images2/x.png" is no image.
    for (const QString& name : note.getAssets(folder + u'/')) paths.append(folder + u'/' + name);
  }
  return paths;
}

QString findUniqueName(const NoteData& note, const QString& folder, const QString& extension, const QString& name) {
  const QStringList taken = note.getAssets(folder);
  const auto fileName = [&](const QString& base) {
    return (extension.isEmpty() ? base : base + u'.' + extension).trimmed();
  };
  // A blank name skips this try and starts at the number: "" with "png" gives "(1).png" once the
  // leading space is trimmed.
  if (!name.trimmed().isEmpty() && !taken.contains(fileName(name))) return fileName(name);
  // The loop ends because taken is a finite list: with "a.png" and "a (1).png" taken, "a" becomes
  // "a (2).png".
  for (int k = 1;; ++k) {
    const QString candidate = fileName(name + QStringLiteral(" (%1)").arg(k));
    if (!taken.contains(candidate)) return candidate;
  }
}

std::pair<NoteData, QString> importImage(const NoteData& note, const QByteArray& bytes, const QString& extension) {
  return importAsset(note, QStringLiteral("QLET/images"), bytes, extension);
}

std::pair<NoteData, QString> importPdf(const NoteData& note, const QByteArray& bytes) {
  return importAsset(note, QStringLiteral("QLET/pdf"), bytes, QStringLiteral("pdf"));
}

std::pair<NoteData, QString> importTexture(const NoteData& note, const QByteArray& bytes, const QString& extension) {
  return importAsset(note, QStringLiteral("QLET/textures"), bytes, extension);
}

}  // namespace quillet
