#include <application/views/input/held_keys.h>

#include <QCoreApplication>
#include <QKeyEvent>

namespace quillet {

namespace {

Qt::KeyboardModifier modifierOfKey(int key) {
  switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    case Qt::Key_Meta: return Qt::MetaModifier;
    default: return Qt::NoModifier;
  }
}

}  // namespace

HeldKeys::HeldKeys() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

HeldKeys::~HeldKeys() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void HeldKeys::clear() {
  keys_.clear();
  modifiers_ = Qt::NoModifier;
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
  (void)watched;
  const QEvent::Type type = event->type();
  if (type == QEvent::ApplicationDeactivate) {
    clear();
  } else if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    // A key event is seen once for each receiver up the widget chain;
    // the set and the listener's test make the repeats harmless.
    auto* key = static_cast<QKeyEvent*>(event);
    Qt::KeyboardModifiers modifiers = key->modifiers();
    // Some platforms report a modifier key's own change only with the next event.
    if (const auto own = modifierOfKey(key->key()); own != Qt::NoModifier) {
      modifiers.setFlag(own, type == QEvent::KeyPress);
    }
    modifiers_ = modifiers;
    if (type == QEvent::KeyPress) {
      keys_.insert(key->key());
    } else if (!key->isAutoRepeat()) {
      keys_.remove(key->key());
      if (onRelease_) onRelease_(key->key());
    }
  }
  return false;
}

}  // namespace quillet
