/*
 * Looks the texts up from the parent widget on each call, caching nothing.
 */
#include <application/selections/selection_context.h>

#include <application/i18n/app_localizations.h>

namespace quillet {

const AppLocalizations& SelectionContext::texts() const { return AppLocalizations::of(parent); }

}  // namespace quillet
