/*
 * Finds the addresses a host can offer, picks the one that goes into a share address, and hides
 * secrets in addresses that are logged. The routing table yields the name of the default
 * interface, which marks the candidates found on it; they are then sorted by rank. shareHostFor
 * takes the front of such a list, so the order decides what is shared.
 */
#include <netweave_socket/share_address.h>

#include <QFile>
#include <QNetworkInterface>
#include <QUrlQuery>

#include <algorithm>
#include <climits>

namespace quillet {

QString defaultRouteInterface(const QByteArray& routeTable) {
  QString best;
  long bestMetric = LONG_MAX;
  const auto lines = routeTable.split('\n');
  // Row 0 holds the column titles.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const auto fields = lines[i].simplified().split(' ');
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    if (fields.size() < 8) continue;
    bool ok = false;
    const auto flags = fields[3].toUInt(&ok, 16);
    constexpr unsigned routeUp = 0x1;
    // The mask must be zero as well: a row with destination 00000000 and mask 00000080 covers only
    // half of the addresses and is no default route.
    if (!ok || !(flags & routeUp) || fields[1] != "00000000" || fields[7] != "00000000") continue;
    const long metric = fields[6].toLong(&ok);
    // A metric that does not parse comes back as 0 and would beat a real one, hence the test of
    // ok. On a tie the earlier row stays.
    if (ok && metric < bestMetric) {
      bestMetric = metric;
      best = QString::fromLatin1(fields[0]);
    }
  }
  return best;
}

std::vector<ShareHost> shareHostCandidates() {
  QString defaultInterface;
  // Where this file cannot be opened the name stays empty, and the candidates are listed without a
  // default route.
  QFile routes(QStringLiteral("/proc/net/route"));
  if (routes.open(QIODevice::ReadOnly)) defaultInterface = defaultRouteInterface(routes.readAll());

  std::vector<ShareHost> hosts;
  for (const auto& interface : QNetworkInterface::allInterfaces()) {
    const auto flags = interface.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)) continue;
    for (const auto& entry : interface.addressEntries()) {
      const QHostAddress address = entry.ip();
      if (address.isLinkLocal()) continue;
      hosts.push_back({address, interface.name(), interface.name() == defaultInterface});
    }
  }
  const auto rank = [](const ShareHost& host) {
    if (host.address.isLoopback()) return 3;
    return (host.defaultRoute ? 0 : 1) * 2 + (host.address.protocol() == QAbstractSocket::IPv4Protocol ? 0 : 1);
  };
  std::stable_sort(hosts.begin(), hosts.end(), [&](const ShareHost& a, const ShareHost& b) { return rank(a) < rank(b); });
  return hosts;
}

QHostAddress shareHostFor(const QHostAddress& bound, const std::vector<ShareHost>& candidates) {
  const bool wildcard = bound == QHostAddress::Any || bound == QHostAddress::AnyIPv4 || bound == QHostAddress::AnyIPv6;
  // A null address is handled like a wildcard, since neither names a host to connect to.
  if (!wildcard && !bound.isNull()) return bound;
  if (!candidates.empty()) return candidates.front().address;
  return QHostAddress(QHostAddress::LocalHost);
}

QString redactedAddress(const QUrl& address) {
  QUrl url = address;
  QUrlQuery query(url);
  // Older links carried a session secret in the query under this name.
  const QString key = QStringLiteral("session");
  if (query.hasQueryItem(key)) {
    // Removes repeated items too, so one "redacted" replaces them all; other query items are kept.
    query.removeAllQueryItems(key);
    query.addQueryItem(key, QStringLiteral("redacted"));
    url.setQuery(query);
  }
  if (url.hasFragment()) url.setFragment(QStringLiteral("redacted"));
  return url.toString();
}

}  // namespace quillet
