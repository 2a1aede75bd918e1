/*
 * Turns the settings into a text and reads them back in. An import keeps this machine's own
 * fields, the history and the connections from the current state, and emits the result before
 * saving it.
 */
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/settings/settings_file.h>
#include <record_kit/core/errors.h>

#include <exception>
#include <string>

namespace quillet {

namespace {

QCoro::Task<QString> readyText(QString text) { co_return text; }

}  // namespace

QCoro::Task<QString> SettingsCubit::exportSettings() {
  // Built now, from the record current at the call.
  return readyText(QString::fromStdString(settingsFileText(storedRecord())));
}

QCoro::Task<> SettingsCubit::importSettings(QString text) {
  try {
    const QuilletSettings imported = readSettingsFile(text.toStdString());
    emitChange(withMachineLocalSettings(imported, state())
                   .withHistory(state().history())
                   .withConnections(state().connections()));
  } catch (const std::exception& e) {
    throw JsonFormatError(std::string("Invalid settings file: ") + e.what());
  }
  // Outside the try, so a failed save is not reported as an invalid file.
  co_await save();
}

}  // namespace quillet
