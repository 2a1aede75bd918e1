// The secure password store against the real Secret Service, checked from
// outside with secret-tool.

#include <tov_file_system/models/password_storage.h>

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include "../test_support.h"
#include "secret_lookup.h"

namespace quillet {
namespace {

using test_support::await;
using test_support::lookUpSecret;

TEST(SecurePasswordStore, WritesReadAndKeysByIdentifier) {
  test_support::ensureApplication();
  SecureStoragePasswordStorage store;
  const DavRemoteStorage unnamed({.username = "me", .url = "https://dav.example/"});
  const DavRemoteStorage work({.name = "Work", .username = "me", .url = "https://dav.example/"});
  const DavRemoteStorage alsoWork({.name = "Work", .username = "other", .url = "https://other.example/"});

  EXPECT_EQ(await(store.read(unnamed)), std::nullopt);
  await(store.write(unnamed, "first secret"));
  // The write has finished when it returns: the keyring holds it already.
  EXPECT_EQ(lookUpSecret(SecureStoragePasswordStorage::keyOf(unnamed)), "first secret");
  EXPECT_EQ(SecureStoragePasswordStorage::keyOf(unnamed), "remote " + ExternalStorage(unnamed).encodeIdentifier());
  EXPECT_EQ(await(store.read(unnamed)), "first secret");
  await(store.write(unnamed, "replaced"));
  EXPECT_EQ(await(store.read(unnamed)), "replaced");

  await(store.write(work, "shared"));
  EXPECT_EQ(await(store.read(alsoWork)), "shared") << "records with one name share one entry";
  // A new identifier is a new key: the old password is not found under it.
  EXPECT_EQ(await(store.read(unnamed.withUsername("renamed"))), std::nullopt);
}

TEST(InMemoryPasswordStore, KeysByIdentifier) {
  InMemoryPasswordStorage store;
  const DavRemoteStorage record({.username = "me", .url = "https://dav.example/"});
  EXPECT_EQ(await(store.read(record)), std::nullopt);
  await(store.write(record, "typed"));
  EXPECT_EQ(await(store.read(record)), "typed");
  EXPECT_EQ(await(store.read(record.withUrl("https://else.example/"))), std::nullopt);
}

}  // namespace
}  // namespace quillet
