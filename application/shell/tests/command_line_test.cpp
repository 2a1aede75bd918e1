/*
 * Checks how arguments become a path option and positional files, and how these, the start-up
 * setting and the history decide the first route. The parsing cases need no disk, while the
 * location cases run on a temporary tree of real files, because the result depends on what exists
 * and where links lead. The data directory override is state shared by the whole process, so the
 * fixture clears it after each of its tests.
 */
#include <application/shell/command_line.h>
#include <application/shell/data_directory.h>

#include <application/cubits/settings/quillet_settings.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

struct ParseCase {
  const char* name;
  QStringList arguments;
  std::optional<QString> path;
  QStringList positional;
};

// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, ReadsThePathOptionAndThePositionalArguments) {
  const ParseCase& c = GetParam();
  const CommandLine line = parseCommandLine(c.arguments);
  EXPECT_EQ(line.path, c.path);
  EXPECT_EQ(line.positional, c.positional);
}

// The last argument turns each case name into the test's suffix, so names must be unique and free
// of spaces and dashes. After "--" even "-p" is positional, which leaves the path unset.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParse,
    ::testing::Values(
        ParseCase{"empty", {}, std::nullopt, {}}, ParseCase{"short", {"-p", "D:/data"}, QStringLiteral("D:/data"), {}},
        ParseCase{"long", {"--path", "D:\\Notes", "drawing.qlet"}, QStringLiteral("D:\\Notes"), {"drawing.qlet"}},
        ParseCase{"longWithEquals", {"--path=/data", "a.qlet"}, QStringLiteral("/data"), {"a.qlet"}},
        ParseCase{"shortJoined", {"-p/data"}, QStringLiteral("/data"), {}},
        ParseCase{"severalFiles", {"a.qlet", "b.qlet", "-p", "x"}, QStringLiteral("x"), {"a.qlet", "b.qlet"}},
        ParseCase{"afterDoubleDash", {"--", "-p"}, std::nullopt, {"-p"}},
        ParseCase{"spaces", {"my notes/a b.qlet"}, std::nullopt, {"my notes/a b.qlet"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A path option that ends the arguments has no value to take, also when a file came before it. The
// plain test can share the suite's name because the parameterised one is registered as
// "Cases/CommandLineParse".
TEST(CommandLineParse, RefusesAnUnknownOptionAndAPathWithoutValue) {
  EXPECT_THROW(parseCommandLine({"--verbose"}), CommandLineError);
  EXPECT_THROW(parseCommandLine({"-p"}), CommandLineError);
  EXPECT_THROW(parseCommandLine({"a.qlet", "--path"}), CommandLineError);
}

class CommandLineLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    documents = root.filePath("Documents");
    // The folders come first, since opening a file for writing does not create its parents.
    for (const char* folder : {"Documents/notes/2024", "Documents-old", "elsewhere"}) QDir(root.path()).mkpath(folder);
    for (const char* file :
         {"Documents/notes/2024/a.qlet", "Documents/x y#1.qlet", "Documents-old/a.qlet", "elsewhere/x.pdf"}) {
      // The files stay empty: the routes depend on their paths and existence, not on their
      // content.
      QFile f(root.filePath(file));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
  }
  void TearDown() override { setDataDirectoryOverride(std::nullopt); }

  // Encodes the slashes too, as the native route carries the whole path as one query value.
  QString encodedRoot() const { return QString::fromLatin1(QUrl::toPercentEncoding(root.path())); }

  QTemporaryDir root;
  QString documents;
};

TEST_F(CommandLineLocation, FilesInsideTheDocumentsOpenAsLocalElseAsNative) {
  EXPECT_EQ(fileLocation(root.filePath("Documents/notes/2024/a.qlet"), documents), "/local/notes/2024/a.qlet");
  // The local route keeps its slashes and encodes within the segments: the space becomes %20 and
  // the "#" %23, which would otherwise start a fragment.
  EXPECT_EQ(fileLocation(root.filePath("Documents/x y#1.qlet"), documents), "/local/x%20y%231.qlet");
  // A sibling folder whose name begins with the documents folder's is outside it.
  EXPECT_EQ(fileLocation(root.filePath("Documents-old/a.qlet"), documents),
            "/native?path=" + encodedRoot() + "%2FDocuments-old%2Fa.qlet");
  // The path begins with the documents folder's text but leaves it through "..", so it must be
  // resolved before the two are compared.
  EXPECT_EQ(fileLocation(root.filePath("Documents/../elsewhere/x.pdf"), documents),
            "/native?path=" + encodedRoot() + "%2Felsewhere%2Fx.pdf");
  // A missing file has no location here, even inside the documents; initialLocation chooses the
  // route for it.
  EXPECT_EQ(fileLocation(root.filePath("Documents/none.qlet"), documents), std::nullopt);
}

TEST_F(CommandLineLocation, ALinkIntoTheDocumentsCountsAsInside) {
  // The file is named by its real path and the documents folder by the link, so a comparison of
  // the plain texts would call it outside.
  ASSERT_TRUE(QFile::link(documents, root.filePath("link")));
  EXPECT_EQ(fileLocation(root.filePath("Documents/notes/2024/a.qlet"), root.filePath("link")),
            "/local/notes/2024/a.qlet");
}

QuilletSettings settingsWith(StartupBehavior startup, std::vector<AssetLocation> history = {}) {
  return QuilletSettings().withOnStartup(startup).withHistory(List<AssetLocation>(std::move(history)));
}

TEST_F(CommandLineLocation, StartupBehaviourDecidesWithoutAnExistingFile) {
  const auto docs = [this] { return documents; };
  const CommandLine none;
  EXPECT_EQ(initialLocation(none, settingsWith(StartupBehavior::openHomeScreen), docs), "/");
  EXPECT_EQ(initialLocation(none, settingsWith(StartupBehavior::openNewNote), docs), "/new");
  // With an empty history there is no last note to open, so the home route is used.
  EXPECT_EQ(initialLocation(none, settingsWith(StartupBehavior::openLastNote), docs), "/");
  // The first history entry is the last note: "/notes/a.qlet" is taken and "/b" ignored. Its empty
  // remote still appears in the query.
  EXPECT_EQ(initialLocation(none,
                            settingsWith(StartupBehavior::openLastNote,
                                         {AssetLocation({.path = "/notes/a.qlet"}), AssetLocation({.path = "/b"})}),
                            docs),
            "/new?remote=&path=%2Fnotes%2Fa.qlet");
}

TEST_F(CommandLineLocation, AFileThatIsNotThereIsANewNoteAtThatPathAndALinkToNothingIsNoMissingFile) {
  const auto docs = [this] { return documents; };
  // Whatever the start-up setting: the user named the file to write.
  const CommandLine missing{std::nullopt, {root.filePath("Documents/new/missing.qlet")}};
  EXPECT_EQ(initialLocation(missing, settingsWith(StartupBehavior::openHomeScreen), docs),
            "/native?path=" + encodedRoot() + "%2FDocuments%2Fnew%2Fmissing.qlet");
  // The link's target is never created. The route must name the link itself, not "gone.qlet", and
  // must not fall back to "/new".
  ASSERT_TRUE(QFile::link(root.filePath("gone.qlet"), root.filePath("Documents/dangling.qlet")));
  const CommandLine dangling{std::nullopt, {root.filePath("Documents/dangling.qlet")}};
  EXPECT_EQ(initialLocation(dangling, settingsWith(StartupBehavior::openNewNote), docs),
            "/native?path=" + encodedRoot() + "%2FDocuments%2Fdangling.qlet");
}

TEST_F(CommandLineLocation, AnExistingFileWinsOverTheStartupBehaviour) {
  // Counts how often the documents folder is looked up, which should happen only when a file
  // exists to be compared with it.
  int asked = 0;
  const auto docs = [&] {
    ++asked;
    return documents;
  };
  // Two existing files are given, and the first one decides the route.
  const CommandLine line{std::nullopt,
                         {root.filePath("Documents/notes/2024/a.qlet"), root.filePath("elsewhere/x.pdf")}};
  EXPECT_EQ(initialLocation(line, settingsWith(StartupBehavior::openNewNote), docs), "/local/notes/2024/a.qlet");
  EXPECT_EQ(asked, 1);
  initialLocation(CommandLine{std::nullopt, {root.filePath("missing")}}, settingsWith(StartupBehavior::openNewNote),
                  docs);
  EXPECT_EQ(asked, 1);  // no file, no lookup
}

TEST_F(CommandLineLocation, ThePathOptionChoosesTheDocumentsDirectoryBeforeTheFileIsTested) {
  const CommandLine line = parseCommandLine({"-p", root.path(), root.filePath("Documents/x y#1.qlet")});
  // The override must be set before the location is asked for: it replaces "/stored", so the
  // documents folder becomes the one under the temporary root and the file counts as local.
  setDataDirectoryOverride(line.path);
  EXPECT_EQ(getQuilletDirectory(QStringLiteral("/stored")), root.path());
  EXPECT_EQ(initialLocation(line, settingsWith(StartupBehavior::openHomeScreen),
                            [] { return getQuilletDocumentsDirectory(QStringLiteral("/stored")); }),
            "/local/x%20y%231.qlet");
  // Without the override the stored directory applies again, with "Documents" appended.
  setDataDirectoryOverride(std::nullopt);
  EXPECT_EQ(getQuilletDocumentsDirectory(QStringLiteral("/stored")), "/stored/Documents");
}

}  // namespace
}  // namespace quillet
