// The connection screens as the user meets them: the add dialog against a
// real WebDAV server (rclone on loopback, over self-signed TLS where the
// certificate matters), the connection's own page and the connections page,
// the holder saving to a real preferences file.

#include <application/i18n/app_localizations.h>
#include <application/views/settings/connection/add_connection_dialog.h>
#include <application/views/settings/connection/connection_form.h>
#include <application/views/settings/connection/connection_network.h>
#include <application/views/settings/connection/connection_settings_page.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_page.h>
#include <application/views/settings/tests/settings_screen_fixture.h>
#include <material_vireo/settings/settings_vireo_generated_page.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/remote/remote_file_system.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system/tests/dav_server.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

namespace quillet::test_support {
namespace {

// Adds to the screen fixture a reader for alert texts and a way to open the add dialog. With `dav`
// false the dialog starts at its details, as there is no server to test first.
class ConnectionScreensTest : public SettingsScreenTest {
 protected:
  // The alert must hold a label with the object name alertText, as the result of the lookup is
  // used without a check.
  static QString textOf(QDialog* alert) { return alert->findChild<QLabel*>(QStringLiteral("alertText"))->text(); }
  // The dialog is shown with open(), which returns at once instead of running its own loop, so the
  // test can go on to fill fields and click. The window is its parent.
  AddConnectionDialog* openAdd(bool dav) {
    auto* dialog = new AddConnectionDialog(&window, *cubit, dav);
    dialog->open();
    return dialog;
  }
};

// Walks the local form through three states: untouched, where the button is enabled but the click
// is refused; all fields empty, where the button is disabled; and filled in, where the connection
// is saved.
TEST_F(ConnectionScreensTest, ALocalFolderNeedsAnAbsoluteBaseAndIsAddedWithIt) {
  AddConnectionDialog* dialog = openAdd(false);
  EXPECT_TRUE(dialog->isConnected()) << "a local folder starts with its details";
  EXPECT_TRUE(dialog->createButton()->isEnabled());
  // The missing base is found at the click and not through the button, which was enabled a moment
  // ago. The refusal must leave the list of connections empty.
  dialog->createButton()->click();
  QDialog* error = waitForDialog("connectionError");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(textOf(error), AppLocalizations::english().connectionPathRequired());
  answer(error, true);
  EXPECT_TRUE(cubit->state().connections().empty());

  // With all four folders empty there is nothing to create. The base and the documents folder are
  // enough to enable the button again; templates and packs stay empty below.
  for (QLineEdit* folder : {dialog->baseFolderField(), dialog->documentsFolderField(), dialog->templatesFolderField(),
                            dialog->packsFolderField()})
    folder->clear();
  EXPECT_FALSE(dialog->createButton()->isEnabled());
  const QString base = dir.filePath(QStringLiteral("vault"));
  dialog->baseFolderField()->setText(base);
  dialog->documentsFolderField()->setText(QStringLiteral("Documents"));
  EXPECT_TRUE(dialog->createButton()->isEnabled());
  // The dialog may be deleted once it closes. A QPointer turns null then, so the wait accepts a
  // deleted dialog as well as a hidden one and never touches a dangling pointer.
  QPointer<AddConnectionDialog> shown(dialog);
  dialog->createButton()->click();
  ASSERT_TRUE(settle([&] { return !shown || !shown->isVisible(); }));
  ASSERT_EQ(reread().connections().size(), 1u);
  EXPECT_EQ(reread().connections()[0].getBasePath(), base);
}

// Gives each test its own rclone server, started with TLS on, and the steps for typing an address
// and accepting the certificate.
class WebDavConnectionTest : public ConnectionScreensTest {
 protected:
  void SetUp() override {
    // A failed assertion in SetUp keeps the test body from running, so the tests can use the
    // server without checking that it started.
    server = std::make_unique<DavServer>(DavServerKind::rclone, true);
    ASSERT_TRUE(server->ok()) << server->error().toStdString();
  }
  // The SHA-1 fingerprint of the server's certificate as openssl shows it.
  QString opensslFingerprint() {
    // Takes the fingerprint from a second, independent program, so that the application's own
    // formatting is not compared with itself. openssl prints a label, an equals sign and the hex
    // pairs; section(u'=', 1) keeps what follows the first equals sign. If openssl does not start,
    // the result is empty.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"x509", "-noout", "-fingerprint", "-sha1", "-in", server->certificateFile()});
    openssl.waitForFinished(10000);
    return QString::fromLatin1(openssl.readAllStandardOutput()).trimmed().section(u'=', 1);
  }
  // Fills in the form but does not connect, so a test can still act before the first request. The
  // password is a parameter so that the login can also be made to fail.
  AddConnectionDialog* typed(const char* password) {
    AddConnectionDialog* dialog = openAdd(true);
    // Blanks around the address are no part of it.
    dialog->urlField()->setText(QStringLiteral("  ") + server->url() + QStringLiteral(" "));
    dialog->usernameField()->setText(QStringLiteral("u"));
    dialog->passwordField()->setText(QString::fromLatin1(password));
    return dialog;
  }
  // Connect, the certificate prompt and its Continue.
  QString connectAccepting(AddConnectionDialog* dialog) {
    // Returns the text of the prompt, or an empty string when no prompt came up. It asserts
    // nothing itself: a caller that ignores the text notices a missing prompt at its next wait.
    dialog->connectButton()->click();
    QDialog* prompt = waitForDialog("unsecureConnection");
    if (!prompt) return {};
    // Read before the answer, because answering closes the prompt and may delete it.
    const QString text = textOf(prompt);
    answer(prompt, true);
    return text;
  }

