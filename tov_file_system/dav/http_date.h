#pragma once

// The date forms of HTTP and WebDAV properties.

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillet::dav {

// An HTTP date (RFC 1123, RFC 850 or asctime form, always GMT), or none.
std::optional<QDateTime> parseHttpDate(const QString& text);
// An ISO 8601 date-time (creationdate), or none.
std::optional<QDateTime> parseIsoDate(const QString& text);
// getlastmodified: an HTTP date, else ISO 8601.
std::optional<QDateTime> parseDavDate(const QString& text);
// "Tue, 04 Mar 2025 05:06:07 GMT", for If-Modified-Since.
QString formatHttpDate(const QDateTime& time);

}  // namespace quillet::dav
