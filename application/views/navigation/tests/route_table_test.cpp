/*
 * Checks route matching from both sides: a table of locations is resolved and compared field by
 * field, and routes made from file locations are resolved again to see that they lead back to the
 * same file. Separate tests cover what a parameterised case cannot hold, such as values handed
 * over with the navigation, the embed query and the order of the patterns. Most checks go through
 * matchRoute, with no page or widget created.
 */
#include <application/views/navigation/route_table.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Trailing members may be left out of a case: strings are then empty and flags false, so an error
// case states only its name, location, page and an empty route name.
struct RouteCase {
  const char* name;
  QString location;
  RoutePage page;
  QString routeName;
  QString remote;  // project routes: the location's connection and path
  QString path;
  bool absolute = false;
  bool isNew = false;
  QString id;  // settings routes
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of the
// object's raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class RouteTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTable, ResolvesTheLocation) {
  const RouteCase& c = GetParam();
  // The default connection has a name of its own, so the "/new" cases show whether it was used or
  // overridden.
  const RouteMatch match = matchRoute(c.location, {}, QStringLiteral("dav1"));
  EXPECT_EQ(match.page, c.page) << match.error.toStdString();
  EXPECT_EQ(match.name, c.routeName);
  if (c.page == RoutePage::project) {
    EXPECT_EQ(match.project.location.remote(), c.remote);
    EXPECT_EQ(match.project.location.path(), c.path);
    EXPECT_EQ(match.project.absolute, c.absolute);
    EXPECT_EQ(match.project.isNew, c.isNew);
    // Holds for the native routes too: the absolute mark is carried by the options, not by the
    // location.
    EXPECT_FALSE(match.project.location.absolute());
  }
  // The id is compared only on the pages that set it.
  if (c.page == RoutePage::settingsDetails || c.page == RoutePage::connectionSettings) {
    EXPECT_EQ(match.id, c.id);
  }
}

