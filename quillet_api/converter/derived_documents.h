#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quillet {

class NoteData;

// A new document with the source's entries, decrypted and without password,
// and new metadata (created and updated at createdAt, else now in UTC); the
// description and directory are the source's.
NoteData createDocument(const NoteData& source, const QString& name = QString(),
                        const std::optional<QDateTime>& createdAt = std::nullopt);

// A new template with the source's entries, without password. directory and
// fileName are where documents made from it go and the pattern of their file
// names; the description defaults to the source's.
NoteData createTemplate(const NoteData& source, const QString& directory, const QString& fileName, const QString& name,
                        const std::optional<QString>& description = std::nullopt,
                        const std::optional<QByteArray>& thumbnail = std::nullopt);

}  // namespace quillet
