#pragma once

// The forms in which a document leaves memory and comes back: the base64
// text of its archive, a stored file, and a pack stored inside a document.

#include <QString>

#include <optional>

namespace quillet {

class NoteData;
class NoteFile;

// The standard base64 (with "=" padding) of the document's archive bytes,
// encrypted with its password when it has one.
QString toJson(const NoteData& document);
// Decodes the base64 and opens the bytes without password, migrated. Throws
// JsonFormatError for text that is no base64, and the loader's errors.
NoteData noteDataFromJson(const QString& text);
// The stored file of the document: its text form, else its archive bytes.
NoteFile toFile(const NoteData& document, bool isTextBased = false);
// The pack stored as "QLET/packs/<name>.qlet", opened without password and
// migrated; none when it is absent or cannot be opened.
std::optional<NoteData> getBundledPack(const NoteData& document, const QString& name);

}  // namespace quillet
