/*
 * Decides which web addresses a drop may be fetched from, in two independent checks. The first
 * judges the text of a URL and throws on refusal; it looks up no name. The second judges a numeric
 * address and returns a bool, so what a host name resolves to has to be passed to it separately.
 */
#include <tov_sysapi/drop/drop_address_rules.h>

#include <tov_sysapi/drop/drop_errors.h>

#include <QRegularExpression>

namespace quillet {

namespace {

[[noreturn]] void refuseDropUri() {
  throw DropReadError(DropReadError::Kind::format,
                      QStringLiteral("Dropped URL must use a public HTTP(S) host and standard port"));
}

bool inIpv4Range(quint32 address, quint32 network, int prefix) {
  const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
  return (address & mask) == (network & mask);
}

constexpr quint32 ipv4(int a, int b, int c, int d) { return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d); }

}  // namespace

QString dropRemoteHost(const QUrl& uri) {
  QString host = uri.host(QUrl::FullyEncoded).toLower();
  // Without the final dot, "printer.local." still matches the ".local" ending.
  if (host.endsWith(QLatin1Char('.'))) host.chop(1);
  return host;
}

void validateDropRemoteUri(const QUrl& uri) {
  const QString scheme = uri.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) refuseDropUri();
  if (!uri.userInfo().isEmpty()) refuseDropUri();
  const QString host = dropRemoteHost(uri);
  // Refuses single-label names such as "localhost", and IPv6 literals by their colon.
  if (!host.contains(QLatin1Char('.')) || host.contains(QLatin1Char(':'))) refuseDropUri();
  static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
  if (digitsAndDots.match(host).hasMatch()) refuseDropUri();
  for (const char* ending : {".localhost", ".local", ".internal", ".lan", ".home.arpa"})
    if (host.endsWith(QLatin1String(ending))) refuseDropUri();
  // The port is -1 when the URL names none. The other scheme's port is refused too, such as 443
  // with http.
  const int port = uri.port();
  if (port != -1 && port != (scheme == QLatin1String("http") ? 80 : 443)) refuseDropUri();
}

bool isPublicDropAddress(const QHostAddress& address) {
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    // Only addresses whose top three bits are 001 pass, which leaves out ::1, fe80:: and
    // IPv4-mapped ones.
    if ((bytes[0] & 0xe0) != 0x20) return false;
    if (bytes[0] == 0x20 && bytes[1] == 0x01 && bytes[2] == 0x0d && bytes[3] == 0xb8) return false;
    if (bytes[0] == 0x20 && bytes[1] == 0x02) return false;
    return true;
  }
  if (address.protocol() != QAbstractSocket::IPv4Protocol) return false;
  const quint32 value = address.toIPv4Address();
  const int first = int(value >> 24);
  // These blocks are decided by the first byte alone; the table below holds the narrower ranges.
  if (first == 0 || first == 10 || first == 127 || first >= 224) return false;
  const struct {
    quint32 network;
    int prefix;
  } closed[] = {{ipv4(100, 64, 0, 0), 10},  {ipv4(169, 254, 0, 0), 16}, {ipv4(172, 16, 0, 0), 12},
                {ipv4(192, 168, 0, 0), 16}, {ipv4(192, 0, 0, 0), 24},   {ipv4(192, 0, 2, 0), 24},
                {ipv4(198, 18, 0, 0), 15},  {ipv4(198, 51, 100, 0), 24}, {ipv4(203, 0, 113, 0), 24}};
  for (const auto& range : closed)
    if (inIpv4Range(value, range.network, range.prefix)) return false;
  return true;
}

}  // namespace quillet
