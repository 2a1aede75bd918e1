#include <chordkit/key_recorder/key_recorder.h>

#include <QKeyEvent>
#include <QVBoxLayout>

namespace quillet {

KeyRecorder::KeyRecorder(OnRecorded onRecorded, Builder builder, QWidget* parent)
    : QWidget(parent), onRecorded_(std::move(onRecorded)), builder_(std::move(builder)) {
  // Made once every member is set: the layout's arrival is an event, which
  // event() reads the recording state for.
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  setFocusPolicy(Qt::ClickFocus);
  rebuild();
}

void KeyRecorder::toggleRecording() {
  recording_ = !recording_;
  rebuild();
  if (recording_) setFocus(Qt::OtherFocusReason);
}

void KeyRecorder::rebuild() {
  if (content_ != nullptr) {
    // Deleted once control returns to the event loop: the old content may be
    // the one whose event handler got us here.
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
    content_ = nullptr;
  }
  if (!builder_) return;
  content_ = builder_(recording_, [this] { toggleRecording(); });
  if (content_ != nullptr) layout_->addWidget(content_);
}

bool KeyRecorder::isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    // X11 names the left and right Windows keys on their own.
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return true;
    default: return false;
  }
}

bool KeyRecorder::event(QEvent* event) {
  if (!recording_) return QWidget::event(event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Accepting it keeps the application's shortcuts from firing, so the
      // key press reaches us.
      event->accept();
      return true;
    case QEvent::KeyRelease: event->accept(); return true;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      event->accept();
      if (key->isAutoRepeat() || isModifierKey(key->key()) || key->key() == 0 || key->key() == Qt::Key_unknown) {
        return true;
      }
      const SingleActivator recorded = SingleActivator::of(static_cast<Qt::Key>(key->key()), key->modifiers());
      recording_ = false;
      rebuild();
      if (onRecorded_) onRecorded_(recorded);
      return true;
    }
    default: return QWidget::event(event);
  }
}

}  // namespace quillet
