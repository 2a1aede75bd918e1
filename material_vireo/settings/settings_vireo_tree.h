#pragma once

#include <material_vireo/settings/settings_vireo_page.h>
#include <material_vireo/settings/settings_vireo_search.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace quillet {

// One entry of the flattened tree. Ids are dotted: a page "p1.p2", a section
// heading page + "." + section, a setting page + "." + section + "." + key
// ("setting" and its position among all settings of its section when it has
// no key), an option setting + "." + the option's key.
template <class T>
struct SettingsVireoFlatNode {
  QString id;
  std::shared_ptr<const SettingsVireoNode<T>> node;
  std::vector<std::shared_ptr<const SettingsVireoNode<T>>> path;  // outermost first
  QString pageId;
  std::optional<QString> settingId;  // none for pages and section headings
};

template <class T>
struct SettingsVireoSearchResult {
  std::shared_ptr<const SettingsVireoNode<T>> node;
  std::vector<std::shared_ptr<const SettingsVireoNode<T>>> path;
  QString pageId;
  std::optional<QString> settingId;
  int score = 0;

  // "Inputs / Mouse / Sensitivity": the path's names, then the node's.
  QString breadcrumb(SettingsVireoContext context) const {
    QStringList names;
    for (const auto& parent : path) names << parent->getDisplayName(context);
    names << node->getDisplayName(context);
    return names.join(QStringLiteral(" / "));
  }
};

// The key of the setting at `position` in its section.
template <class T>
QString settingsVireoSettingKey(const SettingsVireoSetting<T>& setting, std::size_t position) {
  return setting.key ? *setting.key : QStringLiteral("setting") + QString::number(position);
}

// The root of a settings tree: the top-level pages in display order.
template <class T>
class SettingsVireoTree {
 public:
  using Page = SettingsVireoPage<T>;
  using NodePtr = std::shared_ptr<const SettingsVireoNode<T>>;

  SettingsVireoOrderedMap<std::shared_ptr<Page>> pages;
  SettingsVireoTextNormalizer textNormalizer = defaultSettingsVireoTextNormalizer;

  // "general.advanced": a top-level page, then a sub-page per further part.
  std::shared_ptr<Page> pageById(const QString& id) const {
    const QStringList parts = id.split(QLatin1Char('.'));
    const std::shared_ptr<Page>* found = pages.find(parts.first());
    if (!found) return nullptr;
    std::shared_ptr<Page> page = *found;
    for (qsizetype i = 1; i < parts.size(); ++i) {
      const std::shared_ptr<Page>* sub = page->subPages.find(parts[i]);
      if (!sub) return nullptr;
      page = *sub;
    }
    return page;
  }

  // Every enabled page, section heading, setting and option, each page's own
  // entries before its sub-pages'.
  std::vector<SettingsVireoFlatNode<T>> flatten(SettingsVireoContext context, const T& settings) const {
    std::vector<SettingsVireoFlatNode<T>> out;
    for (const auto& [id, page] : pages) flattenPage(context, settings, page, id, {}, out);
    return out;
  }

  // The hits for the query, best first; equal scores by breadcrumb.
  std::vector<SettingsVireoSearchResult<T>> search(SettingsVireoContext context, const T& settings,
                                                   const QString& query) const {
    const QStringList tokens = settingsVireoTokens(query, textNormalizer);
    if (tokens.isEmpty()) return {};
    std::vector<std::pair<SettingsVireoSearchResult<T>, QString>> scored;
    for (SettingsVireoFlatNode<T>& entry : flatten(context, settings)) {
      const int score = settingsVireoScore(searchTexts(context, *entry.node, entry.path), tokens, textNormalizer);
      if (score <= 0) continue;
      SettingsVireoSearchResult<T> result{std::move(entry.node), std::move(entry.path), std::move(entry.pageId),
                                          std::move(entry.settingId), score};
      QString crumb = result.breadcrumb(context);
      scored.emplace_back(std::move(result), std::move(crumb));
    }
    // The hits stay in place and their positions are sorted: GCC 12 takes
    // the moves of their optional texts inside a sort for reads of
    // uninitialised memory.
    std::vector<std::size_t> order(scored.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&scored](std::size_t a, std::size_t b) {
      if (scored[a].first.score != scored[b].first.score) return scored[a].first.score > scored[b].first.score;
      return scored[a].second < scored[b].second;
    });
    std::vector<SettingsVireoSearchResult<T>> results;
    results.reserve(scored.size());
    for (std::size_t index : order) results.push_back(std::move(scored[index].first));
    return results;
  }

 private:
  static SettingsVireoSearchTexts searchTexts(SettingsVireoContext context, const SettingsVireoNode<T>& node,
                                              const std::vector<NodePtr>& path) {
    QStringList names;
    for (const NodePtr& parent : path) names << parent->getDisplayName(context);
    return {node.getDisplayName(context), node.getDescription(context), node.getHelp(context),
            names.join(QLatin1Char(' ')), node.getKeywords(context)};
  }

  void flattenPage(SettingsVireoContext context, const T& settings, const std::shared_ptr<Page>& page,
                   const QString& pageId, std::vector<NodePtr> path, std::vector<SettingsVireoFlatNode<T>>& out) const {
    if (!page->isEnabled(context, settings)) return;
    out.push_back({pageId, page, path, pageId, std::nullopt});
    std::vector<NodePtr> inside = path;
    inside.push_back(page);
    for (const auto& [sectionKey, section] : page->sections) {
      const QString sectionId = pageId + QLatin1Char('.') + sectionKey;
      if (section.titleBuilder) {
        auto heading = std::make_shared<SettingsVireoSectionSearchNode<T>>();
        heading->titleBuilder = section.titleBuilder;
        out.push_back({sectionId, heading, inside, pageId, std::nullopt});
      }
      for (std::size_t i = 0; i < section.settings.size(); ++i) {
        const auto& setting = section.settings[i];
        if (!setting->isEnabled(context, settings)) continue;
        const QString settingId = sectionId + QLatin1Char('.') + settingsVireoSettingKey(*setting, i);
        out.push_back({settingId, setting, inside, pageId, settingId});
        if (setting->excludeOptionsFromSearch) continue;
        std::vector<NodePtr> optionPath = inside;
        optionPath.push_back(setting);
        for (const NodePtr& option : setting->buildOptionSearchNodes(settings)) {
          const auto* keyed = dynamic_cast<const SettingsVireoOptionSearchNode<T>*>(option.get());
          const QString optionKey = keyed ? keyed->optionKey : option->getDisplayName(context);
          out.push_back({settingId + QLatin1Char('.') + optionKey, option, optionPath, pageId, settingId});
        }
      }
    }
    for (const auto& [subKey, sub] : page->subPages) {
      flattenPage(context, settings, sub, pageId + QLatin1Char('.') + subKey, inside, out);
    }
  }
};

}  // namespace quillet
