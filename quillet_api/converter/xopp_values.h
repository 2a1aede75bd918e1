#pragma once

#include <record_kit/color/srgb_color.h>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillet::xopp_import {

// The decimal numbers of a text split at runs of white space; pieces that are
// not finite decimal numbers are dropped. None gives no numbers. Reading
// stops after limit + 1 numbers, so a caller can refuse more than limit
// without parsing all of them.
std::vector<double> numbers(const QString* text, std::size_t limit = SIZE_MAX);
// One finite decimal number, else the fallback (also for none).
double number(const QString* text, double fallback = 0);
// A colour name (black, blue, green, red, white, yellow, any case) or a
// hexadecimal colour with alpha last, as 0xAARRGGBB; else the fallback.
SRGBColor importColor(const QString* text, SRGBColor fallback);

// The bytes of embedded data: a data URI's content, else base64 (white space
// ignored). None for empty text or data that does not decode.
std::optional<QByteArray> decodeEmbeddedData(const QString& text);
// "jpg", "gif" or "png" by the bytes' signature; png for anything else.
QString extensionForImage(const QByteArray& bytes);
// PNG, JPEG or GIF by signature.
bool isImage(const QByteArray& bytes);

}  // namespace quillet::xopp_import
