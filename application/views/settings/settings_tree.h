#pragma once

#include <application/views/settings/settings_frame.h>

namespace quillet {

// Every page of the settings in one tree, built on first use and kept for
// the run: general, data, behaviors (persistence), inputs (mouse, touch,
// keyboard, stylus), personalization, view, connections, experiments, logs.
const SettingsTree& settingsTree();

// "inputs.keyboard" gives "/settings/inputs/keyboard".
QString settingsRouteOf(const QString& pageId);

// A page id as the details page resolves it: the dotted id, else the first
// page, depth first, whose own key is the whole id; none when neither.
std::shared_ptr<SettingsPageNode> findSettingsPage(const QString& pageId);

}  // namespace quillet
