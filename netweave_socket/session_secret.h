#pragma once

#include <QString>

namespace quillet {

// A fresh per-session secret: 32 bytes from the system's secure random
// source, as unpadded Base64url (43 characters), fit for a URL's query.
QString generateSessionSecret();

// Compares in time independent of where the texts differ, so a client
// cannot find the secret a character at a time.
bool sessionSecretMatches(const QString& expected, const QString& presented);

}  // namespace quillet
