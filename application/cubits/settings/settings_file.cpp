/*
 * Turns a settings record into the text of a settings file and back. Writing takes the record's
 * own JSON, parses it again and removes the machine-local keys. Reading repairs the parsed object
 * first, filling newer fields from older switches and replacing unknown names, and then builds the
 * record and bounds it. withMachineLocalSettings is the step after an import: it lays the current
 * machine's fields over whatever the file produced.
 */
#include <application/cubits/settings/settings_file.h>

#include <application/cubits/settings/settings_bounds.h>
#include <record_kit/core/errors.h>
#include <record_kit/json/json_value.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

namespace quillet {

namespace {

// An absent key or a value that is no boolean gives false whichever value is asked for, so a
// missing "zoomEnabled" does not count as switched off.
bool holds(const JsonObject& object, const char* key, bool value) {
  const JsonValue* found = object.find(QString::fromLatin1(key));
  return found && found->isBool() && found->toBool() == value;
}

// Fills a field that older files did not have from the switch they had instead.
JsonObject withLegacyChoice(const JsonObject& object, const char* key, bool legacyHolds, const char* ifHolds,
                            const char* otherwise) {
  const JsonValue* found = object.find(QString::fromLatin1(key));
  // An explicit null counts as missing; any other value stays, even of the wrong kind.
  if (found && !found->isNull()) return object;
  return object.inserted(QString::fromLatin1(key), JsonValue(legacyHolds ? ifHolds : otherwise));
}

// These three read an unknown name as their default instead of failing.
template <class E>
JsonObject withKnownName(const JsonObject& object, const char* key, std::optional<E> (*fromName)(std::string_view),
                         E fallback) {
  const JsonValue* found = object.find(QString::fromLatin1(key));
  // Absent keys and values that are no strings pass through untouched, for fromJsonText to judge.
  if (!found || !found->isString() || fromName(found->toQString().toStdString())) return object;
  return object.inserted(QString::fromLatin1(key), JsonValue(QString::fromUtf8(jsonName(fallback))));
}

// The bounds that the reader of the stored record keeps: a file may come from
// anywhere, and a backup interval of a minute would back up without pause.
QuilletSettings bounded(const QuilletSettings& settings) {
  return boundedSettings(settings).modified([](QuilletSettings::Fields& f) {
    // A name of blanks alone trims to nothing and becomes "{date}".
    const QString name = f.defaultFileName.trimmed();
    f.defaultFileName = name.isEmpty() ? QStringLiteral("{date}") : name;
  });
}

}  // namespace

std::string settingsFileText(const QuilletSettings& settings) {
  JsonObject object = JsonValue::parse(settings.toJsonText()).toObject();
  for (const char* key : kMachineLocalSettingsKeys) object = object.removed(QString::fromLatin1(key));
  return JsonValue(std::move(object)).toJsonText();
}

QuilletSettings withMachineLocalSettings(const QuilletSettings& imported, const QuilletSettings& current) {
  // The setters match kMachineLocalSettingsKeys one for one; a key added there needs its setter
  // here too.
  return imported.withDocumentPath(current.documentPath())
      .withDefaultRemote(current.defaultRemote())
      .withBackupRemote(current.backupRemote())
      .withAutomaticBackup(current.automaticBackup())
      .withLastBackup(current.lastBackup());
}

QuilletSettings readSettingsFile(std::string_view text) {
  JsonValue parsed;
  try {
    parsed = JsonValue::parse(text);
  } catch (const std::exception&) {
    throw JsonFormatError("Invalid settings JSON");
  }
  if (!parsed.isObject()) throw JsonFormatError("Invalid settings JSON");
  JsonObject object = parsed.toObject();
  // With "zoomEnabled" false and no newer key this gives "hidden"; without either key it gives
  // "mobile".
  object =
      withLegacyChoice(object, "cameraControlsVisibility", holds(object, "zoomEnabled", false), "hidden", "mobile");
  object = withLegacyChoice(object, "zoomPanelControls", holds(object, "minimalZoom", true), "slider", "full");
  object = withLegacyChoice(object, "rotationDisplay", holds(object, "showRotation", true), "always", "whenRotated");
  // Runs after the legacy choices and before fromJsonText, which therefore sees known names in
  // these three fields.
  object = withKnownName(object, "cameraControlsVisibility", &cameraControlsVisibilityFromJsonName,
                         CameraControlsVisibility::mobile);
  object = withKnownName(object, "rotationDisplay", &rotationDisplayFromJsonName, RotationDisplay::whenRotated);
  object = withKnownName(object, "zoomPanelControls", &zoomPanelControlsFromJsonName, ZoomPanelControls::full);
  return bounded(QuilletSettings::fromJsonText(JsonValue(std::move(object)).toJsonText()));
}

}  // namespace quillet
