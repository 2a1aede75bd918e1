// The tests' relay as a program of its own, on 127.0.0.1, for the
// real-window tests and for trying a session through a relay by hand:
//   fenrow_test_relay [port]
// prints the address to give the program ("ws://127.0.0.1:PORT/relay") and
// serves until it is ended. It is no relay for real use: it keeps every
// forwarded message in memory and knows one room.

#include "../test_relay.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  bool ok = true;
  const quint16 port = argc > 1 ? quint16(QString::fromLocal8Bit(argv[1]).toUShort(&ok)) : 0;
  if (!ok) {
    std::fprintf(stderr, "usage: fenrow_test_relay [port]\n");
    return 2;
  }
  quillet::test_support::TestRelay relay(port);
  if (!relay.isListening()) {
    std::fprintf(stderr, "fenrow_test_relay: cannot listen on 127.0.0.1:%u\n", unsigned(port));
    return 1;
  }
  std::printf("%s\n", relay.url().toString().toUtf8().constData());
  std::fflush(stdout);
  return application.exec();
}
