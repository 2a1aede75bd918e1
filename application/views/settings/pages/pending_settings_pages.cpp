/*
 * Supplies page nodes that carry a title, an icon and a short note in place of settings, and ties
 * four of them together as sub-pages of the inputs page. pendingSettingsPage() builds a node, and
 * pendingPageOnce() keeps one built node for each title and glyph. The public functions hand out
 * these shared nodes, so a page reached through its parent is the same object as one requested
 * directly.
 */
#include <application/i18n/app_localizations.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_icons.h>

#include <QLabel>

namespace quillet {

namespace {

// A page whose settings are not built yet: it is listed, reachable and
// searchable by its name, and says on screen that it has nothing yet.
std::shared_ptr<SettingsPageNode> pendingSettingsPage(QString (AppLocalizations::*title)() const, SettingsGlyph glyph) {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(title);
  page->icon = settingsIcon(glyph);
  // A note, not a setting: the search finds the page by its name only.
  SettingsVireoSection<QuilletSettings> content;
  content.headerBuilder = [](SettingsVireoContext context, const QuilletSettings&) -> QWidget* {
    auto* text = new QLabel(QStringLiteral("The settings of this page are not available yet."), context);
    text->setObjectName(QStringLiteral("settingsPending"));
    text->setWordWrap(true);
    text->setContentsMargins(16, 8, 16, 8);
    return text;
  };
  page->sections.add(QStringLiteral("content"), content);
  page->appBarBuilder = quilletSettingsAppBar;
  return page;
}

template <auto Title, SettingsGlyph Glyph>
std::shared_ptr<SettingsPageNode> pendingPageOnce() {
  // Each pair of template arguments makes a function of its own with its own static, so the pages
  // do not share one node. Two calls with the same pair would return the same page.
  static const std::shared_ptr<SettingsPageNode> page = pendingSettingsPage(Title, Glyph);
  return page;
}

}  // namespace

std::shared_ptr<SettingsPageNode> inputsSettingsPage() {
  // The lambda runs once, on the first call, so the sub-pages are added a single time however
  // often the page is requested.
  static const std::shared_ptr<SettingsPageNode> page = [] {
    auto built = pendingSettingsPage(&AppLocalizations::inputs, SettingsGlyph::inputs);
    built->subPages.add(QStringLiteral("mouse"), mouseSettingsPage());
    built->subPages.add(QStringLiteral("touch"), touchSettingsPage());
    built->subPages.add(QStringLiteral("keyboard"), keyboardSettingsPage());
    built->subPages.add(QStringLiteral("stylus"), stylusSettingsPage());
    return built;
  }();
  return page;
}
std::shared_ptr<SettingsPageNode> mouseSettingsPage() {
  return pendingPageOnce<&AppLocalizations::mouse, SettingsGlyph::mouse>();
}
std::shared_ptr<SettingsPageNode> touchSettingsPage() {
  return pendingPageOnce<&AppLocalizations::touch, SettingsGlyph::touch>();
}
std::shared_ptr<SettingsPageNode> keyboardSettingsPage() {
  return pendingPageOnce<&AppLocalizations::keyboard, SettingsGlyph::keyboard>();
}
std::shared_ptr<SettingsPageNode> stylusSettingsPage() {
  return pendingPageOnce<&AppLocalizations::stylus, SettingsGlyph::stylus>();
}

}  // namespace quillet
