/*
 * Checks the settings tree without any view: how search text is normalised, how hits are scored
 * and ordered, which flat ids the tree yields and how page ids and option keys resolve. The
 * fixture pairs the shared test tree with a settings value and a bare widget that serves as
 * context. Settings go in with each search or flatten call, so a test changes a field and asks
 * again, with no refresh step in between. The ids seen in the hits are the same ones that the flat
 * list spells out.
 */
#include "kit_test_support.h"
#include "settings_test_tree.h"

#include <QWidget>

namespace quillet {
namespace {

using settings_test::T;

struct SettingsTreeFixture : ::testing::Test {
  // Declared ahead of the widget because members are built in this order and destroyed in reverse,
  // and a QWidget needs the application object for its whole life.
  test_support::KitApp app;
  QWidget context;
  SettingsVireoTree<T> tree = settings_test::testTree();
  T settings;

  // "id score" per hit, best first.
  std::vector<std::string> ranked(const QString& query) {
    std::vector<std::string> out;
    for (const auto& hit : tree.search(&context, settings, query)) {
      // A hit on a page or a section heading has no settingId and is printed with its pageId, so
      // both "Inputs" and "Inputs / Mouse" end in the id inputs.
      const QString id = hit.settingId.value_or(hit.pageId);
      out.push_back((hit.breadcrumb(&context) + QStringLiteral(" | ") + id + QLatin1Char(' ') +
                     QString::number(hit.score))
                        .toStdString());
    }
    return out;
  }
};

// A run of other characters becomes one space and is dropped at either end: the space and bracket
// before "beta" give one space, the ")!" after it nothing. Letters are not limited to ASCII, so ö
// and ß stay, while _ and № together count as one gap.
TEST(SettingsVireoNormalizer, LowersAndFoldsEverythingButLettersAndDigits) {
  EXPECT_EQ(defaultSettingsVireoTextNormalizer(QStringLiteral("Dark-Mode (beta)!")), QStringLiteral("dark mode beta"));
  EXPECT_EQ(defaultSettingsVireoTextNormalizer(QStringLiteral("  Größe_№2  ")), QStringLiteral("größe 2"));
  EXPECT_EQ(defaultSettingsVireoTextNormalizer(QStringLiteral("!!")), QString());
}

// Token scores add up. "dark" as a title prefix gives 90, and "mode mode" gives 140, so "mode"
// inside the title is worth 70 and "dark mode" makes 160. A repeated token counts again, and a
// token that is found nowhere drops the hit, as "mouse xyz" shows. A whole title such as "inputs"
// gives 120.
TEST_F(SettingsTreeFixture, QueriesRankTheirHitsByScoreThenBreadcrumb) {
  struct Case {
    const char* query;
    std::vector<std::string> hits;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"!!", {}},
      // A prefix of the title, then a second token inside it.
      {"dark", {"General / Dark mode | general.appearance.darkMode 90"}},
      {"dark mode", {"General / Dark mode | general.appearance.darkMode 160"}},
      {"mode mode", {"General / Dark mode | general.appearance.darkMode 140"}},
      // Description and help; every token must be found.
      {"colours", {"General / Dark mode | general.appearance.darkMode 25"}},
      {"switches", {"General / Dark mode | general.appearance.darkMode 40"}},
      {"mouse xyz", {}},
      // Keywords: the first keyword that scores decides.
      {"pointer", {"General / Advanced / Mouse speed | general.advanced.more.setting0 50"}},
      {"curs", {"General / Advanced / Mouse speed | general.advanced.more.setting0 35"}},
      // From the path: the page's name; equal scores by breadcrumb.
      {"inputs",
       {"Inputs | inputs 120", "Inputs / Invert | inputs.mouse.setting1 35", "Inputs / Mouse | inputs 35",
        "Inputs / Sensitivity | inputs.mouse.setting0 35"}},
      // Options are found under their setting, and by their setting's name.
      {"autosave",
       {"Behaviors / Autosave | behaviors.main.setting0 120",
        "General / Autosave choice | general.input.setting2 90",
        "General / Autosave choice / Always | general.input.setting2 20",
        "General / Autosave choice / Never | general.input.setting2 20"}},
      {"always",
       {"General / Autosave choice / Always | general.input.setting2 120",
        "General / Startup / Always | general.appearance.setting1 120"}},
      // Excluded options, hidden settings and disabled pages are not found.
      {"buttons", {}},
      {"ghost", {}},
      {"secret", {}},
  };
  // The query is streamed so that a failure names its row, and EXPECT lets the remaining rows run.
  for (const Case& c : cases) EXPECT_EQ(ranked(QString::fromUtf8(c.query)), c.hits) << c.query;
}

// A setting without its own id is named by its position in the section, so hiding one must not
// renumber those after it: setting3 keeps its number while setting2 is hidden. An option appends
// its value key to its setting's id, but its settingId stays that of the setting.
TEST_F(SettingsTreeFixture, FlatIdsCountEverySettingOfTheirSection) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : tree.flatten(&context, settings)) {
    entries.emplace_back(entry.id.toStdString(), entry.settingId.value_or(QStringLiteral("-")).toStdString());
  }
  // The order matters too: a page comes first, options directly follow their setting, and the
  // sub-page general.advanced comes after the sections of its parent. The section general.input
  // adds no entry of its own, yet its key is part of its settings' ids.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"general", "-"},
      {"general.appearance", "-"},
      {"general.appearance.darkMode", "general.appearance.darkMode"},
      {"general.appearance.setting1", "general.appearance.setting1"},
      {"general.appearance.setting1.never", "general.appearance.setting1"},
      {"general.appearance.setting1.always", "general.appearance.setting1"},
      // The hidden list at position 2 is skipped, and still counted.
      {"general.appearance.setting3", "general.appearance.setting3"},
      {"general.appearance.setting3.1.0", "general.appearance.setting3"},
      {"general.appearance.setting3.1.5", "general.appearance.setting3"},
      {"general.input.setting0", "general.input.setting0"},
      {"general.input.setting1", "general.input.setting1"},
      {"general.input.setting1.none", "general.input.setting1"},
      {"general.input.setting1.one", "general.input.setting1"},
      {"general.input.setting2", "general.input.setting2"},
      {"general.input.setting2.never", "general.input.setting2"},
      {"general.input.setting2.always", "general.input.setting2"},
      {"general.advanced", "-"},
      {"general.advanced.more.setting0", "general.advanced.more.setting0"},
      {"inputs", "-"},
      {"inputs.mouse", "-"},
      {"inputs.mouse.setting0", "inputs.mouse.setting0"},
      {"inputs.mouse.setting1", "inputs.mouse.setting1"},
      {"behaviors", "-"},
      {"behaviors.main.setting0", "behaviors.main.setting0"},
  };
  EXPECT_EQ(entries, expected);

  // A shown hidden setting brings its options along.
  settings.showHidden = true;
  bool found = false;
  for (const auto& entry : tree.flatten(&context, settings)) found |= entry.id == "general.appearance.setting2.ghost";
  EXPECT_TRUE(found);
}

