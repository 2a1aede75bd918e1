/*
 * Checks and converts the path and the bytes of an asset update. readAssetPath hands on a path
 * only if isAssetEntryPath accepts it; readAssetData and writeAssetData turn JSON numbers into
 * bytes and back.
 */
#include <quillet_api/protocol/asset_update_fields.h>

#include <quillet_api/helpers/asset_import.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_writer.h>

#include <tov_file_system_api/archive/entry_name.h>

#include <string>

namespace quillet {

bool isAssetEntryPath(QStringView path) {
  if (!isSafeEntryPath(path)) return false;
  // Built once, on the first call that gets this far.
  static const QStringList folders = validAssetPaths();
  // At least one character must follow the folder's slash: "QLET/images/" has 12 characters, which
  // is not more than 11 + 1.
  for (const QString& folder : folders)
    if (path.size() > folder.size() + 1 && path.startsWith(folder) && path[folder.size()] == u'/') return true;
  return false;
}

QString readAssetPath(const json::In& value, std::string_view key) {
  QString path = json::readString(value, key);
  if (!isAssetEntryPath(path))
    throw JsonFormatError("The path for \"" + std::string(key) + "\" is not inside the asset folders");
  return path;
}

QByteArray readAssetData(const json::In& value, std::string_view key) {
  if (!value.isArray()) json::throwTypeError(value, key, "an array");
  QByteArray data;
  data.reserve(qsizetype(value.arraySize()));
  for (json::ArrayCursor cursor(value); cursor.next();) {
    const std::int64_t byte = json::readInt(cursor.value(), key);
    if (byte < 0 || byte > 255)
      throw JsonRangeError("The value " + std::to_string(byte) + " in \"" + std::string(key) + "\" is not a byte");
    data.append(char(byte));
  }
  return data;
}

void writeAssetData(JsonWriter& writer, const QByteArray& data) {
  writer.beginArray();
  // Through unsigned char, since a signed char would write the byte 255 as -1.
  for (char byte : data) writer.value(std::int64_t(static_cast<unsigned char>(byte)));
  writer.endArray();
}

}  // namespace quillet
