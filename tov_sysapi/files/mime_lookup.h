#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillet {

inline const QString kOctetStream = QStringLiteral("application/octet-stream");

// The MIME type the desktop's table gives a file name by its extension;
// none when it knows none.
std::optional<QString> mimeTypeForFileName(const QString& fileName);
// The type of content: a file signature in its first bytes decides first,
// then the name's extension; "application/octet-stream" when neither tells.
QString mimeTypeForContent(const QString& fileName, const QByteArray& data);

}  // namespace quillet