TEST_F(SettingsTreeFixture, PageIdsResolvePartByPart) {
  // Compares the page pointers, so the lookup has to return the page held by the tree and not an
  // equal copy. The first part is looked up among the top-level pages, which is why "advanced"
  // alone gives null.
  EXPECT_EQ(tree.pageById(QStringLiteral("general.advanced")), *(*tree.pages.find("general"))->subPages.find("advanced"));
  EXPECT_EQ(tree.pageById(QStringLiteral("general.missing")), nullptr);
  EXPECT_EQ(tree.pageById(QStringLiteral("advanced")), nullptr);
  EXPECT_EQ(tree.pageById(QString()), nullptr);
  // A disabled page still resolves; only the search and lists leave it out.
  EXPECT_NE(tree.pageById(QStringLiteral("secret.child")), nullptr);
}

TEST_F(SettingsTreeFixture, NodesKeepKeywordOrderAndCountMissingTestsAsEnabled) {
  SettingsVireoBoolSetting<T> node;
  EXPECT_TRUE(node.getKeywords(&context).isEmpty());
  node.keywords = {QStringLiteral("fixed")};
  node.keywordsBuilder = [](SettingsVireoContext) { return QStringList{QStringLiteral("built")}; };
  EXPECT_EQ(node.getKeywords(&context), (QStringList{QStringLiteral("fixed"), QStringLiteral("built")}));
  EXPECT_TRUE(node.isEnabled(&context, settings));
  // An enabled callback that returns an empty optional counts the same as having no callback.
  node.enabled = [](SettingsVireoContext, const T&) { return std::optional<bool>(); };
  EXPECT_TRUE(node.isEnabled(&context, settings));
  // A bool setting offers no option entries; a multi-select all of its
  // options whatever is chosen.
  EXPECT_TRUE(node.buildOptionSearchNodes(settings).empty());
  // No value callback is set, so the three nodes can come from the options alone.
  SettingsVireoMultiSelectSetting<T, int> multi;
  multi.options = {settings_test::option("a", 1, "A"), settings_test::option("b", 2, "B"),
                   settings_test::option("c", 3, "C")};
  EXPECT_EQ(multi.buildOptionSearchNodes(settings).size(), 3u);
}

// These keys form the last part of an option's flat id. A whole double keeps its ".0", so 1.0 ends
// an id as "setting3.1.0", and such an id cannot be split back into its parts at the dots. Strings
// pass unchanged, case and hyphen included.
TEST(SettingsVireoValueKey, NamesConstantsAndWritesNumbers) {
  EXPECT_EQ(settingsVireoValueKey(settings_test::Startup::never), QStringLiteral("never"));
  EXPECT_EQ(settingsVireoValueKey(1.0), QStringLiteral("1.0"));
  EXPECT_EQ(settingsVireoValueKey(1.5), QStringLiteral("1.5"));
  EXPECT_EQ(settingsVireoValueKey(3), QStringLiteral("3"));
  EXPECT_EQ(settingsVireoValueKey(QStringLiteral("pt-BR")), QStringLiteral("pt-BR"));
}

}  // namespace
}  // namespace quillet
