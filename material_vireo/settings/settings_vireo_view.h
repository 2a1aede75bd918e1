/*
 * Joins the typed tree and the current settings value to the widget code of the base class, which
 * works with plain entries and page ids. The base calls these overrides while it lays itself out
 * or opens a page, and each answer is worked out anew from the tree and `settings_`. A new value
 * therefore reaches the screen through `setSettings`, which stores it and then has the base
 * refresh.
 */
#pragma once

#include <material_vireo/settings/settings_vireo_generated_page.h>
#include <material_vireo/settings/settings_vireo_view_base.h>

namespace quillet {

// The whole settings screen built from a tree over the settings value `T`.
// Without `onOpenPage`, a page chosen in the narrow layout is pushed on the
// settings dialog's navigator; the pages it pushed follow every new value.
template <class T>
class SettingsVireoView : public SettingsVireoViewBase {
 public:
  using Tree = SettingsVireoTree<T>;
  using OpenPage = std::function<void(QWidget* context, const QString& pageId, std::shared_ptr<SettingsVireoPage<T>>,
                                      const std::optional<QString>& focusedSettingId)>;

  // The tree is held by reference, so the caller must keep it alive as long as the view.
  SettingsVireoView(const Tree& tree, T settings, Options options, OpenPage onOpenPage = {}, QWidget* parent = nullptr)
      : SettingsVireoViewBase(std::move(options), parent),
        tree_(tree),
        settings_(std::move(settings)),
        onOpenPage_(std::move(onOpenPage)) {}

  const T& settings() const { return settings_; }
  void setSettings(T settings) {
    settings_ = std::move(settings);
    // Runs after the assignment because the refresh reads `settings_` back through the overrides.
    settingsChanged();
  }

 protected:
  std::vector<PageEntry> enabledPages() override {
    std::vector<PageEntry> entries;
    for (const auto& [id, page] : tree_.pages) {
      if (!page->isEnabled(this, settings_)) continue;
      entries.push_back({id, page->getDisplayName(this), page->getDescription(this), page->getHelp(this),
                         page->getIcon(this)});
    }
    return entries;
  }
  // A hit on an option carries the id of its setting, so opening it focuses that setting; page and
  // heading hits carry none.
  std::vector<HitEntry> search(const QString& text) override {
    std::vector<HitEntry> hits;
    for (const SettingsVireoSearchResult<T>& hit : tree_.search(this, settings_, text)) {
      hits.push_back({hit.node->getDisplayName(this), hit.breadcrumb(this), hit.node->getIcon(this), hit.pageId,
                      hit.settingId});
    }
    return hits;
  }
  bool resolves(const QString& pageId) override { return tree_.pageById(pageId) != nullptr; }
  SettingsVireoGeneratedPageBase* buildPage(const QString& pageId, const std::optional<QString>& focusedId,
                                            bool embedded, bool standalone) override {
    auto page = tree_.pageById(pageId);
    if (!page) return nullptr;
    return new SettingsVireoGeneratedPage<T>(page, settings_, {pageId, focusedId, embedded, standalone}, this);
  }
  void refreshPage(SettingsVireoGeneratedPageBase* page) override {
    // The cast holds because the base passes back pages it got from `buildPage`.
    static_cast<SettingsVireoGeneratedPage<T>*>(page)->setSettings(settings_);
  }
  bool openPageExternally(const QString& pageId, const std::optional<QString>& focusedId) override {
    if (!onOpenPage_) return false;
    onOpenPage_(this, pageId, tree_.pageById(pageId), focusedId);
    return true;
  }

 private:
  const Tree& tree_;
  T settings_;
  OpenPage onOpenPage_;
};

}  // namespace quillet
