#pragma once

#include <tov_file_system_api/location/asset_location.h>

#include <QMap>
#include <QString>

#include <any>
#include <optional>
#include <vector>

namespace quillet {

// What a route hands to the editor page.
struct ProjectPageOptions {
  bool absolute = false;
  bool isNew = false;
  AssetLocation location = AssetLocation::local(QString());
  std::optional<QString> directory;
  // The query of "/embed", for the embedding's options.
  std::optional<QMap<QString, QString>> embedding;
  QString type;
  std::any data;
  std::optional<QString> url;
  std::any collaborationSettings;
};

// The extra data of "/connect" from the connect dialog: the address to
// join travels here rather than in the route's query, so no location the
// router keeps holds a relay room's key or a server's session secret.
struct CollaborationJoin {
  QString url;
  // A CollaborationSettings for the session, or nothing.
  std::any settings;
};

enum class RoutePage { home, settings, settingsDetails, connectionSettings, project, intent, error };

struct RouteMatch {
  RoutePage page = RoutePage::error;
  // The route's name; empty for the routes without one.
  QString name;
  // The pattern that matched, such as "/local/:path(.*)".
  QString pattern;
  // settingsDetails: the page id ("inputs.keyboard"); connectionSettings: the connection's id.
  QString id;
  // settingsDetails: the setting to highlight, when the navigation handed one over.
  std::optional<QString> highlight;
  ProjectPageOptions project;
  // error: the routing error's text.
  QString error;
};

// The keys of the settings tree's pages with their sub-pages, in order (the
// settings screens' tree holds the same; a test keeps them equal).
struct SettingsTreePage {
  QString key;
  std::vector<SettingsTreePage> children;
};
const std::vector<SettingsTreePage>& settingsRouteKeys();

struct SettingsRoute {
  QString path;  // "settings/inputs/keyboard", "settings/connections/:id"
  QString id;    // "inputs.keyboard"; for a connection route the parent's id
  bool connection = false;
};
// Every settings route of the tree, in order, all at one level.
std::vector<SettingsRoute> buildSettingsRoutes(const std::vector<SettingsTreePage>& tree);

// Every route pattern in the order they are tried.
std::vector<QString> routePatterns();

// The route that opens a stored file: "/native?path=…" for a file outside
// every connection, "/remote/<connection>/<path>" inside one, else
// "/local/<path>"; each with "type" when the extension names a file type.
QString openFileRoute(const AssetLocation& location);

// Resolves a route text with the value handed over by the navigation (empty
// when none). `defaultRemote` is the connection of "/new" without a query.
RouteMatch matchRoute(const QString& location, const std::any& extra, const QString& defaultRemote);

}  // namespace quillet
