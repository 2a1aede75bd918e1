#pragma once

// What a OneNote import does with each printout it finds: xpstopdf
// converts it, and when that fails the user chooses between converting by
// hand and skipping every printout; by hand, each printout is exported,
// its PDF picked, skipped, or the rest skipped. Both choices hold for the
// rest of the import.

#include <application/services/import/import_dialogs.h>
#include <application/services/onenote/onenote_import.h>

#include <functional>
#include <memory>

namespace quillet {

struct OneNotePrintoutHooks {
  // False once the screen that asks went away: nothing more is asked.
  std::function<bool()> mounted;
  // Show and hide the import's progress while a question is open.
  std::function<void()> busy;
  std::function<void()> idle;
  // The converter run first; a test names another.
  QString converter = QStringLiteral("xpstopdf");
};

// One import's callback; its choices are shared by every call of it.
OneNotePrintoutCallback oneNotePrintoutCallback(std::shared_ptr<ImportDialogs> dialogs, OneNotePrintoutHooks hooks);

// The printout's file name without folder and extension, safe as a file name.
QString oneNotePrintoutName(const QString& fileName);

}  // namespace quillet
