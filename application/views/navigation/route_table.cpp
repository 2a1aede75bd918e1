/*
 * Turns a location text into the page to show with its options, and a stored file's location back
 * into such a text. The table is built anew for each lookup: an entry pairs an anchored
 * expression, made from its pattern, with a function that fills the result from the captures, the
 * query and the handed-over value. Entries are tried in order and the first match wins, so their
 * order matters. Paths are matched while still percent-encoded and captures are decoded
 * afterwards, so an encoded slash stays inside its segment. The settings entries are generated
 * from a static tree of keys.
 */
#include <application/views/navigation/route_table.h>

#include <application/cubits/settings/collaboration_settings.h>
#include <quillet_api/helpers/asset_file_type.h>

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace quillet {

namespace {

QString decoded(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

struct RouteDefinition {
  QString pattern;
  QString name;
  QRegularExpression expression;
  std::function<void(RouteMatch&, const QRegularExpressionMatch&, const QUrlQuery&, const std::any&)> build;
};

// "/settings/connections/:id" -> ^/settings/connections/([^/]+)/?$; a
// parameter written ":name(.*)" takes the rest, "/" included, and may be empty.
QRegularExpression patternExpression(const QString& pattern) {
  // The loop below would give "^//?$" for the root, which refuses an empty path; this form takes
  // both "" and "/".
  if (pattern == QStringLiteral("/")) return QRegularExpression(QStringLiteral("^/?$"));
  QString expression = QStringLiteral("^");
  for (const QString& segment : pattern.mid(1).split(QLatin1Char('/'))) {
    if (segment.endsWith(QStringLiteral("(.*)"))) {
      // The slash belongs to the optional group, so "/local" matches as well as "/local/a/b"; the
      // capture is then empty.
      expression += QStringLiteral("(?:/(.*))?");
    } else if (segment.startsWith(QLatin1Char(':'))) {
      expression += QStringLiteral("/([^/]+)");
    } else {
      expression += QLatin1Char('/') + QRegularExpression::escape(segment);
    }
  }
  // A trailing slash is tolerated, so "/settings/" is "/settings"; a rest parameter already takes
  // it into its capture.
  if (!pattern.endsWith(QStringLiteral("(.*)"))) expression += QStringLiteral("/?");
  return QRegularExpression(expression + QLatin1Char('$'));
}

// Keeps an absent key apart from an empty value: "remote=" gives an empty string, which callers do
// not replace by their default.
std::optional<QString> queryValue(const QUrlQuery& query, const QString& key) {
  if (!query.hasQueryItem(key)) return std::nullopt;
  return query.queryItemValue(key, QUrl::FullyDecoded);
}

ProjectPageOptions projectOf(const QString& remote, const QString& path, const QUrlQuery& query,
                             const std::any& extra) {
  ProjectPageOptions options;
  options.location = AssetLocation({.remote = remote, .path = path});
  options.type = queryValue(query, QStringLiteral("type")).value_or(QString());
  options.data = extra;
  return options;
}

std::vector<RouteDefinition> buildRoutes(const QString& defaultRemote) {
  std::vector<RouteDefinition> routes;
  // The expression must be made before the pattern is moved into the entry.
  auto add = [&routes](QString pattern, QString name, auto build) {
    QRegularExpression expression = patternExpression(pattern);
    routes.push_back({std::move(pattern), std::move(name), std::move(expression), std::move(build)});
  };
  using Match = const QRegularExpressionMatch&;
  using Query = const QUrlQuery&;
  using Extra = const std::any&;

  add(QStringLiteral("/"), QStringLiteral("home"),
      [](RouteMatch& r, Match, Query, Extra) { r.page = RoutePage::home; });
  add(QStringLiteral("/settings"), QString(), [](RouteMatch& r, Match, Query, Extra) { r.page = RoutePage::settings; });
  for (const SettingsRoute& route : buildSettingsRoutes(settingsRouteKeys())) {
    if (route.connection) {
      add(QLatin1Char('/') + route.path, QStringLiteral("connection"), [](RouteMatch& r, Match m, Query, Extra) {
        r.page = RoutePage::connectionSettings;
        r.id = decoded(m.captured(1));
      });
    } else {
      add(QLatin1Char('/') + route.path, QString(), [id = route.id](RouteMatch& r, Match, Query, Extra extra) {
        r.page = RoutePage::settingsDetails;
        r.id = id;
        // The pointer form of any_cast gives null for another type, so a value that is not a
        // QString is ignored rather than thrown on.
        if (const auto* text = std::any_cast<QString>(&extra)) r.highlight = *text;
      });
    }
  }
  add(QStringLiteral("/new"), QStringLiteral("new"), [defaultRemote](RouteMatch& r, Match, Query query, Extra extra) {
    const QString path = queryValue(query, QStringLiteral("path")).value_or(QString());
    r.project = projectOf(queryValue(query, QStringLiteral("remote")).value_or(defaultRemote), path, query, extra);
    // projectOf has just read a "type" from the query; this route does not hand one on.
    r.project.type.clear();
    r.project.directory = queryValue(query, QStringLiteral("directory"));
    // "/new?path=/a.qlet" alone names an existing document; with a handed-over value, or with
    // "path=" left empty, the document is new.
    r.project.isNew = extra.has_value() || path.isEmpty();
  });
  add(QStringLiteral("/connect"), QStringLiteral("connect"), [](RouteMatch& r, Match, Query query, Extra extra) {
    r.project.url = queryValue(query, QStringLiteral("url"));
    // The order of the tests decides where the value goes: a join replaces the query's url and
    // brings its own settings, bare settings are passed on whole, and anything else becomes the
    // page's data.
    if (const auto* join = std::any_cast<CollaborationJoin>(&extra)) {
      r.project.url = join->url;
      r.project.collaborationSettings = join->settings;
    } else if (std::any_cast<CollaborationSettings>(&extra)) {
      r.project.collaborationSettings = extra;
    } else {
      r.project.data = extra;
    }
  });
  add(QStringLiteral("/local/:path(.*)"), QStringLiteral("local"),
      [](RouteMatch& r, Match m, Query query, Extra extra) {
        r.project = projectOf(QString(), decoded(m.captured(1)), query, extra);
      });
  add(QStringLiteral("/remote/:remote/:path(.*)"), QStringLiteral("remote"),
      [](RouteMatch& r, Match m, Query query, Extra extra) {
        r.project = projectOf(decoded(m.captured(1)), decoded(m.captured(2)), query, extra);
      });
  // Must stand before "/native/:path(.*)", whose optional tail would match a plain "/native" too.
  add(QStringLiteral("/native"), QStringLiteral("native"), [](RouteMatch& r, Match, Query query, Extra extra) {
    // The file browser's record of its last imported file is not kept yet,
    // so a navigation without a path opens no file of its own.
    r.project = projectOf(QString(), queryValue(query, QStringLiteral("path")).value_or(QString()), query, extra);
    // The flag is set on the options; the location itself is built without it.
    r.project.absolute = true;
  });
  add(QStringLiteral("/native/:path(.*)"), QStringLiteral("native-path"), [](RouteMatch& r, Match m, Query, Extra) {
    QString path = decoded(m.captured(1));
    // The slash after "/native" is not part of the capture, so "/native/C:/x/y.pdf" captures
    // "C:/x/y.pdf" and becomes "/C:/x/y.pdf".
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
    r.project.location = AssetLocation({.path = path});
    r.project.absolute = true;
  });
  add(QStringLiteral("/embed"), QStringLiteral("embed"), [](RouteMatch& r, Match, Query query, Extra extra) {
    QMap<QString, QString> embedding;
    // A key given twice keeps its last value, since insert replaces.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) embedding.insert(key, value);
    r.project.embedding = embedding;
    r.project.data = extra;
  });
  add(QStringLiteral("/intent"), QString(), [](RouteMatch& r, Match, Query, Extra) { r.page = RoutePage::intent; });
  return routes;
}

// Walks the tree depth first, parents before children, and extends two names on the way: "inputs"
// with "keyboard" gives the path "inputs/keyboard" and the id "inputs.keyboard".
void addSettingsRoutes(const std::vector<SettingsTreePage>& pages, const QString& parentPath, const QString& parentId,
                       std::vector<SettingsRoute>& out) {
  for (const SettingsTreePage& page : pages) {
    const QString path = parentPath.isEmpty() ? page.key : parentPath + QLatin1Char('/') + page.key;
    const QString id = parentId.isEmpty() ? page.key : parentId + QLatin1Char('.') + page.key;
    out.push_back({QStringLiteral("settings/") + path, id, false});
    addSettingsRoutes(page.children, path, id, out);
    if (page.key == QStringLiteral("connections")) {
      // The id stored here is the page's own, "connections"; the connection's id comes from the
      // capture when a location is matched.
      out.push_back({QStringLiteral("settings/") + path + QStringLiteral("/:id"), id, true});
    }
  }
}

}  // namespace

const std::vector<SettingsTreePage>& settingsRouteKeys() {
  static const std::vector<SettingsTreePage> tree = {
      {QStringLiteral("general"), {}},
      {QStringLiteral("data"), {}},
      {QStringLiteral("behaviors"), {{QStringLiteral("persistence"), {}}}},
      {QStringLiteral("inputs"),
       {{QStringLiteral("mouse"), {}},
        {QStringLiteral("touch"), {}},
        {QStringLiteral("keyboard"), {}},
        {QStringLiteral("stylus"), {}}}},
      {QStringLiteral("personalization"), {}},
      {QStringLiteral("view"), {}},
      {QStringLiteral("connections"), {}},
      {QStringLiteral("experiments"), {}},
      {QStringLiteral("logs"), {}},
  };
  return tree;
}

std::vector<SettingsRoute> buildSettingsRoutes(const std::vector<SettingsTreePage>& tree) {
  std::vector<SettingsRoute> routes;
  addSettingsRoutes(tree, QString(), QString(), routes);
  return routes;
}

std::vector<QString> routePatterns() {
  std::vector<QString> patterns;
  // The default remote only ends up inside the "/new" function, so an empty one leaves the
  // patterns unchanged.
  for (const RouteDefinition& route : buildRoutes(QString())) patterns.push_back(route.pattern);
  return patterns;
}

RouteMatch matchRoute(const QString& location, const std::any& extra, const QString& defaultRemote) {
  const QUrl url(location);
  // Kept encoded for matching: in "/local/x%20y%231.qlet" the capture is decoded later to "x
  // y#1.qlet".
  const QString path = url.path(QUrl::FullyEncoded);
  const QUrlQuery query(url);
  for (const RouteDefinition& route : buildRoutes(defaultRemote)) {
    const QRegularExpressionMatch match = route.expression.match(path);
    if (!match.hasMatch()) continue;
    RouteMatch result;
    // The default for entries whose function sets no page; the settings, home and intent entries
    // overwrite it.
    result.page = RoutePage::project;
    result.name = route.name;
    result.pattern = route.pattern;
    route.build(result, match, query, extra);
    return result;
  }
  // No entry matched: the page keeps its initial value, RoutePage::error.
  RouteMatch result;
  result.error = QStringLiteral("No page for the location %1").arg(location);
  return result;
}

QString openFileRoute(const AssetLocation& location) {
  QUrlQuery query;
  QString route;
  const QString path = location.pathWithoutLeadingSlash();
  if (location.absolute()) {
    route = QStringLiteral("/native");
    // The whole path is encoded, slashes included, so the ampersand in "x&y.qlet" becomes "%26"
    // and does not end the value.
    query.addQueryItem(QStringLiteral("path"), QString::fromUtf8(QUrl::toPercentEncoding(location.path())));
  } else if (!location.remote().isEmpty()) {
    // A slash in the connection's name is encoded, as the name must fit one segment; the path's
    // slashes stay, because the last parameter takes several segments.
    route = QStringLiteral("/remote/") + QString::fromUtf8(QUrl::toPercentEncoding(location.remote())) +
            QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
  } else {
    route = QStringLiteral("/local/") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
  }
  // Only the part after the first dot of the type's text is written; a location without a type,
  // such as "folder", gets no "type" item.
  if (const std::optional<AssetFileType> type = fileType(location))
    query.addQueryItem(QStringLiteral("type"), AssetFileTypeHelper::toString(*type).section(u'.', 1));
  const QString text = query.toString(QUrl::FullyEncoded);
  return text.isEmpty() ? route : route + QLatin1Char('?') + text;
}

}  // namespace quillet
