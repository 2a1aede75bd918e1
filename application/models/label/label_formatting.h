#pragma once

// What the label option bar shows of a label context and the changes its
// controls make: each a pure function from the context (and what the user
// entered) to the new context. None touches the document.

#include <application/models/label/label_context.h>
#include <quillet_api/models/pack/pack_item.h>

#include <QStringList>

#include <functional>
#include <optional>

namespace quillet {

using SpanUpdater = std::function<DefinedSpanProperty(const DefinedSpanProperty&)>;

// The values the bar derives from a context for one build.
struct LabelFormatting {
  DefinedParagraphProperty paragraphShown;
  DefinedSpanProperty spanShown;
  std::optional<TextStyleSheetItem> sheet;
  bool paragraphScope = true;
  double size = 12;
  SRGBColor color = SRGBColor(0xFF000000);
  int weight = 3;
  bool italic = false;
  bool underline = false;
  QStringList spanStyleNames;
  QStringList paragraphStyleNames;
  QString currentSpanStyleName;
  bool modified = false;
  bool alreadyClear = false;
  bool mathSelection = false;
  double scaleShown = 1;
  // Markdown: the caret's line, from its start to the end of the text.
  QString currentLine;

  static LabelFormatting of(const LabelContext& context);
};

namespace LabelFormattingOperations {

LabelContext updateSpan(const LabelContext& context, const SpanUpdater& updater);
// The updaters the bar's buttons pass, from the values it showed.
SpanUpdater toggleBold(const LabelFormatting& shown);
SpanUpdater toggleItalic(const LabelFormatting& shown);
SpanUpdater toggleUnderline(const LabelFormatting& shown);
SpanUpdater setWeight(int index);
SpanUpdater setSize(const LabelFormatting& shown, const QString& input);
SpanUpdater setColor(SRGBColor color, SRGBColor toolForeground);

LabelContext updateStyleSheet(const LabelContext& context, const TextStyleSheet& sheet);
LabelContext setFontFamily(const LabelContext& context, const QString& family);
LabelContext setFontFallback(const LabelContext& context, const QStringList& fallback);
LabelContext setParagraphAlignment(const LabelContext& context, HorizontalAlignment alignment);
LabelContext toggleForceParagraph(const LabelContext& context);
LabelContext clearLabelStyle(const LabelContext& context);
LabelContext applyNamedSpanStyle(const LabelContext& context, const QString& name);
LabelContext applyNamedParagraphStyle(const LabelContext& context, const QString& name);
LabelContext toggleMath(const LabelContext& context);
LabelContext setLabelScale(const LabelContext& context, const QString& input);
LabelContext toggleZoomDependent(const LabelContext& context);
LabelContext changeLabelMode(const LabelContext& context, LabelMode mode);
// The label's sheet, or the tool's while there is no label, becomes the pack's.
LabelContext setStyleSheetAsset(const LabelContext& context, const PackItem<TextStyleSheet>& item);
// Markdown only: a marker and a space at the start of the caret's line, put
// there or taken away; and a marker on both sides of the selection.
LabelContext toggleLineMarker(const LabelContext& context, const QString& marker);
LabelContext toggleInlineMarker(const LabelContext& context, const QString& marker);

}  // namespace LabelFormattingOperations

}  // namespace quillet
