/*
 * Builds the settings page that switches experiments on and off, driven by one table of flag ids,
 * titles and help texts. The table yields both the search keywords and the switches, so a new
 * experiment needs just one more row there. A switch reads its state from the settings record with
 * hasFlag and writes through changeExperimentFlag to the cubit, keeping no state of its own here.
 */
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_icons.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QHBoxLayout>
#include <QLabel>

namespace quillet {

namespace {

// Title and help are pointers to member functions and not strings, so the text is fetched from the
// messages of whichever context asks for it.
struct ExperimentFlag {
  const char* id;
  QString (AppLocalizations::*title)() const;
  QString (AppLocalizations::*help)() const;
};

// In the order shown; the switches have no keys, so they are setting0 to setting4.
const ExperimentFlag kExperimentFlags[] = {
    {experiment_flags::calibratedZoom, &AppLocalizations::calibratedZoom, &AppLocalizations::calibratedZoomDescription},
    {experiment_flags::floatingEditor, &AppLocalizations::floatingEditor, &AppLocalizations::floatingEditorDescription},
    {experiment_flags::collaboration, &AppLocalizations::collaboration, &AppLocalizations::collaborationDescription},
    {experiment_flags::smoothNavigation, &AppLocalizations::smoothNavigation,
     &AppLocalizations::smoothNavigationDescription},
    {experiment_flags::edgePanAreaSwitching, &AppLocalizations::edgePanAreaSwitching,
     &AppLocalizations::edgePanAreaSwitchingDescription},
};

// The flag is copied into the callback, which therefore does not depend on the caller's string.
// Switching off removes the id from the flags; no "off" value is stored.
void changeExperimentFlag(SettingsVireoContext context, const QString& flag, bool on) {
  changeSettings(context, QStringLiteral("Change experiment"), [flag, on](SettingsCubit& cubit) {
    return on ? cubit.addFlag(flag) : cubit.removeFlag(flag);
  });
}

// The warning above the switches.
QWidget* experimentsHeader(SettingsVireoContext context, const QuilletSettings&) {
  auto* header = new QWidget(context);
  header->setObjectName(QStringLiteral("experimentsWarning"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 4, 16, 4);
  row->setSpacing(16);
  auto* icon = new QLabel(header);
  icon->setPixmap(KitIcons::icon(KitIcons::Glyph::warning, VireoTheme::of(context).scheme.error).pixmap(24, 24));
  // The icon stays level with the first line when the text wraps, and the stretch of 1 below gives
  // the text the remaining width.
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QLabel(settingsMessages(context).experimentsWarning(), header);
  text->setWordWrap(true);
  row->addWidget(text, 1);
  return header;
}

std::shared_ptr<SettingsPageNode> buildExperimentsSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::experiments);
  page->icon = settingsIcon(SettingsGlyph::experiments);
  page->keywordsBuilder = [](SettingsVireoContext context) {
    QStringList titles;
    // The outer parentheses are required: a call binds tighter than .*, so without them the member
    // pointer itself would be called.
    for (const ExperimentFlag& flag : kExperimentFlags) titles << (settingsMessages(context).*flag.title)();
    return titles;
  };
  SettingsVireoSection<QuilletSettings> flags;
  flags.headerBuilder = experimentsHeader;
  for (const ExperimentFlag& flag : kExperimentFlags) {
    auto setting = std::make_shared<SettingsVireoBoolSetting<QuilletSettings>>();
    // Both callbacks capture their own copy of the id, since they outlive this loop.
    const QString id = QString::fromLatin1(flag.id);
    setting->titleBuilder = settingsMessage(flag.title);
    setting->helpBuilder = settingsMessage(flag.help);
    setting->value = [id](const QuilletSettings& s) { return s.hasFlag(id); };
    setting->onChanged = [id](SettingsVireoContext context, bool on) { changeExperimentFlag(context, id, on); };
    flags.settings.push_back(setting);
  }
  page->sections.add(QStringLiteral("flags"), flags);
  // Every flag goes, also ones this page does not show.
  page->onReset = [](SettingsVireoContext context, const QuilletSettings&) {
    changeSettings(context, QStringLiteral("Reset experiments"), [](SettingsCubit& cubit) { return cubit.resetFlags(); });
  };
  page->appBarBuilder = quilletSettingsAppBar;
  return page;
}

}  // namespace

// Built on the first call and shared afterwards, which works because the callbacks receive their
// context and settings as arguments.
std::shared_ptr<SettingsPageNode> experimentsSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildExperimentsSettingsPage();
  return page;
}

}  // namespace quillet
