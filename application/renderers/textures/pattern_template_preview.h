#pragma once

#include <quillet_api/models/texture/pattern_template.h>

#include <QImage>
#include <QSize>

namespace quillet {

// The preview picture of a ready-made pattern, drawn by the pattern painter
// on first use and kept for the run.
QImage patternTemplatePreview(PatternTemplate value, QSize size = QSize(128, 128));

}  // namespace quillet
