#pragma once

// Turns the items of one drop into named contents with their bytes and MIME
// types, ready for an import: local files the user dropped, images and
// texts the source program offered, the pictures of dropped HTML, links
// (fetched from public hosts only) and data URLs. A bad item or link costs
// only itself: its error is collected and reading goes on.

#include <tov_sysapi/drop/drop_read_result.h>
#include <tov_sysapi/drop/drop_remote_fetch.h>

#include <chrono>
#include <optional>
#include <vector>

namespace quillet {

struct DropReadOptions {
  qint64 byteLimit = kDropByteLimit;
  std::chrono::milliseconds timeLimit = std::chrono::seconds(30);
  // How links are fetched (tests give a resolver and address rules).
  DropFetchOptions fetch;
};

// Throws std::invalid_argument "Drop limits must be positive" for a limit
// of zero or less; every other failure lands in the result's errors.
QCoro::Task<SystemDropReadResult> readSystemDropItems(std::vector<SystemDropItem> items, DropReadOptions options = {});

// The type of an entry: the declared one (without parameters, lower case)
// unless it is empty or "application/octet-stream"; else what the bytes'
// signature, then the name's extension tell.
QString droppedMimeType(const std::optional<QString>& name, const QByteArray& data,
                        const std::optional<QString>& declared);

}  // namespace quillet
