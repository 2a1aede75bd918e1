/*
 * Lays out, paints and exports text labels, with formulas inside the text typeset in the
 * background. createTool turns the paragraph's spans into the painter's text, where a formula
 * shrinks to one placeholder character, and records the mapping that the offset functions, build
 * and buildSvg later read. renderLatex fills the formula pictures, after which onVisible,
 * updateView and prepareSvg lay the text out again so that placeholders get their real sizes.
 * Layout has to come before updateRect, since the rectangle is taken from the painter's size. A
 * label given a context's painter is in editing mode and shows formula sources instead of
 * pictures.
 */
#include <application/renderers/elements/text_renderer.h>

#include <application/helpers/rect_helper.h>
#include <application/models/label/label_layouter.h>
#include <application/renderers/elements/span_style.h>
#include <application/renderers/formulas/formula_engine.h>
#include <application/renderers/svg_writer.h>
#include <async_state/workers/pool_workers.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

// Stands in only where a span has no size of its own: at scale 2 such a span is exported at 24.
constexpr double kDefaultFontSize = 12;

// The export has no text scaler: sizes and spacing are written scaled, and
// the colour falls back to the element's, as on the canvas.
DefinedSpanProperty forSvg(const DefinedSpanProperty& property, double scale, SRGBColor foreground) {
  // Letter spacing that is unset stays unset, so no spacing is made up for the export.
  return property.modified([&](auto& f) {
    f.size = f.size.value_or(kDefaultFontSize) * scale;
    if (f.letterSpacing) f.letterSpacing = *f.letterSpacing * scale;
    if (!f.color) f.color = foreground;
  });
}

// SVG's text-anchor has no justified value, so justified text is anchored at its start like
// left-aligned text.
QString anchorOf(HorizontalAlignment alignment) {
  switch (alignment) {
    case HorizontalAlignment::center: return QStringLiteral("middle");
    case HorizontalAlignment::right: return QStringLiteral("end");
    case HorizontalAlignment::left:
    case HorizontalAlignment::justify: return QStringLiteral("start");
  }
  return QStringLiteral("start");
}

// The tolerance is relative, a thousandth of the larger value: 2 and 2.001 count as equal, 2 and
// 2.01 do not. Two zeros are equal too, because the comparison includes the limit.
bool sameFormulaResolution(double a, double b) { return std::abs(a - b) <= 1e-3 * std::max(std::abs(a), std::abs(b)); }

// A formula alone on its line is set as a block of its own.
std::vector<bool> displayFormulas(const TextParagraph& paragraph) {
  // The spans are joined first because the line break that sets a formula apart usually sits in a
  // neighbouring span. For "a\n", "x^2", "\nb" the formula's range is 2 to 5, with breaks at 1 and
  // 5, so it is a display formula; with "a " before it, it is not.
  QString all;
  std::vector<std::pair<int, int>> ranges;
  for (const InlineSpan& span : paragraph.textSpans()) {
    ranges.emplace_back(int(all.size()), int(all.size() + span.text().size()));
    all += span.text();
  }
  std::vector<bool> display(ranges.size(), false);
  int index = 0;
  for (const InlineSpan& span : paragraph.textSpans()) {
    const auto [start, end] = ranges[std::size_t(index)];
    // The tests for the start and the end of the text come first, as they keep at() from reading
    // outside the string.
    display[std::size_t(index++)] = span.is<MathTextSpan>() && (start == 0 || all.at(start - 1) == u'\n') &&
                                    (end == all.size() || all.at(end) == u'\n');
  }
  return display;
}

// One pool, created at first use and shared by the text and the markdown labels.
Workers& formulaWorkers() {
  static PoolWorkers workers;
  return workers;
}

Qt::Alignment alignmentOf(HorizontalAlignment alignment) {
  switch (alignment) {
    case HorizontalAlignment::left: return Qt::AlignLeft;
    case HorizontalAlignment::center: return Qt::AlignHCenter;
    case HorizontalAlignment::right: return Qt::AlignRight;
    case HorizontalAlignment::justify: return Qt::AlignJustify;
  }
  return Qt::AlignLeft;
}

}  // namespace

