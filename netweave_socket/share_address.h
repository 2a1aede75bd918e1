#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <vector>

namespace quillet {

// An address of this machine that other participants might reach a
// collaboration server on.
struct ShareHost {
  QHostAddress address;
  QString interfaceName;
  // The interface the default route leaves by: what others on the same
  // network most likely reach.
  bool defaultRoute = false;
};

// The interface of the default IPv4 route in the text of Linux's
// /proc/net/route (the one of lowest metric), "" when there is none.
QString defaultRouteInterface(const QByteArray& routeTable);

// The addresses a host could offer, for the user to choose from: those of
// the default route's interface first, then the other interfaces that are
// up (IPv4 before IPv6, no link-local ones), loopback last.
std::vector<ShareHost> shareHostCandidates();

// The host to put into a share address of a server bound to `bound`: that
// address itself, unless it is a wildcard, then the first candidate (and
// loopback when there is none).
QHostAddress shareHostFor(const QHostAddress& bound, const std::vector<ShareHost>& candidates);

// A collaboration address as it may be written to a log or shown in a
// route: the fragment (the session key of a direct session, a relay room's
// key) and the secret an older link held in its query replaced
// by "redacted".
QString redactedAddress(const QUrl& address);

}  // namespace quillet
