#pragma once

#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillet {

// Packs stored inside a document: the archive bytes of a whole pack at
// "QLET/packs/<name>.qlet". The parent document is not consulted.

// The stored packs' names.
QStringList getBundledPacks(const NoteData& note);
std::optional<QByteArray> getBundledPackData(const NoteData& note, const QString& name);
// Stores the pack's archive bytes (encrypted when the pack has a password)
// under name, else under the pack's metadata name. Throws
// InvalidEntryNameError for a name with "/" or "\", "." or "..", and when
// there is neither a name nor a metadata name.
NoteData setBundledPack(const NoteData& note, const NoteData& pack, const std::optional<QString>& name = std::nullopt);
NoteData removeBundledPack(const NoteData& note, const QString& name);

}  // namespace quillet
