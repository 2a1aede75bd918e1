#pragma once

#include <application/views/settings/settings_frame.h>

#include <memory>

namespace quillet {

// The pages of the settings tree, one file each, each built on first use
// and kept for the run. A page declares its entries; the tree, the routes,
// the search and the dialog come from the frame.
std::shared_ptr<SettingsPageNode> generalSettingsPage();
std::shared_ptr<SettingsPageNode> dataSettingsPage();
std::shared_ptr<SettingsPageNode> behaviorsSettingsPage();
std::shared_ptr<SettingsPageNode> persistenceSettingsPage();
std::shared_ptr<SettingsPageNode> inputsSettingsPage();
std::shared_ptr<SettingsPageNode> mouseSettingsPage();
std::shared_ptr<SettingsPageNode> touchSettingsPage();
std::shared_ptr<SettingsPageNode> keyboardSettingsPage();
std::shared_ptr<SettingsPageNode> stylusSettingsPage();
std::shared_ptr<SettingsPageNode> personalizationSettingsPage();
std::shared_ptr<SettingsPageNode> viewSettingsPage();
std::shared_ptr<SettingsPageNode> connectionsSettingsPage();
std::shared_ptr<SettingsPageNode> experimentsSettingsPage();
std::shared_ptr<SettingsPageNode> logsSettingsPage();

// The experiment flags, as other screens ask for them with `hasFlag`.
namespace experiment_flags {
inline constexpr const char* calibratedZoom = "calibratedZoom";
inline constexpr const char* floatingEditor = "floatingEditor";
inline constexpr const char* collaboration = "collaboration";
inline constexpr const char* smoothNavigation = "smoothNavigation";
inline constexpr const char* edgePanAreaSwitching = "edgePanAreaSwitching";
}  // namespace experiment_flags

}  // namespace quillet
