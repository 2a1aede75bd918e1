/*
 * Builds the connections settings page: a list with one row per storage connection, app bar
 * actions for help and the built-in storage, and a button that adds a connection. The list
 * subscribes to the settings cubit and replaces all its rows on each record, so a handler only
 * starts a change and the new state arrives through the next record. Since rows can vanish while a
 * dialog is open, work that outlasts a click holds guarded pointers and copies of the identifier.
 */
#include <application/api/credentials/connection_encryption.h>
#include <application/api/open/help_links.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <application/views/settings/connection/add_connection_dialog.h>
#include <application/views/settings/connection/connection_alerts.h>
#include <application/views/settings/connection/connection_deletion.h>
#include <application/views/settings/connection/connection_icon_field.h>
#include <application/views/settings/connection/connection_password.h>
#include <application/views/settings/connection/connection_settings_page.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_icons.h>
#include <async_state/async/detach.h>
#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/list_tile.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

using S = QuilletSettings;

// `filled` changes both the glyph and its tint, which is how a chosen default stands out from the
// other buttons. `name` becomes the object name and is not translated.
QToolButton* toolButton(const IconGlyph& glyph, bool filled, const QString& tip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoRaise(true);
  button->setToolTip(tip);
  const QColor tint = filled ? VireoTheme::of(parent).scheme.primary : VireoTheme::of(parent).scheme.onSurfaceVariant;
  button->setIcon(QIcon(iconPixmap(glyph, filled, tint, 24, tip.left(1))));
  button->setIconSize(QSize(24, 24));
  return button;
}

// The default button of a connection ("" for the built-in storage).
QToolButton* defaultButton(const QString& identifier, bool isDefault, const char* name, QWidget* parent) {
  const AppLocalizations& l = AppLocalizations::of(parent);
  QToolButton* button = toolButton(iconGlyph("storage.default"), isDefault,
                                   isDefault ? l.defaultConnection() : l.notDefaultConnection(), name, parent);
  button->setCheckable(true);
  button->setChecked(isDefault);
  QObject::connect(button, &QToolButton::clicked, button, [button, identifier](bool) {
    // A click on a checkable button toggles it first, so clicking the current default would
    // uncheck it. Checking it again keeps one default chosen; setChecked does not emit clicked, so
    // the handler does not run twice.
    button->setChecked(true);
    changeSettings(button, QStringLiteral("Change the default connection"),
                   [identifier](SettingsCubit& cubit) { return cubit.setDefaultRemote(identifier); });
  });
  return button;
}

// The parameters are taken by value so that the coroutine keeps its own copies while it is
// suspended. The guarded pointer turns null if the row is destroyed in the meantime.
QCoro::Task<> confirmAndDelete(QPointer<QWidget> row, QString identifier) {
  auto deleting = deleteConnectionAsked(row, identifier);
  co_await deleting;
}

