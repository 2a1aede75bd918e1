// The entries of a saved note's archive, read in the test's own process
// with libzip: the tests look into the note again and again while they wait
// for the program to save, and an unzip run costs about 17 ms of CPU a look.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace quillet {

// The names of the archive's entries, in its order; none when the file is
// missing or not (yet) a whole archive.
QList<QByteArray> zipEntryNames(const QString& file);
// The entry's bytes, or none where the archive or the entry cannot be read.
QByteArray zipEntry(const QString& file, const QString& name);

}  // namespace quillet
