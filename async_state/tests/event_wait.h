#pragma once

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

namespace quillet::test_support {

// One turn of Qt's event loop for a test that waits on a condition: what is
// ready runs, and when nothing was, the thread sleeps until an event comes
// (a reply, a posted call, a timer) or `ms` pass. A loop of processEvents()
// with a time limit never sleeps (the limit only bounds a run of events), so
// it spins a core for the whole wait, and on two cores that is the core the
// server or worker being waited for needs. False when nothing was ready.
inline bool turnEventLoop(int ms = 5) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return false;
  if (dispatcher->processEvents(QEventLoop::AllEvents)) return true;
  // Wakes the wait below when nothing else does: a condition another thread
  // changes posts nothing.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(ms);
  dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return false;
}

}  // namespace quillet::test_support
