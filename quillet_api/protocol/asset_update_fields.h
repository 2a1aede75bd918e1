#pragma once

// The fields of an asset update that come from peers: the path must name an
// entry inside the document's asset folders, and the bytes travel as a JSON
// array of numbers, each of which must be a byte.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <string_view>

namespace quillet {

class JsonWriter;
namespace json {
class In;
}

// Whether path is a safe entry name inside one of the document's asset folders
// (validAssetPaths: "QLET/images", "QLET/textures", "QLET/pdf").
bool isAssetEntryPath(QStringView path);

// A string that isAssetEntryPath accepts; JsonFormatError for another string.
QString readAssetPath(const json::In& value, std::string_view key);
// An array of numbers, each cut toward zero to an integer that must lie in
// 0..255 (JsonRangeError otherwise).
QByteArray readAssetData(const json::In& value, std::string_view key);
// The bytes as an array of numbers 0..255, in order.
void writeAssetData(JsonWriter& writer, const QByteArray& data);

}  // namespace quillet
