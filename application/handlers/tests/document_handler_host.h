#pragma once

#include <application/bloc/ray_cast.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/handlers/tests/handler_test_host.h>

namespace quillet::test_support {

// The editor around a handler with the real document bloc behind it: events
// go to the bloc, hit tests run the bloc's ray casts over the runtime's
// renderers (on the calling thread unless the test gives workers).
class DocumentHandlerHost : public HandlerTestHost {
 public:
  explicit DocumentHandlerHost(BlocFixture& fixture, Workers* workers = nullptr)
      : fixture_(fixture), workers_(workers) {}
  DocumentLoadSuccessPtr state() const override { return fixture_.editing(); }
  DocumentStatePtr documentState() const override { return fixture_.bloc->state(); }
  void addDocumentEvent(DocumentEvent event) override {
    events.push_back(event);
    fixture_.add(std::move(event));
  }
  void addDocumentEvents(std::vector<DocumentEvent> events) override {
    this->events.insert(this->events.end(), events.begin(), events.end());
    fixture_.bloc->addAsOneStep(std::move(events));
  }
  QCoro::Task<RendererList> rayCastPolygon(Polygon polygon, RayCastOptions options) override {
    ++rayCasts;
    return quillet::rayCastPolygon(*fixture_.bloc, workers_, std::move(polygon), std::move(options));
  }
  RendererList renderers() const override { return fixture_.runtime->list; }
  PersistentLockState viewLocks() const override { return locks; }
  DocumentBloc* documentBloc() const override { return fixture_.bloc.get(); }

  PersistentLockState locks;
  int rayCasts = 0;

 private:
  BlocFixture& fixture_;
  Workers* workers_;
};

}  // namespace quillet::test_support