// editing_ looks at painter_, because the parameter has been moved from by then; painter_ must
// therefore be declared before editing_. The rectangle has no size until the first layout.
template <class T>
GenericTextRenderer<T>::GenericTextRenderer(T element, std::optional<QString> layer, LabelTextPainterPtr contextPainter)
    : Renderer<T>(std::move(element), std::move(layer)),
      painter_(std::move(contextPainter)),
      editing_(painter_ != nullptr),
      rect_(this->element().position(), QSizeF(0, 0)) {}

template <class T>
std::optional<TextStyleSheet> GenericTextRenderer<T>::style() const {
  if (const auto& sheet = this->element().styleSheet()) return sheet->item();
  return std::nullopt;
}

// Rebuilds the painter's text and the span mapping together, so the two cannot drift apart. With
// spans "ab", the formula "x^2" and "cd", the paragraph has 7 characters and the painter 5: the
// formula covers 2 to 5 in the paragraph but 2 to 3 in the painter, and "cd" starts at 5 and 3.
template <class T>
void GenericTextRenderer<T>::createTool(const TextParagraph& paragraph) {
  if (!painter_) painter_ = std::make_shared<LabelTextPainter>();
  const std::optional<TextStyleSheet> sheet = style();
  const QString family = sheet ? sheet->fontFamily() : QStringLiteral("Roboto");
  QStringList fallback;
  if (sheet)
    for (const QString& name : sheet->fontFamilyFallback()) fallback << name;
  const DefinedParagraphProperty property =
      resolveParagraphProperty(sheet, paragraph.property()).value_or(DefinedParagraphProperty());
  const double scale = this->element().scale();
  const SRGBColor foreground = this->element().foreground();
  const QTextCharFormat root = SpanStyle::toTextFormat(property.span(), std::nullopt, foreground, scale);

  LabelTextPainter::Content content;
  content.font = SpanStyle::rootFont(root, family, fallback);
  content.alignment = alignmentOf(property.alignment());
  spanRanges_.clear();
  placeholderSpans_.clear();
  placeholderSizes_.clear();
  int offset = 0, paragraphOffset = 0, index = -1;
  for (const InlineSpan& span : paragraph.textSpans()) {
    ++index;
    const int length = int(span.length());
    SpanRange range{paragraphOffset, offset, offset, false, paragraphOffset + length};
    paragraphOffset += length;
    // A formula is one placeholder; while editing, or when it failed, its source.
    const bool formula = span.is<MathTextSpan>() && !editing_ && !failedFormulas_.contains(index) && length > 0;
    const int shown = formula ? 1 : length;
    // An empty span still gets a range, because buildSvg pairs spans and ranges by index. It adds
    // no text and no format.
    if (shown == 0) {
      spanRanges_.push_back(range);
      continue;
    }
    const auto resolved = resolveSpanProperty(sheet, span.property());
    QTextCharFormat format = resolved ? SpanStyle::toTextFormat(*resolved, property, foreground, scale) : root;
    if (isCodeSpan(std::size_t(index))) SpanStyle::setMonospace(format, fallback);
    if (formula) {
      const auto image = latexImages_.find(index);
      // A formula without a picture yet holds a placeholder of no size. Once the picture is there,
      // placeholdersCurrent sees the changed size and a new layout follows.
      const QSizeF size = image != latexImages_.end() ? image->second.size() : QSizeF(0, 0);
      content.text += QChar::ObjectReplacementCharacter;
      content.placeholders.push_back({offset, size});
      // These two lists run in step with the placeholders: entry k gives the span and the laid-out
      // size of the painter's k-th placeholder box.
      placeholderSpans_.push_back(index);
      placeholderSizes_.push_back(size);
      range.placeholder = true;
    } else {
      content.text += span.text();
    }
    // Typing leaves runs of equal spans; one range each keeps layout fast.
    if (!content.formats.isEmpty() && content.formats.back().format == format &&
        content.formats.back().start + content.formats.back().length == offset)
      content.formats.back().length += shown;
    else
      content.formats.push_back({offset, shown, format});
    offset += shown;
    range.painterEnd = offset;
    spanRanges_.push_back(range);
  }
  // New content has to be laid out before sizes, boxes or lines are read from the painter.
  painter_->setContent(std::move(content));
  painter_->layout(LabelElementLayouter::getMaxWidth(LabelElement(this->element()), this->area()));
}

