#pragma once

#include <tov_file_system_api/location/asset_location.h>

#include <record_kit/core/list.h>

#include <QString>

#include <vector>

namespace quillet {

// The rules that keep the recent history free of duplicates: a relative path
// gets a leading "/", so "a.qlet" and "/a.qlet" on one connection are one entry.
QString normalizeHistoryPath(const QString& path);
// Absolute locations stay as they are.
AssetLocation normalizeHistoryLocation(const AssetLocation& location);
bool isSameHistoryLocation(const AssetLocation& a, const AssetLocation& b);
// In order, the first occurrence winning; no length limit.
List<AssetLocation> normalizeRecentHistory(const std::vector<AssetLocation>& locations);

}  // namespace quillet
