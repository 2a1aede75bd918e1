/*
 * Shows one page of typed settings and keeps it in step with their value. The constructor builds
 * the title bar, floating button, sections and rows through rebuild(); after that, setSettings()
 * stores a new value, makes the title bar and button again and runs refreshSection(), which reuses
 * the tiles already there where it can. sections_ links the two paths: it remembers which tile, if
 * any, stands for which setting.
 */
#pragma once

#include <material_vireo/settings/settings_vireo_generated_page_base.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/settings/settings_vireo_tree.h>

#include <QBoxLayout>
#include <QLabel>

namespace quillet {

// One page of the tree: its title bar (the page's own when it is a route of
// its own), its sections as cards in a scrolling column (or the one section
// that fills the page), a row per enabled setting, the focused search hit's
// row focused. A new settings value updates the shown rows in place and adds
// or removes the rows whose visibility changed.
template <class T>
class SettingsVireoGeneratedPage : public SettingsVireoGeneratedPageBase {
 public:
  using Page = SettingsVireoPage<T>;

  SettingsVireoGeneratedPage(std::shared_ptr<const Page> page, T settings, Options options, QWidget* parent = nullptr)
      : SettingsVireoGeneratedPageBase(std::move(options), parent), page_(std::move(page)), settings_(std::move(settings)) {
    // Inside this constructor the call reaches this class's own rebuild(). It reads `page_` at
    // once, so the page must not be null.
    rebuild();
  }

  const std::shared_ptr<const Page>& page() const { return page_; }
  const T& settings() const { return settings_; }

  void setSettings(T settings) {
    settings_ = std::move(settings);
    buildChrome();
    for (Section& section : sections_) refreshSection(section);
  }

 protected:
  void rebuild() override {
    // The rows hold plain pointers to tiles of the previous body, so they are dropped before new
    // ones are built.
    sections_.clear();
    buildChrome();
    int filling = 0;
    for (const auto& entry : page_->sections) filling += entry.second.fillPage ? 1 : 0;
    if (filling > 1) {
      // A page cannot be built with two sections filling it.
      auto* error = new QLabel(QStringLiteral("This page cannot be shown: more than one section fills it."));
      error->setAlignment(Qt::AlignCenter);
      setBody(error, false);
      return;
    }
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(16);
    for (const auto& [key, section] : page_->sections) {
      // With three sections of which one fills the page, the other two are left out and the
      // filling one takes the free height through stretch 1. With none filling, all three are
      // shown and the stretch at the end pushes them up.
      if (filling == 1 && !section.fillPage) continue;
      layout->addWidget(buildSection(key, section), filling == 1 ? 1 : 0);
    }
    if (filling == 0) layout->addStretch(1);
    setBody(column, filling == 0);
  }

 private:
  struct Row {
    std::shared_ptr<SettingsVireoSetting<T>> setting;
    QString id;
    SettingsVireoSettingTile* tile = nullptr;  // none while disabled
  };
  struct Section {
    QBoxLayout* rows = nullptr;
    std::vector<Row> entries;
  };

  SettingsVireoContext context() { return this; }

  SettingsVireoTileArgs argsFor(const Row& row) const {
    const bool focused = options().focusedSettingId && *options().focusedSettingId == row.id;
    return {focused, focused};
  }

  void buildChrome() {
    QList<QWidget*> actions;
    if (page_->actionsBuilder) actions = page_->actionsBuilder(context(), settings_);
    if (page_->onReset) {
      auto reset = page_->onReset;
      auto* self = this;
      // The handler reads settings_ through the page at the moment of the tap, not a copy from
      // when the button was made.
      actions.push_back(resetButtonFor([reset, self](QWidget* button) { reset(button, self->settings_); }, this));
    }
    const QString title = page_->getDisplayName(context());
    QWidget* bar = nullptr;
    if (options().standalone && page_->appBarBuilder) {
      bar = page_->appBarBuilder(context(), settings_, options().embedded, title, actions);
    } else {
      bar = standardTitleBar(title, actions, options().embedded, this);
    }
    setTitleBar(bar);
    setFloatingButton(page_->floatingActionButtonBuilder ? page_->floatingActionButtonBuilder(context(), settings_)
                                                         : nullptr);
  }

  QWidget* buildSection(const QString& key, const SettingsVireoSection<T>& section) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* header = section.headerBuilder ? section.headerBuilder(context(), settings_) : nullptr;
    if (const std::optional<QString> heading = section.getDisplayName(context())) {
      auto* row = new QHBoxLayout;
      row->setContentsMargins(16, 0, 16, 0);
      auto* label = new QLabel(*heading, content);
      label->setFont(VireoTheme::of(this).font(TextStyle::headlineSmall));
      row->addWidget(label, 1);
      if (header) row->addWidget(header);
      layout->addLayout(row);
      layout->addSpacing(16);
    } else if (header) {
      layout->addWidget(header);
      layout->addSpacing(16);
    }
    Section built;
    built.rows = new QVBoxLayout;
    built.rows->setSpacing(0);
    layout->addLayout(built.rows, 1);
    for (std::size_t i = 0; i < section.settings.size(); ++i) {
      const auto& setting = section.settings[i];
      // The tile starts as null, and refreshSection() creates it if the setting is enabled. The id
      // is what argsFor() compares with the focused setting's.
      built.entries.push_back({setting, settingId(key, settingsVireoSettingKey(*setting, i)), nullptr});
    }
    refreshSection(built);
    sections_.push_back(std::move(built));
    QWidget* shown = content;
    if (section.builder) {
      // The builder gets the content with its rows already in place. That content must stay alive,
      // as sections_ keeps pointing at the rows layout inside it. useCard counts only here:
      // without a builder the section is always put in a card.
      shown = section.builder(context(), settings_, content);
      if (!section.useCard) return shown;
    }
    return new SettingsVireoCard(shown);
  }

  // Brings every row of a section up to the current settings value.
  void refreshSection(Section& section) {
    // Counts only the shown rows, so it is the layout index for the next tile. With A, B and C and
    // B disabled, A is at 0 and C at 1; once B is enabled it is inserted at 1, ahead of C.
    int position = 0;
    for (Row& row : section.entries) {
      const bool enabled = row.setting->isEnabled(context(), settings_);
      if (!enabled) {
        settingsVireoDiscard(row.tile);
        row.tile = nullptr;
        continue;
      }
      const SettingsVireoTileArgs args = argsFor(row);
      if (!row.tile) {
        row.tile = new SettingsVireoSettingTile(row.id, row.setting->buildTile(context(), settings_, args), args.autofocus);
        section.rows->insertWidget(position, row.tile);
      } else if (!row.setting->updateTile(row.tile->tile(), context(), settings_, args)) {
        // When the setting cannot update its tile in place, a new one goes into the same wrapper,
        // which keeps the row's place in the layout.
        row.tile->setTile(row.setting->buildTile(context(), settings_, args));
      }
      row.tile->setFocused(args.autofocus);
      ++position;
    }
  }

  std::shared_ptr<const Page> page_;
  T settings_;
  std::vector<Section> sections_;
};

}  // namespace quillet