// Reads the painter's current size, so it has to follow each layout. The height goes through the
// layouter and can exceed the text's own, which is the room textOffset shares out.
template <class T>
void GenericTextRenderer<T>::updateRect() {
  const QPointF p = this->element().position();
  const double w = painter_ ? painter_->width() : 0;
  const double h = painter_ ? painter_->height() : 0;
  rect_ = QRectF(p, QSizeF(w, LabelElementLayouter::getHeight(LabelElement(this->element()), h)));
}

// Maps an offset in the paragraph to one in the painter's text. With the spans "ab", "x^2", "cd",
// offset 2 stays 2, offset 4 inside the formula becomes 3, just after its placeholder, and offset
// 6 becomes 4.
template <class T>
int GenericTextRenderer<T>::painterOffset(int paragraphOffset) const {
  for (std::size_t i = 0; i < spanRanges_.size(); ++i) {
    const SpanRange& r = spanRanges_[i];
    // A span ends where the next one starts, so an empty span is passed over unless it is the
    // last. The last span is open-ended and also takes the offset at the end of the paragraph.
    const int paragraphEnd = i + 1 < spanRanges_.size() ? spanRanges_[i + 1].paragraphStart : INT_MAX;
    if (paragraphOffset >= paragraphEnd) continue;
    if (r.placeholder) return paragraphOffset == r.paragraphStart ? r.painterStart : r.painterEnd;
    return r.painterStart + std::max(paragraphOffset - r.paragraphStart, 0);
  }
  return paragraphOffset;
}

// The way back from painter to paragraph. In the same example painter offset 3 gives 5, the end of
// the formula's source, and 4 gives 6. An offset on the border of two spans belongs to the earlier
// one, and one past the end is cut to the paragraph's end.
template <class T>
int GenericTextRenderer<T>::paragraphOffset(int painterOffset) const {
  for (std::size_t i = 0; i < spanRanges_.size(); ++i) {
    const SpanRange& r = spanRanges_[i];
    if (painterOffset > r.painterEnd) continue;
    if (painterOffset < r.painterStart) return r.paragraphStart;
    // A formula is one character here: before or after its whole source.
    if (r.placeholder) return painterOffset == r.painterStart ? r.paragraphStart : r.paragraphEnd;
    return r.paragraphStart + painterOffset - r.painterStart;
  }
  return spanRanges_.empty() ? painterOffset : spanRanges_.back().paragraphEnd;
}

// Gives nothing before the first layout or when the point misses the label's rectangle.
template <class T>
std::optional<int> GenericTextRenderer<T>::textOffsetAt(QPointF documentPoint) const {
  if (!painter_ || !painter_->isLaidOut()) return std::nullopt;
  // The point in the label's own frame: rotation and shear undone about the
  // centre of its rectangle.
  const double theta = this->rotation() * std::numbers::pi / 180, s = this->shear();
  const QPointF c = rect_.center(), d = documentPoint - c;
  // Rotation is undone before shear. At 90 degrees a point 10 below the centre becomes one 10 to
  // its right; a shear of 0.5 would then take half of y1 off x1.
  const double x1 = d.x() * std::cos(theta) + d.y() * std::sin(theta);
  const double y1 = -d.x() * std::sin(theta) + d.y() * std::cos(theta);
  const QPointF local = c + QPointF(x1 - s * y1, y1);
  if (!rect_.contains(local)) return std::nullopt;
  // Three steps lead from the point to the source: painter offset, paragraph offset, then source
  // offset. The text's origin is taken off first because the painter counts from its own corner.
  return sourceOffset(paragraphOffset(painter_->offsetForPosition(local - textOffset())));
}

// Pairs each box with its span's index, in the label's frame before rotation and shear. While
// editing there are no placeholders, so the list is empty.
template <class T>
std::vector<std::pair<int, QRectF>> GenericTextRenderer<T>::formulaBoxes() const {
  std::vector<std::pair<int, QRectF>> out;
  if (!painter_ || editing_) return out;
  const QPointF offset = textOffset();
  const std::vector<QRectF> boxes = painter_->placeholderBoxes();
  for (std::size_t k = 0; k < boxes.size() && k < placeholderSpans_.size(); ++k)
    out.emplace_back(placeholderSpans_[k], boxes[k].translated(offset));
  return out;
}

