/*
 * Records differ only in what a test passes: dav records share one URL, and a local record has a
 * single path, under an empty key.
 */
#pragma once

// Connection records the settings tests build.

#include <tov_file_system_api/storage/external_storage.h>

namespace quillet::test_support {

inline DavRemoteStorage dav(const char* name, const char* user = "me") {
  return DavRemoteStorage({.name = name, .username = user, .url = "https://dav.example/"});
}
inline LocalStorage local(const char* name, const char* base = "/data") {
  return LocalStorage({.name = name, .paths = {{QString(), QString::fromLatin1(base)}}});
}

}  // namespace quillet::test_support
