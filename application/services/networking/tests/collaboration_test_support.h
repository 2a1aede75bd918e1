/*
 * Joins a networking service and a document bloc into one peer that a test can drive in a few
 * calls. The two refer to each other: the bloc gets the service as its collaboration port, and
 * setup() hands the bloc back to the service. A host opens a page and then starts its server,
 * while a guest must join first, because its document is made from the bytes the host sends.
 * Asynchronous calls go through failureOfTask, whose empty text means success.
 */
#pragma once

// What the collaboration service's tests share: a participant (its service
// and, once it has a document, the bloc that the service feeds) and
// strokes for it to draw.

#include <application/services/networking/networking_service.h>

#include <application/bloc/tests/bloc_test_support.h>
#include <async_state/time/timer_scheduler.h>
#include <netweave/tests/qt_event_loop.h>
#include <quillet_api/models/document/note_data.h>

#include <gtest/gtest.h>

namespace quillet::test_support {

struct Participant {
  Participant() = default;
  explicit Participant(NetworkingService::Options options) : service(options) {}
  void open(NoteData data) {
    DocumentPorts ports;
    ports.runtime = runtime;
    ports.collaboration = &service;
    bloc = std::make_unique<DocumentBloc>(nullptr, ports, nullptr, AssetLocation::local("/notes/a.qlet"), assets,
                                          DocumentBloc::Opening{.data = std::move(data)},
                                          DocumentBloc::Options{.scheduler = &scheduler});
    // Loading comes before setup(), which at once applies the events that waited for the document.
    failureOfTask(bloc->load());
    service.setup(*bloc, nullptr, name);
  }
  void openPage() {
    NoteData data;
    data = data.addPage(DocumentPage(), QStringLiteral("One")).first;
    open(data);
  }
  // Needs open() first, since it reads the bloc; a state that is not editing gives an empty list.
  QStringList ids() const {
    QStringList out;
    const auto* editing = asEditing(bloc->state()).get();
    if (!editing) return out;
    for (const QStringList& layer : test_support::idsOf(editing->page())) out += layer;
    return out;
  }
  QByteArray join(const QUrl& address) {
    QByteArray bytes;
    // The coroutine takes parameters, not captures: parameters are kept in its own frame, captures
    // only in the lambda object.
    auto joining = [](NetworkingService& service, QUrl address, QByteArray* out) -> QCoro::Task<> {
      *out = co_await service.createClient(address);
    };
    EXPECT_EQ(failureOfTask(joining(service, address, &bytes)), "");
    return bytes;
  }
  // Joins and opens what the host sent.
  void joinAndOpen(const QUrl& address) { open(NoteData::fromArchiveBytes(join(address))); }

  // Set it before open(), which passes it to the service.
  QString name;
  TimerScheduler scheduler;
  std::shared_ptr<RecordingRuntime> runtime = std::make_shared<RecordingRuntime>();
  std::shared_ptr<AssetService> assets = std::make_shared<AssetService>();
  NetworkingService service;
  // Declared last and so destroyed first, before the scheduler and the service it was given
  // pointers to.
  std::unique_ptr<DocumentBloc> bloc;
};

// A failed ASSERT leaves only this helper; the calling test runs on.
inline void addStroke(Participant& who, const QString& id) {
  ASSERT_TRUE(who.bloc->add(ElementsCreated({.elements = Elements{stroke(id)}})));
}

inline std::string joinFailure(NetworkingService& service, const QUrl& address) {
  auto joining = [](NetworkingService& service, QUrl address) -> QCoro::Task<> { co_await service.createClient(address); };
  return failureOfTask(joining(service, address));
}

}  // namespace quillet::test_support