// Tells whether the last layout still fits the formulas: the same placeholders in the same order
// and of the same sizes. A false result means that createTool has to run again.
template <class T>
bool GenericTextRenderer<T>::placeholdersCurrent(const TextParagraph& paragraph) const {
  std::size_t k = 0;
  int index = -1;
  for (const InlineSpan& span : paragraph.textSpans()) {
    ++index;
    if (!span.is<MathTextSpan>() || span.length() == 0 || failedFormulas_.contains(index)) {
      // A formula that failed after the layout still has its placeholder there, and its source
      // must now take that place.
      if (k < placeholderSpans_.size() && placeholderSpans_[k] == index) return false;
      continue;
    }
    const auto image = latexImages_.find(index);
    const QSizeF size = image != latexImages_.end() ? image->second.size() : QSizeF(0, 0);
    if (k >= placeholderSpans_.size() || placeholderSpans_[k] != index || placeholderSizes_[k] != size) return false;
    ++k;
  }
  // Placeholders left over belong to formulas that are no longer shown as such.
  return k == placeholderSpans_.size();
}

// Typesets the missing formulas and draws their rasters. The paragraph is taken by value since the
// coroutine outlives the call's arguments. Results gather in local copies, so painting goes on
// with the old pictures until the end.
template <class T>
QCoro::Task<> GenericTextRenderer<T>::renderLatex(TextParagraph paragraph, double resolution) {
  // A later call, onHidden and dispose also raise the counter, which marks this run as outdated.
  const int generation = ++generation_;
  const std::optional<TextStyleSheet> sheet = style();
  const DefinedParagraphProperty property =
      resolveParagraphProperty(sheet, paragraph.property()).value_or(DefinedParagraphProperty());
  const SRGBColor foreground = this->element().foreground();
  const double scale = this->element().scale();
  const std::vector<bool> display = displayFormulas(paragraph);
  std::map<int, FormulaPicture> next = latexImages_;
  std::set<int> failed = failedFormulas_;

  // Every missing formula is queued at once; the engine takes them in order.
  struct Pending {
    int index;
    QCoro::Task<FormulaResult> result;
    double fontSize;
    QColor color;
  };
  std::vector<Pending> pending;
  int index = -1;
  for (const InlineSpan& span : paragraph.textSpans()) {
    ++index;
    // Formulas already typeset or known to have failed are not queued again.
    if (!span.is<MathTextSpan>() || span.length() == 0 || next.contains(index) || failed.contains(index)) continue;
    const auto resolved = resolveSpanProperty(sheet, span.property());
    // The format is made at scale 1, because the label's scale is handed to FormulaPicture as a
    // value of its own.
    const QTextCharFormat format =
        SpanStyle::toTextFormat(resolved.value_or(DefinedSpanProperty()), property, foreground, 1);
    pending.push_back({index, FormulaEngine::instance().typeset(span.text(), display[std::size_t(index)]),
                       format.fontPointSize(), format.foreground().color()});
  }
  for (Pending& p : pending) {
    std::optional<FormulaResult> result;
    try {
      auto& typesetting = p.result;
      result = co_await typesetting;
    } catch (...) {
      // The engine stopped with the program: nothing to show, and no failure.
    }
    // The label may have been disposed of while this coroutine was suspended, so the flag is
    // checked after each wait.
    if (disposed_) co_return;
    // A formula without a result is recorded neither as a picture nor as failed, so a later run
    // queues it again.
    if (!result) continue;
    if (!result->ok()) {
      failed.insert(p.index);
      continue;
    }
    next.insert_or_assign(p.index, FormulaPicture(result->svg, p.color, p.fontSize, scale));
  }

  // Rasters at this resolution, within the label's budget; the rest as vectors.
  qint64 budget = kMaxFormulaPixels;
  std::vector<std::pair<int, QCoro::Task<QImage>>> rasters;
  for (auto& [i, picture] : next) {
    // A resolution of 0, as prepareSvg passes, or NaN skips the rasters and leaves any existing
    // ones as they are.
    if (!(resolution > 0)) break;
    const QSize pixels = picture.pixelSize(resolution);
    // Widened before the multiplication: 50000 by 50000 pixels is 2.5 billion, more than a 32-bit
    // int holds.
    const qint64 count = qint64(pixels.width()) * pixels.height();
    // A formula too large for what is left of the budget loses its raster but uses up none of it,
    // so smaller ones after it can still get theirs.
    if (pixels.isEmpty() || count > budget) {
      picture.setImage(QImage(), 0);
      continue;
    }
    // Charged before the reuse test below, so a raster that is kept counts against the budget as
    // well.
    budget -= count;
    if (!picture.image().isNull() && sameFormulaResolution(picture.resolution(), resolution)) continue;
    rasters.emplace_back(i, formulaWorkers().run(picture.rasterJob(resolution)));
  }
  for (auto& [i, raster] : rasters) {
    QImage image;
    try {
      auto& drawing = raster;
      image = co_await drawing;
    } catch (...) {
    }
    if (disposed_) co_return;
    // A raster that failed leaves the formula to its vectors.
    next.at(i).setImage(std::move(image), resolution);
  }
  // Only the latest run may store its results; an older one finishing late would bring back
  // pictures for another resolution or refill a hidden label.
  if (generation != generation_ || disposed_) co_return;
  latexImages_ = std::move(next);
  failedFormulas_ = std::move(failed);
}

