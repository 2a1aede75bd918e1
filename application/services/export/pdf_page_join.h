#pragma once

// Joins PDF files into one, their pages in the order given.

#include <QByteArray>

#include <vector>

namespace quillet {

// The pages of every file in order, in one PDF whose catalogue and
// information (title, creator) are the first file's. Streams are copied as
// they are, not decoded and compressed again. Fails with std::runtime_error
// on a file that cannot be read. One file comes back unchanged. Safe on any
// thread.
QByteArray joinPdfPages(const std::vector<QByteArray>& files);

}  // namespace quillet
