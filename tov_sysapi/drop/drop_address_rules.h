#pragma once

// Where a dropped link may be fetched from: public web hosts on their
// standard ports, and only addresses outside the user's own networks.

#include <QHostAddress>
#include <QUrl>

namespace quillet {

// Throws DropReadError "Dropped URL must use a public HTTP(S) host and
// standard port" unless the link is http or https, names no user, has a
// host name with a dot that is no address literal and no local name, and
// uses its scheme's default port.
void validateDropRemoteUri(const QUrl& uri);
// The host as checked: lower case, one trailing dot removed.
QString dropRemoteHost(const QUrl& uri);
// Global unicast outside documentation and 6to4 for IPv6; every IPv4
// address but the private, shared, link-local, loopback, multicast,
// reserved and documentation ranges.
bool isPublicDropAddress(const QHostAddress& address);

}  // namespace quillet
