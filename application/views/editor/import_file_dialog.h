#pragma once

#include <application/handlers/handler_host.h>

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QWidget;

namespace quillet {

// Asks the system's open dialog for the files of an import, filtered to the
// extensions of the request's name filters, and gives them once read; a
// dismissed dialog gives none. Files that cannot be read or are too large
// are reported and left out, and so is a dialog that failed. Nothing comes
// back once the parent went away.
QCoro::Task<std::vector<PickedFile>> pickImportFilesAsync(QWidget* parent, FilePickRequest request,
                                                          std::function<void(const QString&)> report);

// The same, calling back with the files; a dismissed dialog calls nothing.
QCoro::Task<> pickImportFiles(FilePickRequest request, std::function<void(std::vector<PickedFile>)> done,
                              std::function<void(const QString&)> report);

// The extensions of name filters: "Images (*.png *.jpg)" gives png and jpg.
QStringList nameFilterExtensions(const QStringList& nameFilters);

}  // namespace quillet
