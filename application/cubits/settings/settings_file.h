#pragma once

#include <application/cubits/settings/quillet_settings.h>

#include <string>
#include <string_view>

namespace quillet {

// The settings file: one compact JSON object of every field but the recent
// history and the storage connections, in declaration order.
std::string settingsFileText(const QuilletSettings& settings);

// The record a settings file describes, its history and connections empty.
// Keys of older files fill the fields that replaced them; numbers are bounded
// as when the record is read from the store. Throws JsonReadError (a
// JsonFormatError "Invalid settings JSON" when the text is no JSON object).
QuilletSettings readSettingsFile(std::string_view text);

}  // namespace quillet
