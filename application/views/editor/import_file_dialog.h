#pragma once

#include <application/handlers/handler_host.h>

#include <functional>
#include <vector>

class QWidget;

namespace quillet {

// Opens the file dialog of an import over the parent, window-modal, and
// calls back with the chosen files once it closes; a dismissed dialog calls
// nothing. Files that cannot be read or are too large are reported and
// left out. The dialog is a child of the parent: it and its answer go away
// with it.
void pickImportFiles(QWidget* parent, const FilePickRequest& request,
                     std::function<void(std::vector<PickedFile>)> done, std::function<void(const QString&)> report);

}  // namespace quillet
