#pragma once

#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QString>

#include <utility>

namespace quillet {

// The folders whose entries count as the document's assets.
QStringList validAssetPaths();
// "<digest>.<extension>" with the SHA-512/256 digest of the bytes.
QString getAssetFileName(const QByteArray& bytes, const QString& extension);
// Stores the bytes at "<folder>/<digest>.<extension>" unless that entry is
// there already, so the same content is stored once. Returns the path.
// Throws InvalidEntryNameError for a folder outside the asset folders or an
// extension that would leave it.
std::pair<NoteData, QString> importAsset(const NoteData& note, const QString& folder, const QByteArray& bytes,
                                         const QString& extension);
// The full paths of the entries in the asset folders, in folder order.
QStringList getValidAssets(const NoteData& note);
// A file name free in the folder: "<name>.<extension>" (the name alone for an
// empty extension), else with " (1)", " (2)", ... after the name.
QString findUniqueName(const NoteData& note, const QString& folder, const QString& extension, const QString& name);
std::pair<NoteData, QString> importImage(const NoteData& note, const QByteArray& bytes, const QString& extension);
std::pair<NoteData, QString> importPdf(const NoteData& note, const QByteArray& bytes);
std::pair<NoteData, QString> importTexture(const NoteData& note, const QByteArray& bytes, const QString& extension);

}  // namespace quillet
