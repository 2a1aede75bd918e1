/*
 * Writes stroke options as a compact map and hashes them. The hash takes in the fields that
 * equality compares, the two ends through hashEnd, so equal options hash alike.
 */
#include <inkline/src/types/stroke_options.h>

#include <functional>

namespace inkline {

QVariantMap StrokeOptions::toJson() const {
  QVariantMap json;
  // The numbers compared here must match the defaults in the header, or a missing key would stand
  // for another value. The easings and the two ends are not written at all.
  if (size != 16) json.insert("s", size);
  if (thinning != 0.5) json.insert("t", thinning);
  if (smoothing != 0.5) json.insert("sm", smoothing);
  if (streamline != 0.5) json.insert("sl", streamline);
  if (!simulatePressure) json.insert("sp", false);
  json.insert("f", isComplete);
  return json;
}

namespace {

// Mixes the old seed in with shifts, so the order of the calls matters.
void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashEnd(const StrokeEndOptions& end) {
  std::size_t seed = std::hash<bool>{}(end.cap);
  combine(seed, std::hash<bool>{}(end.taperEnabled));
  combine(seed, end.customTaper ? std::hash<double>{}(*end.customTaper) : 0);
  // The address of the function is hashed, so the result is only good within one run of the
  // program.
  combine(seed, std::hash<const void*>{}(reinterpret_cast<const void*>(end.easing)));
  return seed;
}

}  // namespace

std::size_t hashValue(const StrokeOptions& options) {
  std::size_t seed = std::hash<double>{}(options.size);
  for (double value : {options.thinning, options.smoothing, options.streamline})
    combine(seed, std::hash<double>{}(value));
  combine(seed, std::hash<const void*>{}(reinterpret_cast<const void*>(options.easing)));
  combine(seed, std::hash<bool>{}(options.simulatePressure));
  combine(seed, hashEnd(options.start));
  combine(seed, hashEnd(options.end));
  combine(seed, std::hash<bool>{}(options.isComplete));
  return seed;
}

}  // namespace inkline