using P = RoutePage;
// Case names become part of the test names, so they must be unique and made of letters, digits or
// underscores. Some cases differ in one detail: "newRemote" has "remote=" present but empty, which
// overrides "dav1", while "newDefault" leaves it out. "nativePath" gains a leading slash that
// "nativeQuery" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteTable,
    ::testing::Values(
        RouteCase{"home", "/", P::home, "home"}, RouteCase{"settings", "/settings", P::settings, ""},
        RouteCase{"settingsKeyboard", "/settings/inputs/keyboard", P::settingsDetails, "", "", "", false, false,
                  "inputs.keyboard"},
        RouteCase{"settingsPersistence", "/settings/behaviors/persistence", P::settingsDetails, "", "", "", false,
                  false, "behaviors.persistence"},
        RouteCase{"connection", "/settings/connections/abc", P::connectionSettings, "connection", "", "", false, false,
                  "abc"},
        RouteCase{"connections", "/settings/connections", P::settingsDetails, "", "", "", false, false, "connections"},
        RouteCase{"localNested", "/local/notes/2024/a.qlet", P::project, "local", "", "notes/2024/a.qlet"},
        RouteCase{"localEncoded", "/local/x%20y%231.qlet", P::project, "local", "", "x y#1.qlet"},
        RouteCase{"remote", "/remote/my%20dav/notes/a.qlet", P::project, "remote", "my dav", "notes/a.qlet"},
        RouteCase{"nativePath", "/native/C:/x/y.pdf", P::project, "native-path", "", "/C:/x/y.pdf", true},
        RouteCase{"nativeQuery", "/native?path=C:/x/y.pdf", P::project, "native", "", "C:/x/y.pdf", true},
        RouteCase{"nativeEncodedQuery", "/native?path=%2Ftmp%2Fa%26b.qlet", P::project, "native", "", "/tmp/a&b.qlet",
                  true},
        RouteCase{"newDefault", "/new", P::project, "new", "dav1", "", false, true},
        RouteCase{"newPath", "/new?path=/a.qlet", P::project, "new", "dav1", "/a.qlet", false, false},
        RouteCase{"newEmptyPath", "/new?path=", P::project, "new", "dav1", "", false, true},
        RouteCase{"newRemote", "/new?remote=&path=%2Fnotes%2Fa.qlet", P::project, "new", "", "/notes/a.qlet"},
        RouteCase{"connect", "/connect?url=ws://h:28005", P::project, "connect", "", ""},
        RouteCase{"embed", "/embed?save=false", P::project, "embed", "", ""},
        RouteCase{"intent", "/intent", P::intent, ""}, RouteCase{"nothing", "/nothing", P::error, ""},
        RouteCase{"settingsUnknown", "/settings/nothing", P::error, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RouteTable, NewWithAHandedOverValueIsNewAndCarriesIt) {
  // The same location without a value is not new, as the "newPath" case shows; here the bytes
  // alone make the difference.
  const RouteMatch match = matchRoute(QStringLiteral("/new?path=/a.qlet"), QByteArray("bytes"), QString());
  EXPECT_TRUE(match.project.isNew);
  // This form of any_cast throws when the type differs, so the check covers the type as well as
  // the content.
  EXPECT_EQ(std::any_cast<QByteArray>(match.project.data), "bytes");
  // QStringLiteral matters: the match looks for a QString, and a plain literal would be stored as
  // a character pointer and ignored.
  const RouteMatch setting = matchRoute(QStringLiteral("/settings/view"), QStringLiteral("zoomStep"), QString());
  EXPECT_EQ(setting.highlight, "zoomStep");
}

TEST(RouteTable, EmbedAndConnectPassTheirQueryOn) {
  const RouteMatch embed = matchRoute(QStringLiteral("/embed?save=false&theme=dark&fileName=a%20b"), {}, QString());
  ASSERT_TRUE(embed.project.embedding);
  EXPECT_EQ(embed.project.embedding->value("save"), "false");
  // Values arrive decoded, "a%20b" as "a b", so the embedding must not decode them again.
  EXPECT_EQ(embed.project.embedding->value("fileName"), "a b");
  const RouteMatch connect = matchRoute(QStringLiteral("/connect?url=ws%3A%2F%2Fh%3A28005"), {}, QString());
  EXPECT_EQ(connect.project.url, "ws://h:28005");
  // From the connect dialog the address comes as data, out of the location.
  const RouteMatch joined = matchRoute(
      QStringLiteral("/connect"), CollaborationJoin{.url = "fenrow+wss://r/#cm9vbQ==:a2V5", .settings = {}}, QString());
  // The address is taken over unchanged, with no decoding or splitting at the "#".
  EXPECT_EQ(joined.project.url, "fenrow+wss://r/#cm9vbQ==:a2V5");
  // A join is unpacked into the url and the settings, so nothing remains to be passed on as the
  // page's data.
  EXPECT_FALSE(joined.project.data.has_value());
}

TEST(RouteTable, TheUnknownLocationIsNamedInTheError) {
  EXPECT_TRUE(matchRoute(QStringLiteral("/nothing"), {}, QString()).error.contains("/nothing"));
}

TEST(RouteTable, SettingsRoutesFollowTheTreeAtOneLevel) {
  std::vector<QString> paths;
  for (const SettingsRoute& route : buildSettingsRoutes(settingsRouteKeys())) paths.push_back(route.path);
  // Pages come before their sub-pages, and the ":id" entry follows directly after the
  // "connections" page it belongs to.
  EXPECT_EQ(paths, (std::vector<QString>{"settings/general", "settings/data", "settings/behaviors",
                                         "settings/behaviors/persistence", "settings/inputs", "settings/inputs/mouse",
                                         "settings/inputs/touch", "settings/inputs/keyboard", "settings/inputs/stylus",
                                         "settings/personalization", "settings/view", "settings/connections",
                                         "settings/connections/:id", "settings/experiments", "settings/logs"}));
  const auto patterns = routePatterns();
  EXPECT_EQ(patterns.front(), "/");
  // Only the last eight are compared here, as the settings patterns before them follow from the
  // list above. The order is part of the check: "/native" has to precede "/native/:path(.*)",
  // which would also match it.
  EXPECT_EQ(std::vector<QString>(patterns.end() - 8, patterns.end()),
            (std::vector<QString>{"/new", "/connect", "/local/:path(.*)", "/remote/:remote/:path(.*)", "/native",
                                  "/native/:path(.*)", "/embed", "/intent"}));
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

TEST(RouteTable, OpenFileRoutesLeadBackToTheirFile) {
  struct Case {
    AssetLocation location;
    QString route;
  };
  // The names hold characters that need encoding: a space, a percent sign and an ampersand.
  // "100%.pdf" must become "100%25.pdf", or the percent sign would be read as the start of an
  // escape. The folder has no file type and so gets no query.
  const std::vector<Case> cases{
      {AssetLocation::local("notes/a b.qlet"), "/local/notes/a%20b.qlet?type=note"},
      {AssetLocation({.remote = "work", .path = "/plans/100%.pdf"}), "/remote/work/plans/100%25.pdf?type=pdf"},
      {AssetLocation({.path = "/home/me/x&y.qlet", .absolute = true}),
       "/native?path=%2Fhome%2Fme%2Fx%26y.qlet&type=note"},
      {AssetLocation::local("folder"), "/local/folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route.toStdString());
    EXPECT_EQ(openFileRoute(c.location), c.route);
    const RouteMatch match = matchRoute(openFileRoute(c.location), {}, QString());
    ASSERT_EQ(match.page, RoutePage::project);
    // Inside a connection the route drops the leading slash, so "/plans/100%.pdf" comes back as
    // "plans/100%.pdf"; an absolute path travels in the query and keeps its slash.
    EXPECT_EQ(match.project.location.path(),
              c.location.absolute() ? c.location.path() : c.location.pathWithoutLeadingSlash());
    EXPECT_EQ(match.project.location.remote(), c.location.remote());
    EXPECT_EQ(match.project.absolute, c.location.absolute());
  }
}

}  // namespace
}  // namespace quillet