// Finds the boxes that build highlights. Paragraph and painter offsets agree while editing, so the
// span lengths simply add up.
template <class T>
std::vector<QRectF> GenericTextRenderer<T>::computeSpecialPlaceholders(const TextParagraph& paragraph) const {
  std::vector<QRectF> boxes;
  // Only while editing does the painter hold the formulas' sources.
  if (!painter_ || !painter_->hasText() || !editing_) return boxes;
  int offset = 0;
  for (const InlineSpan& span : paragraph.textSpans()) {
    const int length = int(span.length());
    if (span.is<MathTextSpan>()) {
      // A source that wraps over several lines can give more than one box.
      auto found = painter_->boxesForRange(offset, offset + length);
      boxes.insert(boxes.end(), found.begin(), found.end());
    }
    offset += length;
  }
  return boxes;
}

// The order matters: the rectangle and the highlight boxes are both read from the layout that
// createTool makes.
template <class T>
void GenericTextRenderer<T>::layOut() {
  const TextParagraph p = paragraph();
  createTool(p);
  updateRect();
  specialPlaceholders_ = computeSpecialPlaceholders(p);
}

template <class T>
QCoro::Task<> GenericTextRenderer<T>::setup(NoteData document, AssetService* assets, DocumentPage page) {
  // The area limits the wrap width, so it is found first.
  this->updateArea(page);
  layOut();
  return RendererBase::setup(std::move(document), assets, std::move(page));
}

template <class T>
QCoro::Task<> GenericTextRenderer<T>::onVisible(NoteData, AssetService*, CameraTransform camera) {
  if (editing_ || disposed_) co_return;
  const TextParagraph p = paragraph();
  // The rasters match device pixels: a pixel ratio of 2 and a camera size of 1.5 give a resolution
  // of 3.
  auto rendering = renderLatex(p, camera.pixelRatio * camera.size);
  co_await rendering;
  if (disposed_) co_return;
  // Laid out again without asking placeholdersCurrent, unlike in updateView.
  createTool(p);
  updateRect();
  specialPlaceholders_ = computeSpecialPlaceholders(p);
}

template <class T>
QCoro::Task<> GenericTextRenderer<T>::updateView(NoteData, AssetService*, CameraTransform camera) {
  if (editing_ || disposed_) co_return;
  const TextParagraph p = paragraph();
  // The old rasters stay until the new ones are there, so nothing flickers.
  auto rendering = renderLatex(p, camera.pixelRatio * camera.size);
  co_await rendering;
  // A change of zoom alone usually swaps only the rasters and keeps the formulas' sizes, so the
  // layout can stay.
  if (disposed_ || placeholdersCurrent(p)) co_return;
  createTool(p);
  updateRect();
}

// Has to finish before buildSvg, which cannot wait and writes the TeX source for a formula without
// a picture.
template <class T>
QCoro::Task<> GenericTextRenderer<T>::prepareSvg() {
  if (editing_ || disposed_) co_return;
  const TextParagraph p = paragraph();
  bool missing = false;
  int index = -1;
  for (const InlineSpan& span : p.textSpans()) {
    ++index;
    missing = missing || (span.is<MathTextSpan>() && span.length() > 0 && !latexImages_.contains(index) &&
                          !failedFormulas_.contains(index));
  }
  // A label on screen has its formulas already.
  if (!missing) co_return;
  // Resolution 0 asks for typesetting alone, as the export uses the vectors.
  auto rendering = renderLatex(p, 0);
  co_await rendering;
  if (disposed_ || placeholdersCurrent(p)) co_return;
  createTool(p);
  updateRect();
}

