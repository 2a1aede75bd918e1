#include <tov_sysapi/native/system_fonts.h>

#include <fontconfig/fontconfig.h>

#include <QSet>

namespace quillet {

namespace {

// The first family name of every scalable font installed on the system.
// Only the system's set: the fonts the application registers with Qt sit
// in fontconfig's application set.
std::vector<QString> scalableFontFamilies() {
  std::vector<QString> families;
  FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
  if (!fonts) return families;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcBool scalable = FcFalse;
    FcChar8* family = nullptr;
    if (FcPatternGetBool(fonts->fonts[i], FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
      families.push_back(QString::fromUtf8(reinterpret_cast<const char*>(family)));
  }
  return families;
}

}  // namespace

QStringList SystemFontList::list() {
  add(scalableFontFamilies());
  return names_;
}

void SystemFontList::add(const std::vector<QString>& families) {
  QSet<QString> seen(names_.begin(), names_.end());
  for (const QString& family : families) {
    if (family.isEmpty() || family.startsWith(QLatin1Char('@')) || seen.contains(family)) continue;
    seen.insert(family);
    names_.push_back(family);
  }
}

}  // namespace quillet