// The rows of the connections, made afresh from every record.
class ConnectionListView : public QScrollArea {
 public:
  // The first rows come from the record passed in, later ones from the subscription. Where no
  // environment or cubit is found, the list stays as first built.
  ConnectionListView(QWidget* context, const S& settings) : QScrollArea(context) {
    setObjectName(QStringLiteral("connectionList"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    rebuild(settings);
    if (const SettingsEnvironment* environment = settingsEnvironmentOf(context); environment && environment->settings) {
      subscription_ = environment->settings->subscribe([this](const S& next) { rebuild(next); });
    }
  }
  // The callback captures a bare `this`, so it must be cancelled before the view is gone.
  ~ConnectionListView() override { subscription_.cancel(); }

 private:
  // Fills a complete new widget first and swaps it in at the end. Nothing of the old rows is
  // reused, so state kept only in a row would be lost with each record.
  void rebuild(const S& settings) {
    const AppLocalizations& l = AppLocalizations::of(this);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    if (settings.connections().empty()) {
      auto* none = new QLabel(l.noConnections(), list);
      none->setObjectName(QStringLiteral("noConnections"));
      none->setAlignment(Qt::AlignCenter);
      column->addWidget(none, 1);
    }
    for (const ExternalStorage& connection : settings.connections()) {
      // Copied out of the record because the handlers below run after the loop, when the reference
      // to the connection may no longer be valid.
      const QString identifier = connection.identifier();
      const QString label = connection.label();
      const bool dav = connection.is<DavRemoteStorage>();
      auto* row = new VireoListTile(label, list);
      row->setObjectName(QStringLiteral("connectionRow"));
      row->setProperty("connectionIdentifier", identifier);
      row->setLeadingIcon(connectionIconOf(connection.icon(), dav, this));
      QStringList notes;
      if (dav && isConnectionEncryptionEnabled(connection)) notes << l.documentEncryptionEnabled();
      // Without a keyring: whether this run has the password.
      if (const QString run = runPasswordNote(connection, this); !run.isEmpty()) notes << run;
      // With both notes the subtitle shows them on one line with a dot between; with neither, no
      // subtitle is set.
      if (!notes.isEmpty()) row->setSubtitle(notes.join(QStringLiteral(" · ")));
      auto* buttons = new QWidget(row);
      auto* end = new QHBoxLayout(buttons);
      end->setContentsMargins(0, 0, 0, 0);
      end->addWidget(defaultButton(identifier, identifier == settings.defaultRemote(), "connectionDefault", buttons));
      QToolButton* remove = toolButton(iconGlyph("property.delete"), false, l.delete_(), "connectionDelete", buttons);
      // The confirmation can still be open when a new record replaces the rows, so the handler
      // passes on a guarded pointer instead of the bare row.
      QPointer<QWidget> shown(row);
      connect(remove, &QToolButton::clicked, row, [shown, identifier] {
        detach(confirmAndDelete(shown, identifier), QStringLiteral("Delete a connection"));
      });
      end->addWidget(remove);
      row->setTrailing(buttons);
      connect(row, &VireoListTile::tapped, row, [row, identifier] { openConnectionSettings(row, identifier); });
      column->addWidget(row);
    }
    column->addStretch(1);
    // The old rows go once the event that changed the record is over.
    if (QWidget* old = takeWidget()) old->deleteLater();
    // QScrollArea deletes a widget it still holds as soon as another is set, which could destroy
    // the button whose click is being handled. The old list therefore has to be taken out before
    // this call.
    setWidget(list);
  }

  Subscription subscription_;
};

void openKindSheet(QWidget* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  const SettingsEnvironment* environment = settingsEnvironmentOf(context);
  if (!environment || !environment->settings) return;
  SettingsCubit* settings = environment->settings;
  QList<QWidget*> tiles;
  // The tiles must exist before the sheet that shows them, while their handlers need the sheet.
  // Each tile is kept with its kind until the second loop can connect it.
  std::vector<std::pair<VireoListTile*, bool>> kinds;
  for (const ExternalStorage& kind : getSupportedStorages()) {
    const bool dav = kind.is<DavRemoteStorage>();
    auto* tile = new VireoListTile(externalStorageLocalizedTypeName(kind, context));
    tile->setObjectName(dav ? QStringLiteral("addDavConnection") : QStringLiteral("addLocalConnection"));
    tile->setLeadingIcon(connectionKindIcon(dav, context));
    tiles << tile;
    kinds.emplace_back(tile, dav);
  }
  auto* sheet = new BottomSheet(context->window(), l.addConnection(), tiles);
  sheet->setObjectName(QStringLiteral("addConnectionSheet"));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QWidget> window(context->window());
  for (const auto& [tile, dav] : kinds) {
    // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
    const bool isDav = dav;
    QObject::connect(tile, &VireoListTile::tapped, sheet, [sheet, window, settings, isDav] {
      // The sheet closes first and deletes itself, so the dialog is opened on the window beneath
      // it, provided that still exists. The cubit is held by bare pointer and has to outlive the
      // sheet.
      sheet->accept();
      if (window) openAddConnectionDialog(window, *settings, isDav);
    });
  }
  sheet->open();
}

std::shared_ptr<SettingsPageNode> buildConnectionsSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::connections);
  page->icon = settingsIcon(SettingsGlyph::connections);
  page->appBarBuilder = quilletSettingsAppBar;
  SettingsVireoSection<S> content;
  content.useCard = false;
  content.fillPage = true;
  content.builder = [](SettingsVireoContext context, const S& settings, QWidget* standard) -> QWidget* {
    auto* list = new ConnectionListView(context, settings);
    // The list takes the place of the standard content. Making that widget a hidden child keeps it
    // out of sight and ties its lifetime to the list.
    standard->setParent(list);
    standard->hide();
    return list;
  };
  page->sections.add(QStringLiteral("content"), content);
  page->actionsBuilder = [](SettingsVireoContext context, const S& settings) {
    const AppLocalizations& l = AppLocalizations::of(context);
    QToolButton* help = toolButton(iconGlyph("property.help"), false, l.help(), "connectionsHelp", context);
    QObject::connect(help, &QToolButton::clicked, help,
                     [help] { openHelp(help, {QStringLiteral("storage")}, QStringLiteral("remote")); });
    // The built-in storage has no row in the list, so its default button sits among the page's
    // actions.
    return QList<QWidget*>{help, defaultButton(QString(), settings.defaultRemote().isEmpty(), "localDefault", context)};
  };
  page->floatingActionButtonBuilder = [](SettingsVireoContext context, const S&) -> QWidget* {
    auto* add = new QPushButton(iconOf(iconGlyph("toolbar.add"), VireoTheme::of(context).scheme.onPrimary, 24,
                                       QStringLiteral("+")),
                                AppLocalizations::of(context).addConnection());
    add->setObjectName(QStringLiteral("addConnection"));
    add->setProperty("vireoVariant", QStringLiteral("filled"));
    QObject::connect(add, &QPushButton::clicked, add, [add] { openKindSheet(add); });
    return add;
  };
  return page;
}

}  // namespace

// One node serves the whole run; the list itself is made anew by the section's builder, with the
// context and record of that moment.
std::shared_ptr<SettingsPageNode> connectionsSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildConnectionsSettingsPage();
  return page;
}

}  // namespace quillet
