// The rules of the add-connection dialog and the backup rows that need no
// window: the URL that is tested and stored, the record, the paths a local
// folder needs, the fingerprint's text, the icon search and the interval.

#include <application/i18n/app_localizations.h>
#include <record_kit/core/value_ops.h>
#include <application/views/settings/connection/connection_form.h>
#include <application/views/settings/data/backup_settings.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The URL is checked apart from the form: connectionTestUrl trims and parses it, and
// buildDavRemoteStorage gets the finished text as its own argument.
TEST(ConnectionForm, TheTestedUrlIsTheTrimmedOneAndTheOneStored) {
  // Only the outer blanks go; the slash at the end of the path stays part of the address.
  EXPECT_EQ(connectionTestUrl(QStringLiteral("  https://dav.example/remote.php/ ")), "https://dav.example/remote.php/");
  EXPECT_EQ(connectionTestUrl(QString()), std::nullopt);
  // The bracket of the IPv6 host is never closed, so the text doesn't parse and gives no value,
  // just as empty input does.
  EXPECT_EQ(connectionTestUrl(QStringLiteral("http://[::1")), std::nullopt);
  // Blanks pass and make an address no server answers.
  EXPECT_EQ(connectionTestUrl(QStringLiteral("   ")), QString());

  // The blanks show which fields are trimmed: the name and the folder lose theirs, while the login
  // keeps its leading space, since a blank may belong to it.
  ConnectionForm form;
  form.name = QStringLiteral(" Cloud ");
  form.username = QStringLiteral(" me");
  form.documentsFolder = QStringLiteral(" Notes ");
  const DavRemoteStorage plain = buildDavRemoteStorage(form, QStringLiteral("https://dav.example/"));
  EXPECT_EQ(plain.name(), QStringLiteral("Cloud"));
  EXPECT_EQ(plain.username(), QStringLiteral(" me")) << "the login as typed";
  EXPECT_EQ(*plain.paths().find(QStringLiteral("documents")), QStringLiteral("Notes"));
  // Without syncRoot the documents entry is still written, with an empty list in it. The next
  // check therefore looks for the key itself.
  EXPECT_EQ(plain.getPinnedPaths(QStringLiteral("documents")), List<QString>());
  ASSERT_NE(plain.pinnedPaths().find(QStringLiteral("documents")), nullptr);
  EXPECT_TRUE(plain.extra().empty());

  // The same form is filled further, so the differences in the second record come from these three
  // fields. syncRoot pins "/", the password brings the encryption entry in extra, and the accepted
  // fingerprint is copied as it stands.
  form.syncRoot = true;
  form.encryptionPassword = QStringLiteral("secret");
  form.acceptedFingerprint = QStringLiteral("pin");
  const DavRemoteStorage sealed = buildDavRemoteStorage(form, QStringLiteral("https://dav.example/"));
  EXPECT_EQ(sealed.getPinnedPaths(QStringLiteral("documents")), List<QString>({QStringLiteral("/")}));
  ASSERT_NE(sealed.extra().find(QStringLiteral("quillet:encryptionEnabled")), nullptr);
  EXPECT_EQ(sealed.certificateSha1(), QStringLiteral("pin"));
}

// An absolute base folder carries relative subfolders. With an empty base, each folder that is
// filled in must be absolute itself.
TEST(ConnectionForm, ALocalFolderNeedsAbsolutePathsAndCreateNeedsAFolder) {
  struct Case {
    const char* base;
    const char* documents;
    const char* templates;
    const char* packs;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{{"", "Documents", "Templates", "Packs", false},
                                         {"/home/me/Quillet", "Documents", "Templates", "Packs", true},
                                         {"relative", "", "", "", false},
                                         {"", "/abs/docs", "", "", true},
                                         {"", "/abs/docs", "rel", "", false},
                                         {"", "", "", "", true},
                                         {"content://tree/1", "Documents", "", "", true}}) {
    ConnectionForm form;
    form.baseFolder = QString::fromLatin1(c.base);
    form.documentsFolder = QString::fromLatin1(c.documents);
    form.templatesFolder = QString::fromLatin1(c.templates);
    form.packsFolder = QString::fromLatin1(c.packs);
    EXPECT_EQ(hasAbsoluteLocalPaths(form), c.accepted) << c.base << " " << c.documents << " " << c.templates;
  }
  // Folders of blanks count as empty, and one filled field out of the three is enough.
  ConnectionForm empty;
  empty.documentsFolder = empty.templatesFolder = empty.packsFolder = QStringLiteral("  ");
  EXPECT_FALSE(hasConnectionFolder(empty));
  empty.packsFolder = QStringLiteral("P");
  EXPECT_TRUE(hasConnectionFolder(empty));
}

TEST(ConnectionForm, PlainHttpCountsAsSafeOnlyToThisMachine) {
  for (const auto& [url, risky] : std::vector<std::pair<const char*, bool>>{{"http://dav.example/", true},
                                                                             {"HTTP://10.0.0.2/", true},
                                                                             {"http://127.0.0.1:8080/", false},
                                                                             {"http://localhost/", false},
                                                                             {"http://[::1]/", false},
                                                                             {"https://dav.example/", false}}) {
    EXPECT_EQ(isPlainHttpToOtherHost(QUrl(QString::fromLatin1(url))), risky) << url;
  }
}

