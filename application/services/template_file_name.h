#pragma once

#include <QDateTime>
#include <QString>

namespace quillet {

// Expands a file-name pattern at a local time: "{date}" as 2024-03-02,
// "{time}" as 09-05, "{date:<format>}" and "{time:<format>}" with the Qt
// date format given; the result trimmed. A placeholder left open or with an
// empty format throws JsonFormatError "Invalid template date or time formatter".
QString resolveTemplateFileName(const QString& pattern, const QDateTime& time);

}  // namespace quillet