template <class T>
void GenericTextRenderer<T>::onHidden() {
  // Without this a run still under way would fill the cleared pictures again. The layout and the
  // list of failed formulas stay, so the label keeps its size while hidden.
  ++generation_;
  latexImages_.clear();
}

template <class T>
bool GenericTextRenderer<T>::onAreaUpdate(const std::optional<Area>& area) {
  RendererBase::onAreaUpdate(area);
  // A new area changes only the wrap width, so the content and its formats are kept and just laid
  // out again.
  if (painter_) painter_->layout(LabelElementLayouter::getMaxWidth(LabelElement(this->element()), area));
  updateRect();
  return true;
}

// The text's origin in the same frame as the rectangle. With a box 100 high and text 40 high, 60
// is the room to share out.
template <class T>
QPointF GenericTextRenderer<T>::textOffset() const {
  // The box's vertical alignment places the text in the room the box has
  // beyond the text's own height.
  const double textHeight = painter_ ? painter_->height() : 0;
  return LabelElementLayouter::getOffset(LabelElement(this->element()), rect_.height() - textHeight);
}

template <class T>
void GenericTextRenderer<T>::build(QPainter& painter, QSizeF, const CameraTransform&, const ColorScheme*) {
  if (!painter_ || !painter_->hasText()) return;
  const QPointF offset = textOffset();
  // Only the lines in view are drawn: a long label costs what shows of it.
  QRectF visible;
  if (painter.device()) {
    bool invertible = false;
    const QTransform inverse = painter.worldTransform().inverted(&invertible);
    // The device's area taken back into the label's coordinates: 800 by 600 pixels at a scale of 2
    // show 400 by 300. Under rotation it is the bounding box, so it may cover too much but not too
    // little. It stays empty without a device or an inverse, and the formula loop below then draws
    // without culling.
    if (invertible) visible = inverse.mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height()));
  }
  painter_->draw(painter, offset, visible);
  if (!editing_) {
    const std::vector<QRectF> boxes = painter_->placeholderBoxes();
    // Each box holds the formula of its own span, whatever failed before it.
    for (std::size_t k = 0; k < boxes.size() && k < placeholderSpans_.size(); ++k) {
      const auto image = latexImages_.find(placeholderSpans_[k]);
      // No picture means not ready yet or dropped by onHidden; the placeholder's room stays blank.
      if (image == latexImages_.end()) continue;
      const QRectF box = boxes[k].translated(offset);
      if (!visible.isEmpty() && !box.intersects(visible)) continue;
      image->second.draw(painter, box);
    }
    return;
  }
  const QColor blue(0x21, 0x96, 0xF3);
  // The opacity set in the loop must not carry over to what is painted next.
  painter.save();
  for (const QRectF& box : specialPlaceholders_) {
    QPainterPath path;
    path.addRoundedRect(box.translated(offset).adjusted(-1, -1, 1, 1), 2, 2);
    painter.setOpacity(0.8);
    painter.strokePath(path, QPen(blue, 2));
    painter.setOpacity(0.2);
    painter.fillPath(path, blue);
  }
  painter.restore();
}