TEST(ConnectionForm, AFingerprintShowsAsUpperCaseHexPairs) {
  // A SHA-1 digest has 20 bytes: 40 hex digits and 19 colons between the pairs make the 59
  // characters expected below.
  QByteArray digest(20, '\0');
  digest[0] = char(0x0A);
  // This byte is negative where char is signed, so it has to be read as unsigned to show as the
  // single pair FF.
  digest[1] = char(0xFF);
  const QString shown = formatSha1Digest(digest);
  EXPECT_EQ(shown.size(), 59);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("0A:FF:00:")));
  // The fingerprint form takes a string with one character per byte. Latin-1 maps each byte to the
  // character of the same number, so both forms must give the same text, zero bytes included.
  EXPECT_EQ(formatSha1Fingerprint(QString::fromLatin1(digest)), shown);
}

TEST(ConnectionForm, IconLinksAreOrderedBySizeAndResolvedAgainstTheConnection) {
  // The largest number in the list wins, and 180x120 counts as 180. A missing attribute, "any" and
  // a capital X as separator all give 0, which sorts such links last.
  for (const auto& [sizes, largest] : std::vector<std::pair<std::optional<QString>, int>>{
           {QStringLiteral("16x16 32x32"), 32}, {QStringLiteral("any"), 0}, {std::nullopt, 0},
           {QStringLiteral("32X32"), 0}, {QStringLiteral("180x120"), 180}}) {
    EXPECT_EQ(largestIconSize(sizes), largest) << (sizes ? sizes->toStdString() : "absent");
  }
  const QUrl connection(QStringLiteral("https://cloud.example/remote.php/dav/files/me/"));
  // The icon is looked for at the root of the host; the path of the connection is dropped.
  EXPECT_EQ(faviconCandidate(connection), QUrl(QStringLiteral("https://cloud.example/favicon.ico")));
  // The order matters: the connection's own page comes first, then the root of the host.
  EXPECT_EQ(iconPagesOf(connection),
            (std::vector<QUrl>{connection, QUrl(QStringLiteral("https://cloud.example/"))}));
  // The links differ in tag case, quoting, attribute order and the number of words in rel. The
  // stylesheet must not be taken for an icon.
  const QString html = QStringLiteral(
      "<html><head><link rel=\"stylesheet\" href=\"a.css\">"
      "<LINK REL='shortcut icon' href='/small.png' sizes='16x16'>"
      "<link href=\"/big.png\" rel=\"apple-touch-icon icon\" sizes=\"180x180\">"
      "<link rel=icon href=/favicon.ico>"
      "<link rel=\"icon\" href=\"other.png\"></head></html>");
  // The last argument lists addresses that are already known, so the link to /favicon.ico is left
  // out. The rest sort as 180, 16 and no size, and other.png resolves below the connection's
  // folder because that URL ends in a slash.
  const std::vector<QUrl> links = iconLinksOf(html, connection, {*faviconCandidate(connection)});
  EXPECT_EQ(links, (std::vector<QUrl>{QUrl(QStringLiteral("https://cloud.example/big.png")),
                                      QUrl(QStringLiteral("https://cloud.example/small.png")),
                                      QUrl(QStringLiteral("https://cloud.example/remote.php/dav/files/me/other.png"))}));
}

// One week is 7 * 1440 = 10080 minutes. The text uses the largest unit that fits and drops the
// remainder, so 90 minutes read as 1 hour.
TEST(BackupInterval, TextsAndTheDialogsStartFollowTheWholeUnits) {
  const AppLocalizations& l = AppLocalizations::english();
  for (const auto& [minutes, text] : std::vector<std::pair<std::int64_t, const char*>>{
           {1440, "1 day"}, {2880, "2 days"}, {10080, "1 week"}, {20160, "2 weeks"},
           {60, "1 hour"}, {90, "1 hour"}, {720, "12 hours"}}) {
    EXPECT_EQ(formatBackupInterval(l, minutes), QString::fromLatin1(text)) << minutes;
  }
  struct Start {
    int minutes;
    BackupIntervalUnit unit;
    std::int64_t count;
  };
  for (const Start& s : std::vector<Start>{{1440, BackupIntervalUnit::days, 1},
                                           {10080, BackupIntervalUnit::weeks, 1},
                                           {90, BackupIntervalUnit::hours, 1},
                                           {2880, BackupIntervalUnit::days, 2}}) {
    // The dialog starts from the same whole units. For 90 minutes it offers 1 hour, which
    // backupIntervalOf turns into 60 and not back into 90.
    const BackupIntervalChoice choice = backupIntervalChoiceOf(std::chrono::minutes(s.minutes));
    EXPECT_EQ(choice.unit, s.unit) << s.minutes;
    EXPECT_EQ(choice.count, s.count) << s.minutes;
  }
  EXPECT_EQ(backupIntervalOf(BackupIntervalUnit::weeks, 2), std::chrono::minutes(20160));
  EXPECT_EQ(backupIntervalOf(BackupIntervalUnit::hours, 1), std::chrono::minutes(60));
  // A count has to be a whole number above zero; blanks around it are allowed, as the last check
  // shows.
  for (const char* refused : {"0", "", "1.5", "-2", "x"})
    EXPECT_EQ(parseBackupIntervalCount(QString::fromLatin1(refused)), std::nullopt) << refused;
  EXPECT_EQ(parseBackupIntervalCount(QStringLiteral(" 3 ")), 3);
}

}  // namespace
}  // namespace quillet
