#pragma once

#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillet {

// Fonts ("QLET/fonts/<file name>") and textures ("QLET/textures/<file name>")
// of a document, named by their file name with its extension. Lookups fall
// back to the parent document; name lists hold the parent's names first.
// Setters throw InvalidEntryNameError for a file name with "/" or "\" or one
// that is "." or "..".

QStringList getFonts(const NoteData& note);
QStringList getTextures(const NoteData& note);
std::optional<QByteArray> getFont(const NoteData& note, const QString& fileName);
std::optional<QByteArray> getTexture(const NoteData& note, const QString& fileName);
NoteData setFont(const NoteData& note, const QString& fileName, QByteArray bytes);
NoteData setTexture(const NoteData& note, const QString& fileName, QByteArray bytes);
NoteData removeFont(const NoteData& note, const QString& fileName);
NoteData removeTexture(const NoteData& note, const QString& fileName);

}  // namespace quillet
