#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillet {

// Expands a file-name pattern at a local time: "{date}" as 2024-03-02,
// "{time}" as 09-05, "{date:<format>}" and "{time:<format>}" with the Qt
// date format given; the result trimmed. A placeholder left open or with an
// empty format throws JsonFormatError "Invalid template date or time
// formatter". The result may hold characters no file name takes (the colon
// of "HH:mm"): callers validate it.
QString resolveTemplateFileName(const QString& pattern, const QDateTime& time);

// The pattern expanded now; none for a blank or malformed pattern.
std::optional<QString> previewTemplateFileName(const QString& pattern);

}  // namespace quillet
