#pragma once

#include <QByteArray>

class QIODevice;

#include <functional>
#include <optional>

namespace quillet {

// How a typed store turns its values into bytes and back.
template <class T>
struct TypedCodec {
  std::function<QByteArray(const T&)> onEncode;
  // Throws when the bytes are no value.
  std::function<T(const QByteArray&)> onDecode;
  // Adjusts a value when it is created (also a copy); none keeps it as it is.
  std::function<std::optional<T>(const T&)> onCreate;
  // Writes the bytes of onEncode to a device as they are made; when given,
  // stores write through it instead. It may run on a worker thread with a
  // copy of the value, so it must capture nothing that is not thread-safe.
  std::function<void(const T&, QIODevice&)> onEncodeTo;
};

}  // namespace quillet