// Writes background rectangles, then one text element with a row for each laid-out line. It works
// from the existing layout, so the export breaks lines where the canvas does.
template <class T>
void GenericTextRenderer<T>::buildSvg(XmlDocument& xml, const NoteData&, const QRectF& viewport) const {
  XmlElement* svg = xml.firstChild(QStringLiteral("svg"));
  if (!svg || !RectHelper::overlaps(rect_, viewport)) return;
  const TextParagraph paragraph = this->paragraph();
  const std::optional<TextStyleSheet> sheet = style();
  const QString family = sheet ? sheet->fontFamily() : QStringLiteral("Roboto");
  QStringList fallback;
  if (sheet)
    for (const QString& name : sheet->fontFamilyFallback()) fallback << name;
  const double scale = this->element().scale();
  const SRGBColor foreground = this->element().foreground();
  const auto resolvedParagraph = resolveParagraphProperty(sheet, paragraph.property());
  const DefinedParagraphProperty property = resolvedParagraph.value_or(DefinedParagraphProperty());

  XmlAttributes attributes{{QStringLiteral("x"), svgNumber(rect_.left()) + QStringLiteral("px")},
                           {QStringLiteral("y"), svgNumber(rect_.top()) + QStringLiteral("px")},
                           {QStringLiteral("width"), svgNumber(rect_.width()) + QStringLiteral("px")},
                           {QStringLiteral("height"), svgNumber(rect_.height()) + QStringLiteral("px")}};
  const QString anchor = anchorOf(property.alignment());
  if (resolvedParagraph) attributes.emplace_back(QStringLiteral("text-anchor"), anchor);
  // The paragraph's style for runs without their own; SVG fills with the
  // CSS colour only through currentColor.
  attributes.emplace_back(QStringLiteral("style"),
                          QStringLiteral("\n") + SpanStyle::toCss(forSvg(property.span(), scale, foreground), family, fallback));
  attributes.emplace_back(QStringLiteral("fill"), QStringLiteral("currentColor"));
  attributes.emplace_back(QStringLiteral("xml:space"), QStringLiteral("preserve"));

  // A span's stretch of the painter's text, in painter offsets, with what the export needs to
  // write it.
  struct Run {
    int start;
    int end;
    std::optional<QString> css;
    // A formula: the picture it was typeset into, written where its box is;
    // its TeX source where there is none.
    int placeholder = -1;
    QString source;
    // Drawn behind the run, as SVG readers leave a text's CSS background out.
    SRGBColor background = SRGBColor(0);
  };
  std::vector<Run> runs;
  const List<InlineSpan>& spans = paragraph.textSpans();
  int placeholders = 0;
  for (std::size_t i = 0; i < spans.size() && i < spanRanges_.size(); ++i) {
    const InlineSpan& span = spans[i];
    std::optional<QString> css;
    const bool code = isCodeSpan(i);
    const auto resolved = resolveSpanProperty(sheet, span.property());
    // A span's gaps are filled from the paragraph's style, so a background set on the paragraph
    // reaches its runs too.
    const DefinedSpanProperty filled =
        resolved ? SpanStyle::filledFrom(*resolved, property.span()) : property.span();
    if (resolved || code)
      css = QStringLiteral("\n") + SpanStyle::toCss(forSvg(filled, scale, foreground),
                                                    code ? QString::fromLatin1(SpanStyle::kMonospaceFamily) : family,
                                                    fallback);
    const SpanRange& range = spanRanges_[i];
    // Numbers the formulas in span order, the order of placeholderSpans_ and of the painter's
    // boxes, so one number looks up both.
    runs.push_back({range.painterStart, range.painterEnd, std::move(css), range.placeholder ? placeholders++ : -1,
                    span.text(), filled.backgroundColor().value_or(SRGBColor(0))});
  }

  const QPointF origin = textOffset();
  // SVG paints in document order, so the rectangles have to be created before the text element to
  // lie behind it.
  if (painter_)
    for (const Run& run : runs) {
      if (run.background.a() == 0 || run.placeholder >= 0) continue;
      for (const QRectF& box : painter_->boxesForRange(run.start, run.end)) {
        if (box.isEmpty()) continue;
        const QRectF at = box.translated(origin);
        XmlHelper::createElement(*svg, QStringLiteral("rect"),
                                 {{QStringLiteral("x"), svgNumber(at.x())},
                                  {QStringLiteral("y"), svgNumber(at.y())},
                                  {QStringLiteral("width"), svgNumber(at.width())},
                                  {QStringLiteral("height"), svgNumber(at.height())},
                                  {QStringLiteral("fill"), svgColor(run.background)},
                                  {QStringLiteral("fill-opacity"), svgOpacity(run.background)}});
      }
    }
  XmlElement* text = XmlHelper::createElement(*svg, QStringLiteral("text"), attributes);
  if (!painter_) return;

  const QString all = painter_->text();
  const bool anchored = resolvedParagraph.has_value();
  const std::vector<QRectF> boxes = painter_->placeholderBoxes();
  for (const LabelTextPainter::Line& line : painter_->lines()) {
    const int lineEnd = line.start + line.length;
    // Text after a formula starts where the layout put it, as SVG knows
    // nothing of the room the formula takes.
    bool formulaLine = false;
    for (const Run& run : runs)
      formulaLine = formulaLine || (run.placeholder >= 0 && run.start >= line.start && run.start < lineEnd);
    // An anchored line takes its x from the painter's width: with the origin at 10 and a width of
    // 200, centred text gets 110 and right-aligned text 210. Other lines keep the x of the layout.
    double x = origin.x() + line.x;
    if (anchored && !formulaLine && anchor == QStringLiteral("middle")) x = origin.x() + painter_->width() / 2;
    if (anchored && !formulaLine && anchor == QStringLiteral("end")) x = origin.x() + painter_->width();
    XmlAttributes rowAttributes{{QStringLiteral("x"), svgNumber(x)},
                                {QStringLiteral("y"), svgNumber(origin.y() + line.baseline)}};
    if (formulaLine) rowAttributes.emplace_back(QStringLiteral("text-anchor"), QStringLiteral("start"));
    XmlElement* row = XmlHelper::createElement(*text, QStringLiteral("tspan"), rowAttributes);
    for (const Run& run : runs) {
      // The part of the run that falls on this line: a run from 3 to 9 on a line from 5 to 12
      // gives 5 to 9.
      const int from = std::max(run.start, line.start), to = std::min(run.end, lineEnd);
      if (from >= to) continue;
      if (run.placeholder >= 0) {
        const auto picture = std::size_t(run.placeholder) < placeholderSpans_.size()
                                 ? latexImages_.find(placeholderSpans_[std::size_t(run.placeholder)])
                                 : latexImages_.end();
        // The picture goes into the svg element itself, not into the text row. If it cannot be
        // written, the formula's source is written instead.
        if (picture != latexImages_.end() && std::size_t(run.placeholder) < boxes.size() &&
            picture->second.appendSvg(*svg, boxes[std::size_t(run.placeholder)].translated(origin)))
          continue;
      }
      QString piece = run.placeholder >= 0 ? run.source : all.mid(from, to - from);
      // Each line has its own row, so a break kept here would show as a space under
      // xml:space="preserve".
      piece.remove(u'\n');
      if (piece.isEmpty()) continue;
      XmlAttributes style;
      // Set for each piece on such a line, since the row's own x places only its beginning.
      if (formulaLine) style.emplace_back(QStringLiteral("x"), svgNumber(origin.x() + painter_->caretRect(from).x()));
      if (run.css) style.emplace_back(QStringLiteral("style"), *run.css);
      XmlHelper::createElement(*row, QStringLiteral("tspan"), style)->setText(piece);
    }
  }
}