  // Created in SetUp and destroyed with the fixture, so no server is shared between tests.
  std::unique_ptr<DavServer> server;
};

// Follows one certificate through the dialog: shown in the prompt, held after Continue, dropped by
// Cancel, asked for again, and at last stored with the connection.
TEST_F(WebDavConnectionTest, TheCertificatePromptShowsItsFingerprintAndContinueConnects) {
  AddConnectionDialog* dialog = typed("p");
  const QString prompt = connectAccepting(dialog);
  const QString fingerprint = opensslFingerprint();
  // A SHA-1 digest has 20 bytes: 40 hex digits and 19 colons make 59 characters. The check must
  // come first, since contains() is true for an empty string and the next line would then pass
  // without openssl's output.
  ASSERT_EQ(fingerprint.size(), 59);
  EXPECT_TRUE(prompt.contains(fingerprint)) << prompt.toStdString() << " / " << fingerprint.toStdString();
  ASSERT_TRUE(settle([&] { return dialog->isConnected(); }));
  // Once connected, the address is locked, so the address that gets stored is the one whose
  // certificate was accepted.
  EXPECT_TRUE(dialog->urlField()->isReadOnly());
  EXPECT_EQ(formatSha1Fingerprint(*dialog->acceptedFingerprint()), fingerprint);

  // Cancel goes back to the test and forgets the certificate.
  dialog->cancelButton()->click();
  EXPECT_FALSE(dialog->isConnected());
  EXPECT_FALSE(dialog->acceptedFingerprint());
  EXPECT_FALSE(dialog->urlField()->isReadOnly());
  dialog->connectButton()->click();
  EXPECT_NE(waitForDialog("unsecureConnection"), nullptr) << "asked again";
  answer(dialogNamed("unsecureConnection"), true);
  ASSERT_TRUE(settle([&] { return dialog->isConnected(); }));

  QPointer<AddConnectionDialog> shown(dialog);
  dialog->createButton()->click();
  // Whether a keyring answers depends on the machine. The wait therefore ends either when the
  // dialog closes after the save or when the prompt about the missing keyring appears.
  ASSERT_TRUE(settle([&] { return !shown || !shown->isVisible() || dialogNamed("noKeyring"); }));
  if (QDialog* noKeyring = dialogNamed("noKeyring")) {
    // No keyring runs here: declining to keep the password for the run adds nothing.
    answer(noKeyring, false);
    // Declining leaves the dialog open. Waiting until it is no longer busy makes sure the attempt
    // is over before the test looks for a connection that must not be there.
    ASSERT_TRUE(settle([&] { return shown && !shown->isBusy(); }));
    EXPECT_TRUE(reread().connections().empty());
    return;
  }
  // Stored as tested: the trimmed address with the accepted certificate.
  ASSERT_EQ(reread().connections().size(), 1u);
  const DavRemoteStorage* stored = reread().connections()[0].as<DavRemoteStorage>();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->url(), server->url());
  EXPECT_EQ(formatSha1Fingerprint(*stored->certificateSha1()), fingerprint);
}

// Points the session bus at a socket that does not exist, so the credential store fails on every
// machine. This is set before the dialog opens and so before any password is written.
TEST_F(WebDavConnectionTest, WithoutAKeyringTheConnectionIsAddedForThisRunOnly) {
  // A desktop whose session runs no Secret Service.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillet-no-bus");
  AddConnectionDialog* dialog = typed("p");
  connectAccepting(dialog);
  ASSERT_TRUE(settle([&] { return dialog->isConnected(); }));
  QPointer<AddConnectionDialog> shown(dialog);
  dialog->createButton()->click();
  QDialog* noKeyring = waitForDialog("noKeyring");
  ASSERT_NE(noKeyring, nullptr) << "the failure of the credential store is said plainly";
  EXPECT_TRUE(textOf(noKeyring).contains(QStringLiteral("No keyring"))) << textOf(noKeyring).toStdString();
  answer(noKeyring, true);
  ASSERT_TRUE(settle([&] { return !shown || !shown->isVisible(); }));
  ASSERT_EQ(reread().connections().size(), 1u);
  // A copy of its own, since the storage is needed to the end of the test: to look up the
  // password, to read it and to remove it.
  const ExternalStorage added = reread().connections()[0];
  EXPECT_TRUE(passwordStorage()->isKeptForThisRun(added.identifier()));
  EXPECT_EQ(run(passwordStorage()->read(added)), QString("p"));
  // The quotes are part of the search. The bare letter could match inside some other word of the
  // JSON, while the quoted form matches only a whole string.
  EXPECT_FALSE(readBytes(dir.filePath("prefs.json")).contains("\"p\""));

  // The connections page says where the password is.
  auto* details = new SettingsDetailsPage(environment, QStringLiteral("connections"), std::nullopt, false, &window);
  details->show();
  const auto rows = details->findChildren<VireoListTile*>(QStringLiteral("connectionRow"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]->subtitleLabel()->text(), AppLocalizations::english().passwordKeptForThisRun());
  delete details;
  // The password is held by the password storage and not by the page, so deleting the page does
  // not remove it. This does.
  run(passwordStorage()->remove(added));
}

// The certificate is accepted first, so the failure that follows comes from the login and not from
// TLS. The dialog must stay in its unconnected state.
TEST_F(WebDavConnectionTest, AWrongPasswordCannotConnect) {
  AddConnectionDialog* dialog = typed("wrong");
  connectAccepting(dialog);
  QDialog* error = waitForDialog("connectionError");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(textOf(error), AppLocalizations::english().cannotConnect());
  EXPECT_FALSE(dialog->isConnected());
}

// Two addresses are refused at the click: one that is plain HTTP to a host other than this
// machine, and one that does not parse as an address. For the second, only the appearance of an
// error is checked, not its text.
TEST_F(ConnectionScreensTest, PlainHttpToAnotherHostIsRefusedBeforeAnyRequest) {
  AddConnectionDialog* dialog = openAdd(true);
  dialog->urlField()->setText(QStringLiteral("http://dav.example/"));
  dialog->passwordField()->setText(QStringLiteral("secret"));
  dialog->connectButton()->click();
  QDialog* error = waitForDialog("connectionError");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(textOf(error), AppLocalizations::english().plainHttpConnectionRefused());
  // Checked while the error is still open: the dialog has already stopped working and is not
  // waiting for a reply.
  EXPECT_FALSE(dialog->isBusy());
  // The first error has to be closed here, or the next wait could find it again and pass without a
  // second one.
  answer(error, true);
  dialog->urlField()->setText(QStringLiteral("not a url ::"));
  dialog->connectButton()->click();
  error = waitForDialog("connectionError");
  ASSERT_NE(error, nullptr);
}

// Checks the three limits on icons: the picture is scaled down, an oversized body is refused, and
// so is a different host.
TEST_F(ConnectionScreensTest, TheIconComesOnlyFromTheConnectionsHostAndWithinItsSize) {
  DavServer plain(DavServerKind::rclone);
  ASSERT_TRUE(plain.ok()) << plain.error().toStdString();
  QImage wide(300, 200, QImage::Format_ARGB32);
  wide.fill(Qt::blue);
  // The format is given because save() would otherwise choose it by the suffix. The server thus
  // offers PNG data under an .ico name, which the client has to decode all the same.
  ASSERT_TRUE(wide.save(plain.root() + "/favicon.ico", "PNG"));
  QFile huge(plain.root() + "/huge.png");
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  // 1536 * 1024 is 1,572,864 bytes, one and a half mebibytes.
  huge.write(QByteArray(1536 * 1024, 'x'));
  // Closing flushes the buffered bytes, so the server sees the file at its full size.
  huge.close();

  ConnectionIconClient client(QUrl(plain.url()), QStringLiteral("u"), QStringLiteral("p"), std::nullopt);
  const std::optional<QByteArray> icon = run(client.findIcon());
  ASSERT_TRUE(icon);
  const QImage decoded = QImage::fromData(*icon, "PNG");
  // The longer side becomes 128 and the ratio is kept: 200 * 128 / 300 is 85.3, which gives 85.
  EXPECT_EQ(decoded.size(), QSize(128, 85));
  EXPECT_EQ(run(client.fetch(QUrl(plain.url() + "huge.png"))), std::nullopt) << "over the size cap";
  // The counterpart to the refusals: the same client, login and server do deliver a small file, so
  // neither refusal can be put down to a broken connection.
  EXPECT_NE(run(client.fetch(QUrl(plain.url() + "favicon.ico"))), std::nullopt);
  // Port and path stay the same and only the host's name is replaced, so the refusal rests on the
  // host alone.
  QUrl elsewhere(plain.url() + "favicon.ico");
  elsewhere.setHost(QStringLiteral("localhost"));
  EXPECT_EQ(run(client.fetch(elsewhere)), std::nullopt) << "another host";
}

// Uses a WebDAV connection for the caches and a local one for the deletion, which needs no server.
TEST_F(ConnectionScreensTest, TheConnectionPageClearsCachesAndDeletesAfterAsking) {
  const DavRemoteStorage cloud({.name = "Cloud",
                                .username = "u",
                                .url = "https://dav.example/",
                                .pinnedPaths = Map<List<QString>>({{"documents", List<QString>({"/"})}})});
  setConnections({cloud, LocalStorage({.name = "Disk", .paths = Map<QString>({{"", dir.filePath("disk")}})})});
  auto* page = new ConnectionSettingsPage(environment, QStringLiteral("Cloud"), false, &window);
  page->resize(800, 800);
  page->show();
  ASSERT_TRUE(page->isDav());
  EXPECT_EQ(page->tabs()->count(), 2);
  auto* syncRoot = page->findChild<QCheckBox*>(QStringLiteral("connectionSyncRoot"));
  ASSERT_NE(syncRoot, nullptr);
  // Checked because the record pins "/" for the documents.
  EXPECT_TRUE(syncRoot->isChecked());

  // Reads the state anew at each call. A list fetched once would go on showing the record from
  // before the change.
  const auto pinned = [&] {
    return cubit->state().getRemote(QStringLiteral("Cloud"))->as<DavRemoteStorage>()->getPinnedPaths("documents");
  };
  Q_EMIT page->findChild<VireoListTile*>(QStringLiteral("clear-caches"))->tapped();
  ASSERT_TRUE(settle([&] { return pinned().empty(); }));
  // The rows of the old record go with the next turn of the loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Looked up again on purpose: `syncRoot` belonged to the old rows, which the line above has
  // deleted. Without that flush the search could still find the old, checked box.
  EXPECT_FALSE(page->findChild<QCheckBox*>(QStringLiteral("connectionSyncRoot"))->isChecked());
  delete page;

  auto* disk = new ConnectionSettingsPage(environment, QStringLiteral("Disk"), false, &window);
  disk->show();
  EXPECT_FALSE(disk->isDav());
  // Only opens the question; the connection is removed after a yes. The question must name the
  // connection, in quotes.
  disk->deleteConnection();
  QDialog* ask = waitForDialog("deleteConnection");
  ASSERT_NE(ask, nullptr);
  EXPECT_TRUE(textOf(ask).contains(QStringLiteral("\"Disk\"")));
  answer(ask, false);
  // Lets work that the answer may have started run to its end. Otherwise the connection could
  // still be there merely because nothing had happened yet.
  settleIdle();
  EXPECT_TRUE(cubit->state().hasRemote(QStringLiteral("Disk"))) << "cancel keeps it";
  disk->deleteConnection();
  answer(waitForDialog("deleteConnection"), true);
  ASSERT_TRUE(settle([&] { return !cubit->state().hasRemote(QStringLiteral("Disk")); }));
  EXPECT_FALSE(reread().hasRemote(QStringLiteral("Disk")));
  delete disk;
}

// Deletes the same connection twice: first with a change that exists only in the cache, which must
// be refused, then after the upload, when the connection and its cache folder both go.
TEST_F(ConnectionScreensTest, ADeletedConnectionTakesItsCachesOnlyOnceNothingInThemIsUnsent) {
  DavServer server(DavServerKind::rclone);
  ASSERT_TRUE(server.ok()) << server.error().toStdString();
  const DavRemoteStorage cloud({.name = "Cloud",
                                .paths = Map<QString>({{"documents", "Documents"}}),
                                .username = "u",
                                .url = server.url(),
                                .pinnedPaths = Map<List<QString>>({{"documents", List<QString>({"/"})}})});
  // Stored beforehand so that the file system can log in to the server, as no dialog asks for the
  // password here.
  run(passwords->write(cloud, "p"));
  setConnections({cloud});
  auto notes = fs->buildDocumentSystem(cloud);
  run(notes->initialize());
  // The cast reaches the remote layer under the document system, which has the online switch and
  // the queue of unsent operations.
  auto remote = std::dynamic_pointer_cast<RemoteFileSystem>(notes->fileSystem());
  ASSERT_NE(remote, nullptr);
  // A stroke saved while the server was out of reach: the cache holds its only copy.
  remote->setOnlineStatus(false);
  run(notes->updateFile(QStringLiteral("/unsent.qlet"), NoteFile(QByteArray("a stroke"))));
  // The cache path is made of the Remotes folder, the connection's directory name and the
  // "Documents" folder from the record's paths. The file must be there now, or the later check
  // that it survived would prove nothing.
  const QString caches = data + QStringLiteral("/Remotes/") + ExternalStorage(cloud).directoryName();
  ASSERT_TRUE(QFileInfo(caches + QStringLiteral("/Documents/unsent.qlet")).isFile());

  auto* page = new ConnectionSettingsPage(environment, QStringLiteral("Cloud"), false, &window);
  page->show();
  page->deleteConnection();
  QDialog* refused = waitForDialog("connectionHasPendingChanges");
  ASSERT_NE(refused, nullptr);
  EXPECT_TRUE(textOf(refused).contains(QStringLiteral("unsent.qlet"))) << textOf(refused).toStdString();
  // Even the accepting answer deletes nothing: this dialog reports the refusal and does not offer
  // a way past it.
  answer(refused, true);
  settleIdle();
  EXPECT_TRUE(cubit->state().hasRemote(QStringLiteral("Cloud")));
  EXPECT_EQ(readBytes(caches + QStringLiteral("/Documents/unsent.qlet")), "a stroke");

  // Once the server has it, the connection goes with everything kept of it here.
  remote->setOnlineStatus(true);
  // Waits for an empty queue and an idle sync together, so the file on the server is not compared
  // in the middle of an upload.
  ASSERT_TRUE(settle([&] { return remote->queuedOperations().empty() && !remote->isSyncing(); }));
  EXPECT_EQ(readBytes(server.root() + QStringLiteral("/Documents/unsent.qlet")), "a stroke");
  page->deleteConnection();
  QDialog* ask = waitForDialog("deleteConnection");
  ASSERT_NE(ask, nullptr);
  answer(ask, true);
  ASSERT_TRUE(settle([&] { return !cubit->state().hasRemote(QStringLiteral("Cloud")); }));
  // A wait of its own, since the folder may disappear later than the connection does from the
  // state.
  EXPECT_TRUE(settle([&] { return !QFileInfo::exists(caches); })) << caches.toStdString();
  delete page;
}

// The second storage has no name, so its row has to take its title from the path. Neither storage
// is the default at the start.
TEST_F(ConnectionScreensTest, TheConnectionsPageListsRowsAndMovesTheDefault) {
  setConnections({LocalStorage({.name = "Disk", .paths = Map<QString>({{"", dir.filePath("disk")}})}),
                  LocalStorage({.paths = Map<QString>({{"", dir.filePath("other/Folder")}})})});
  auto* details = new SettingsDetailsPage(environment, QStringLiteral("connections"), std::nullopt, false, &window);
  details->resize(800, 800);
  details->show();
  // Searches afresh at each call, because a change of the connections can rebuild the rows and
  // leave kept pointers dangling.
  const auto rows = [&] { return details->findChildren<VireoListTile*>(QStringLiteral("connectionRow")); };
  ASSERT_EQ(rows().size(), 2);
  EXPECT_EQ(rows()[1]->title(), QStringLiteral("Folder")) << "the base folder's last part labels a nameless one";
  const auto localDefault = [&] { return details->findChild<QToolButton*>(QStringLiteral("localDefault")); };
  ASSERT_NE(localDefault(), nullptr);
  EXPECT_TRUE(localDefault()->isChecked());
  rows()[0]->findChild<QToolButton*>(QStringLiteral("connectionDefault"))->click();
  ASSERT_TRUE(settle([&] { return cubit->state().defaultRemote() == QStringLiteral("Disk"); }));
  // The state can change before the page has followed it. The null check covers a moment in which
  // the button is being replaced.
  settle([&] { return localDefault() && !localDefault()->isChecked(); });
  EXPECT_FALSE(localDefault()->isChecked());
  EXPECT_TRUE(rows()[0]->findChild<QToolButton*>(QStringLiteral("connectionDefault"))->isChecked());

  // Deleting the default one makes the built-in storage the default again.
  rows()[0]->findChild<QToolButton*>(QStringLiteral("connectionDelete"))->click();
  answer(waitForDialog("deleteConnection"), true);
  ASSERT_TRUE(settle([&] { return rows().size() == 1; }));
  EXPECT_EQ(cubit->state().defaultRemote(), QString());
  delete details;
}

}  // namespace
}  // namespace quillet::test_support
