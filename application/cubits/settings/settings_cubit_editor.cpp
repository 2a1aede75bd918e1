/*
 * Changes the settings for editing, saving, collaboration and colours, each through one call to
 * change and so with one emission and one save. Most values go into the record as given; the
 * autosave delay, the default file name and the recent colours are adjusted first, so those rules
 * hold for callers that do no checking of their own.
 */
#include <application/cubits/settings/settings_bounds.h>
#include <application/cubits/settings/settings_cubit.h>

#include <algorithm>
#include <vector>

namespace quillet {

namespace {

// The length beyond which addRecentColors drops the oldest colour.
constexpr std::size_t kRecentColors = 5;

}  // namespace

QCoro::Task<> SettingsCubit::changeImageScale(double scale) { return change(state().withImageScale(scale)); }

QCoro::Task<> SettingsCubit::changeSpreadPages(bool value) { return change(state().withSpreadPages(value)); }

QCoro::Task<> SettingsCubit::changeBringMovedElementsToFront(bool value) {
  return change(state().withBringMovedElementsToFront(value));
}

QCoro::Task<> SettingsCubit::changeRenderResolution(RenderResolution value) {
  return change(state().withRenderResolution(value));
}

QCoro::Task<> SettingsCubit::changeStartInFullScreen(bool value) {
  return change(state().withStartInFullScreen(value));
}

QCoro::Task<> SettingsCubit::changeStartupBehavior(StartupBehavior value) {
  return change(state().withOnStartup(value));
}

QCoro::Task<> SettingsCubit::changeAutosave(std::optional<bool> autosave, bool delayed) {
  // The three fields change in one record, so listeners never see a half-applied mode. None gives
  // autosave on with the button shown; true gives autosave on without the button; false turns both
  // off.
  return change(state().modified([&](QuilletSettings::Fields& f) {
    f.autosave = autosave.value_or(true);
    f.showSaveButton = !autosave.has_value();
    f.delayedAutosave = delayed;
  }));
}

QCoro::Task<> SettingsCubit::changeAutosaveDelaySeconds(std::int64_t seconds) {
  // Out-of-range delays are moved to the nearest bound, not refused: 0 becomes 1 and 5000 becomes
  // 3600.
  return change(state().withAutosaveDelaySeconds(
      std::clamp(seconds, settings_bounds::kMinAutosaveDelaySeconds, settings_bounds::kMaxAutosaveDelaySeconds)));
}

QCoro::Task<> SettingsCubit::changeDefaultFileName(QString pattern) {
  // Trimmed before the emptiness test, so a pattern of spaces alone also falls back to the
  // default.
  const QString trimmed = pattern.trimmed();
  return change(state().withDefaultFileName(trimmed.isEmpty() ? QStringLiteral("{date}") : trimmed));
}

QCoro::Task<> SettingsCubit::changeDocumentStatePersistence(DocumentStatePersistenceSettings value) {
  return change(state().withDocumentStatePersistence(std::move(value)));
}

QCoro::Task<> SettingsCubit::changeCollaborationSettings(CollaborationSettings value) {
  return change(state().withCollaboration(std::move(value)));
}

QCoro::Task<> SettingsCubit::changeSelectedPalette(std::optional<PackAssetLocation> palette) {
  return change(state().withSelectedPalette(std::move(palette)));
}

QCoro::Task<> SettingsCubit::addRecentColors(std::int64_t argb) {
  std::vector<std::int64_t> colors = state().recentColors().toVector();
  // Taking the old entry out first moves a repeated colour to the front without using another
  // place: adding 3 to 1, 2, 3, 4, 5 gives 3, 1, 2, 4, 5, while adding 6 gives 6, 1, 2, 3, 4.
  if (const auto it = std::find(colors.begin(), colors.end(), argb); it != colors.end()) colors.erase(it);
  colors.insert(colors.begin(), argb);
  // One colour at most: a longer list read from the store keeps its length.
  if (colors.size() > kRecentColors) colors.pop_back();
  return change(state().withRecentColors(List<std::int64_t>(std::move(colors))));
}

}  // namespace quillet
