// Login passwords on a desktop where no keyring runs: nothing is stored, the
// failure says why, and a password kept for the run serves the run only.

#include <tov_file_system/models/password_storage.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quillet {
namespace {

using test_support::await;

DavRemoteStorage record(const QString& name) {
  return DavRemoteStorage({.name = name, .username = "u", .url = "https://dav.example/"});
}

TEST(ConnectionPasswordsTest, WithoutAKeyringNothingIsStoredAndARunsPasswordServesTheRun) {
  // A session bus that is not there: the desktop of a plain window manager.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillet-no-bus");
  test_support::ensureApplication();
  ConnectionPasswordStorage passwords;
  const DavRemoteStorage kept = record("Kept");
  const DavRemoteStorage other = record("Other");
  EXPECT_THROW(await(passwords.write(kept, "secret")), KeyringUnavailableError);

  EXPECT_EQ(await(passwords.read(other)), std::nullopt);
  EXPECT_TRUE(passwords.waitsForPassword(other.identifier()));
  passwords.keepForThisRun(kept, "secret");
  EXPECT_EQ(await(passwords.read(kept)), QString("secret"));
  EXPECT_TRUE(passwords.isKeptForThisRun(kept.identifier()));
  EXPECT_FALSE(passwords.waitsForPassword(kept.identifier()));

  // Removing needs no keyring: there is nothing in one.
  await(passwords.remove(kept));
  EXPECT_FALSE(passwords.isKeptForThisRun(kept.identifier()));
  EXPECT_EQ(await(passwords.read(kept)), std::nullopt);
}

}  // namespace
}  // namespace quillet
