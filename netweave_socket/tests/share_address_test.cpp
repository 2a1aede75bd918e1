/*
 * Checks the route table parser on fixed tables, the choice of the shared host on a hand-made
 * candidate list, and redaction against exact strings. Only shareHostCandidates reads the real
 * machine, so its checks state general properties instead of particular addresses.
 */
#include <netweave_socket/share_address.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ShareAddressTest, DefaultRouteInterfaceTable) {
  const QByteArray header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* what;
    QByteArray rows;
    QString expected;
  };
  // Each row set is appended to the header. The second lists metric 600 before 100, so taking the
  // first match would fail. The third has flags 0002, without the "up" bit 0x1. The torn line has
  // three fields, fewer than the eight the parser needs.
  const std::vector<Case> cases = {
      {"one default route", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                            "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       "eth0"},
      {"lowest metric wins", "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                             "eth1\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "eth1"},
      {"a route that is down", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", ""},
      {"no default route", "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", ""},
      {"a torn line", "eth0\t00000000\t0102", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultRouteInterface(header + c.rows), c.expected) << c.what;
  // Empty input has not even a header row.
  EXPECT_EQ(defaultRouteInterface({}), "");
}

TEST(ShareAddressTest, TheBoundAddressIsSharedUnlessItIsAWildcard) {
  const std::vector<ShareHost> candidates = {{QHostAddress("192.0.2.7"), "eth0", true},
                                             {QHostAddress::LocalHost, "lo", false}};
  // A specific address wins even though a default route candidate is available.
  EXPECT_EQ(shareHostFor(QHostAddress("127.0.0.1"), candidates), QHostAddress("127.0.0.1"));
  EXPECT_EQ(shareHostFor(QHostAddress::Any, candidates), QHostAddress("192.0.2.7"));
  // With no candidates a wildcard falls back to IPv4 loopback, even when the wildcard was IPv6.
  EXPECT_EQ(shareHostFor(QHostAddress::AnyIPv6, {}), QHostAddress(QHostAddress::LocalHost));

  // This machine's own list ends with loopback and never offers link-local addresses.
  const auto hosts = shareHostCandidates();
  // Stops the test here, because back() on an empty vector is undefined.
  ASSERT_FALSE(hosts.empty());
  EXPECT_TRUE(hosts.back().address.isLoopback());
  for (const auto& host : hosts) EXPECT_FALSE(host.address.isLinkLocal()) << host.address.toString().toStdString();
}

TEST(ShareAddressTest, LogsNeverHoldTheSecretOrTheRoomKey) {
  // The last of these three has neither query nor fragment and must come back unchanged.
  EXPECT_EQ(redactedAddress(QUrl("ws://127.0.0.1:28005/?session=abc123")), "ws://127.0.0.1:28005/?session=redacted");
  EXPECT_EQ(redactedAddress(QUrl("fenrow+wss://relay.invalid/#cm9vbQ==:a2V5")), "fenrow+wss://relay.invalid/#redacted");
  EXPECT_EQ(redactedAddress(QUrl("ws://localhost:28005")), "ws://localhost:28005");
}

}  // namespace
}  // namespace quillet
