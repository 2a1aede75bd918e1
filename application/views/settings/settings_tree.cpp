/*
 * Assembles the settings pages into one shared tree and finds a page in it. A lookup first asks
 * the tree for the full id, then searches every level for a page with that key. settingsRouteOf
 * turns the same kind of id into a route path.
 */
#include <application/views/settings/settings_tree.h>

#include <application/views/settings/pages/settings_pages.h>

namespace quillet {

namespace {

std::shared_ptr<SettingsPageNode> findSettingsPageByKey(const SettingsVireoOrderedMap<std::shared_ptr<SettingsPageNode>>& pages,
                                                        const QString& key) {
  for (const auto& entry : pages) {
    // A page is compared before its subpages, and those before its next sibling, so the first
    // match in that order wins.
    if (entry.first == key) return entry.second;
    if (auto found = findSettingsPageByKey(entry.second->subPages, key)) return found;
  }
  return nullptr;
}

}  // namespace

const SettingsTree& settingsTree() {
  // A function-local static is initialised once, even when first calls run concurrently; the page
  // functions are called only then.
  static const SettingsTree tree = [] {
    SettingsTree built;
    built.pages.add(QStringLiteral("general"), generalSettingsPage());
    built.pages.add(QStringLiteral("data"), dataSettingsPage());
    built.pages.add(QStringLiteral("behaviors"), behaviorsSettingsPage());
    built.pages.add(QStringLiteral("inputs"), inputsSettingsPage());
    built.pages.add(QStringLiteral("personalization"), personalizationSettingsPage());
    built.pages.add(QStringLiteral("view"), viewSettingsPage());
    built.pages.add(QStringLiteral("connections"), connectionsSettingsPage());
    built.pages.add(QStringLiteral("experiments"), experimentsSettingsPage());
    built.pages.add(QStringLiteral("logs"), logsSettingsPage());
    built.textNormalizer = defaultSettingsVireoTextNormalizer;
    return built;
  }();
  return tree;
}

QString settingsRouteOf(const QString& pageId) {
  // The copy is needed because replace changes the string it is called on.
  return QStringLiteral("/settings/") + QString(pageId).replace(QLatin1Char('.'), QLatin1Char('/'));
}

std::shared_ptr<SettingsPageNode> findSettingsPage(const QString& pageId) {
  if (pageId.isEmpty()) return nullptr;
  if (auto page = settingsTree().pageById(pageId)) return page;
  return findSettingsPageByKey(settingsTree().pages, pageId);
}

}  // namespace quillet
