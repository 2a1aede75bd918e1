#pragma once

#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quillet {

// Whether name can be the name of a pack item, page, font, texture or stored
// pack: one whole entry name segment, so no "/", "\" or NUL, and not "." or
// "..". Names that fail it are left out of the listings, so every listed name
// can be written back.
bool isValidItemName(QStringView name);
// Throws InvalidEntryNameError naming what (e.g. "palette name") unless
// isValidItemName(name).
void checkItemName(QStringView name, const char* what);

// The names below folder ("QLET/<family>/"): the parent's first (recursively),
// then the document's own that are not among them. With cutExtension each
// name loses its extension.
QStringList getPackAssets(const NoteData& note, const QString& folder, bool cutExtension);
// The entry's bytes from the document, else from its parent (recursively).
std::optional<QByteArray> getInheritedAsset(const NoteData& note, const QString& path);

}  // namespace quillet
