/*
 * Answers questions about one settings record without changing it. Connections are searched in
 * list order, so the first match wins. getRemote passes a missing identifier on to
 * getDefaultRemote, and isStarred uses it to find the connection that holds a location's starred
 * paths.
 */
#include <application/cubits/settings/quillet_settings.h>

#include <algorithm>
#include <cmath>

namespace quillet {

bool QuilletSettings::hasFlag(const QString& flag) const {
  for (const QString& f : flags())
    if (f == flag) return true;
  return false;
}

// No result means either the local storage (an empty identifier) or an unknown connection; a
// caller that must tell them apart has to look at the identifier.
std::optional<ExternalStorage> QuilletSettings::getRemote(const std::optional<QString>& identifier) const {
  if (!identifier) return getDefaultRemote();
  if (identifier->isEmpty()) return std::nullopt;
  for (const ExternalStorage& storage : connections())
    if (storage.identifier() == *identifier) return storage;
  return std::nullopt;
}

std::optional<ExternalStorage> QuilletSettings::getDefaultRemote() const {
  // No identifier is empty, so "" finds nothing: the built-in local storage.
  for (const ExternalStorage& storage : connections())
    if (storage.identifier() == defaultRemote()) return storage;
  return std::nullopt;
}

bool QuilletSettings::hasRemote(const QString& identifier) const {
  for (const ExternalStorage& storage : connections())
    if (storage.identifier() == identifier) return true;
  return false;
}

std::optional<double> QuilletSettings::getDisplayCalibration(const QString& displayKey) const {
  const double* stored = displayCalibrations().find(displayKey);
  if (!stored) return std::nullopt;
  const double zoom = *stored / (96.0 / 25.4);
  // A stored 7.56 divided by about 3.78 gives a zoom of about 2. NaN needs the finiteness test,
  // because it would slip past both range comparisons.
  if (!std::isfinite(zoom) || zoom < 0.1 || zoom > 10) return std::nullopt;
  return zoom;
}

std::optional<LocaleTag> QuilletSettings::locale() const {
  if (localeTag().isEmpty()) return std::nullopt;
  // Read as a language tag: four letters after the language are a script.
  return LocaleTag::parse(localeTag());
}

bool QuilletSettings::isStarred(const AssetLocation& location) const {
  const auto holds = [&location](const List<QString>& paths) {
    return std::find(paths.begin(), paths.end(), location.path()) != paths.end();
  };
  // Has to come before getRemote, which finds nothing for an empty identifier and would make local
  // locations look unstarred.
  if (location.remote().isEmpty()) return holds(starred());
  const auto storage = getRemote(location.remote());
  if (!storage) return false;
  const List<QString>* paths = storage->starred().find(QString());
  return paths && holds(*paths);
}

}  // namespace quillet
