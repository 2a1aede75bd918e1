#pragma once

#include <application/cubits/settings/quillet_settings.h>

#include <string>
#include <string_view>

namespace quillet {

// The fields that describe this machine rather than the user's taste: where
// its data lies and which of its connections are the default and receive
// the backups. A settings file never carries them, so restoring one made
// elsewhere cannot re-point the data or send backups to another storage.
inline constexpr const char* kMachineLocalSettingsKeys[] = {"documentPath", "defaultRemote", "backupRemote",
                                                            "automaticBackup", "lastBackup"};

// The settings file: one compact JSON object of every field but the recent
// history, the storage connections and the machine's own fields, in
// declaration order.
std::string settingsFileText(const QuilletSettings& settings);
// The imported record with the machine's own fields of the current one.
QuilletSettings withMachineLocalSettings(const QuilletSettings& imported, const QuilletSettings& current);

// The record a settings file describes, its history and connections empty.
// Keys of older files fill the fields that replaced them; numbers are bounded
// as when the record is read from the store. Throws JsonReadError (a
// JsonFormatError "Invalid settings JSON" when the text is no JSON object).
QuilletSettings readSettingsFile(std::string_view text);

}  // namespace quillet
