#pragma once

#include <QByteArray>
#include <QString>

namespace quillet {

// A text message taken as bytes: each UTF-16 code unit reduced to its low
// 8 bits, as the collaboration protocol has always read text frames.
QByteArray bytesOfTextMessage(const QString& text);

}  // namespace quillet
