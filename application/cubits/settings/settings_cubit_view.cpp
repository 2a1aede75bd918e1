/*
 * Applies changes to the look of the application: tool bars, panels, navigator, camera controls,
 * thumbnails, sorting and grid view. An operation derives a copy of the current record with one
 * field replaced and passes it to change(), whose task it returns without awaiting it. The
 * functions are no coroutines themselves, so the copy is built from the state current at the call.
 */
#include <application/cubits/settings/settings_bounds.h>
#include <application/cubits/settings/settings_cubit.h>

#include <algorithm>

namespace quillet {

QCoro::Task<> SettingsCubit::changeToolbarPosition(ToolbarPosition value) {
  return change(state().withToolbarPosition(value));
}

QCoro::Task<> SettingsCubit::changeToolbarSize(ToolbarSize value) { return change(state().withToolbarSize(value)); }

// A count below the minimum is raised to it, not refused, so zero or a negative number ends up as
// kMinToolbarRows. There is no upper limit here.
QCoro::Task<> SettingsCubit::changeToolbarRows(std::int64_t rows) {
  // The tool bar needs a row; the reader of the stored record bounds it the same way.
  return change(state().withToolbarRows(std::max(rows, settings_bounds::kMinToolbarRows)));
}

QCoro::Task<> SettingsCubit::changeSimpleToolbarVisibility(SimpleToolbarVisibility value) {
  return change(state().withSimpleToolbarVisibility(value));
}

QCoro::Task<> SettingsCubit::changeOptionsPanelPosition(OptionsPanelPosition value) {
  return change(state().withOptionsPanelPosition(value));
}

// Shares the corner enumeration with changeZoomPosition but sets a field of its own, so the two
// positions vary independently.
QCoro::Task<> SettingsCubit::changePropertyPosition(ZoomPosition value) {
  return change(state().withPropertyPosition(value));
}

QCoro::Task<> SettingsCubit::changeNavigationRail(bool value) { return change(state().withNavigationRail(value)); }

QCoro::Task<> SettingsCubit::changeNavigatorPosition(NavigatorPosition value) {
  return change(state().withNavigatorPosition(value));
}

QCoro::Task<> SettingsCubit::changeShowNavigatorPreviews(bool value) {
  return change(state().withShowNavigatorPreviews(value));
}

QCoro::Task<> SettingsCubit::changeCameraControlsVisibility(CameraControlsVisibility value) {
  return change(state().withCameraControlsVisibility(value));
}

QCoro::Task<> SettingsCubit::changeZoomPosition(ZoomPosition value) { return change(state().withZoomPosition(value)); }

QCoro::Task<> SettingsCubit::changeZoomPanelControls(ZoomPanelControls value) {
  return change(state().withZoomPanelControls(value));
}

QCoro::Task<> SettingsCubit::changeRotationDisplay(RotationDisplay value) {
  return change(state().withRotationDisplay(value));
}

QCoro::Task<> SettingsCubit::changeShowThumbnails(bool value) { return change(state().withShowThumbnails(value)); }

QCoro::Task<> SettingsCubit::changeHideExtension(bool value) { return change(state().withHideExtension(value)); }

QCoro::Task<> SettingsCubit::changeSortBy(SortBy value) { return change(state().withSortBy(value)); }

QCoro::Task<> SettingsCubit::changeSortOrder(SortOrder value) { return change(state().withSortOrder(value)); }

QCoro::Task<> SettingsCubit::changeGridView(bool value) { return change(state().withGridView(value)); }

// Negates the value current at the call and goes through changeGridView, so both operations take
// the same path to the store.
QCoro::Task<> SettingsCubit::toggleGridView() { return changeGridView(!state().gridView()); }

}  // namespace quillet
