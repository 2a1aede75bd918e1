#pragma once

// How the import service tells what a piece of content is: by a type text
// (a MIME type, a file extension or a type name), or, for dropped and
// pasted content, by its file name and then its MIME type. Pure.

#include <quillet_api/helpers/asset_file_type.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace quillet {

// The first type, in declaration order, whose MIME types or extensions hold
// the text, or whose name is the text (compared lower-cased); the empty text
// is a note.
std::optional<AssetFileType> importTypeOfText(const QString& text);

// The type of a dropped or pasted item, or the error that reports it.
using ContentType = std::variant<AssetFileType, QString>;
ContentType contentTypeOf(const std::optional<QString>& name, const QString& mimeType);

// Every MIME type of every importable kind, in kind order (repetitions kept):
// what the clipboard is asked for, the first offered one winning.
QStringList clipboardMimeTypes();

}  // namespace quillet