template <class T>
void GenericTextRenderer<T>::dispose() {
  // A context's painter lives with the context.
  if (!editing_) painter_.reset();
  // Coroutines still suspended see this flag when they resume and leave without touching the
  // painter.
  disposed_ = true;
  ++generation_;
  latexImages_.clear();
}

// The member functions are defined here and not in a header, so a further element type needs its
// own line here to link.
template class GenericTextRenderer<TextElement>;
template class GenericTextRenderer<MarkdownElement>;

// The base is initialised first and copies the painter's pointer, so the context can be moved into
// context_ afterwards.
TextRenderer::TextRenderer(TextElement element, std::optional<QString> layer, std::optional<TextContext> context)
    : GenericTextRenderer(std::move(element), std::move(layer), context ? context->textPainter : nullptr),
      context_(std::move(context)) {}

// Text scales evenly, by the larger factor: 2 and 1.5 on a scale of 1.2 give 2.4. The copy gets
// the same context, so while editing it shares the painter.
std::shared_ptr<RendererBase> TextRenderer::transformElement(QPointF position, double rotation, double scaleX,
                                                             double scaleY, double shear, double strokeScale) const {
  (void)strokeScale;
  // NaN is passed on explicitly, because std::max gives NaN or the other number depending on the
  // order of its arguments.
  const double factor = std::isnan(scaleX) || std::isnan(scaleY) ? std::nan("") : std::max(scaleX, scaleY);
  TextElement moved =
      element().withPosition(position).withRotation(rotation).withShear(shear).withScale(element().scale() * factor);
  return std::make_shared<TextRenderer>(std::move(moved), layer(), context_);
}

}  // namespace quillet
