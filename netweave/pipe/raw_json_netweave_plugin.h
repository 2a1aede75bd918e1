#pragma once

#include <netweave/pipe/netweave_pipe.h>

#include <record_kit/json/json_value.h>

#include <QByteArray>

namespace quillet {

// Bytes below, any JSON value above: UTF-8 JSON text. Bytes that are not
// valid UTF-8 or not one JSON value fail to decode, so they never reach
// `read`.
class RawJsonNetweavePlugin : public NetweavePipe<QByteArray, JsonValue> {
 public:
  QByteArray encode(const JsonValue& data) override;
  JsonValue decode(const QByteArray& data) override;
};

}  // namespace quillet
