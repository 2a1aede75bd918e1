#pragma once

#include <application/renderers/elements/text_renderer.h>
#include <quillet_api/models/element/text_element.h>

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace quillet {

struct MarkdownNode;
class TableRenderer;

// One table of a label's Markdown: the trimmed cell texts row by row (rows
// may differ in length) and how many rows are headers.
struct MarkdownTableData {
  std::vector<std::vector<QString>> rows;
  int headerRows = 0;
  // The longest row's length.
  int columns() const;
  bool operator==(const MarkdownTableData&) const = default;
};

// Draws a Markdown label: its source parsed, turned into one paragraph
// styled by tag name through the label's style sheet, and laid out, with
// its formulas, by the text renderer. A table of the source reserves one
// blank line of a 24-unit font per row and is drawn over them as a table
// with its cell texts on top. While the label is edited the source shows as
// it is, as plain text, and no table is drawn.
class MarkdownRenderer : public GenericTextRenderer<MarkdownElement> {
 public:
  // Where a table's blank lines begin in the paragraph's text.
  struct TableLayout {
    MarkdownTableData table;
    int textOffset = 0;
  };
  struct TableRect {
    QRectF rect;
    MarkdownTableData table;
  };
  // The width a table column wants, in unscaled units.
  static constexpr double kColumnWidth = 120;

  explicit MarkdownRenderer(MarkdownElement element, std::optional<QString> layer = std::nullopt,
                            std::optional<MarkdownContext> context = std::nullopt);

  const std::optional<MarkdownContext>& context() const { return context_; }

  QCoro::Task<> setup(NoteData document, AssetService* assets, DocumentPage page) override;
  bool onAreaUpdate(const std::optional<Area>& area) override;
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;

  // The paragraph the source converts to (filling tableLayouts()).
  TextParagraph convertedParagraph() const { return paragraph(); }
  const std::vector<TableLayout>& tableLayouts() const;
  // Each table's rectangle in document coordinates, over its blank lines.
  std::vector<TableRect> tableRects() const;
  double tableWidth(const MarkdownTableData& table) const;

 protected:
  TextParagraph paragraph() const override;
  bool isCodeSpan(std::size_t index) const override;
  int sourceOffset(int paragraphOffset) const override;
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override;

 private:
  struct Converted {
    TextParagraph paragraph;
    std::vector<TableLayout> tables;
    // Per span of the paragraph: whether it is code, and where it begins in
    // the source (-1 for what the conversion made).
    std::vector<bool> code;
    std::vector<int> source;
  };
  const Converted& converted() const;
  void updateTableRectWidth();
  TableElement tableElement(const TableRect& rect) const;
  void paintTableText(QPainter& painter, const TableRenderer& renderer, const MarkdownTableData& table) const;

  std::optional<MarkdownContext> context_;
  // The element never changes, so its source is parsed once.
  mutable std::optional<Converted> converted_;
};

// The conversion of parsed Markdown into one paragraph: each element's text
// takes the sheet's span style of its tag, over the style of the elements
// around it; block elements end their line; quotes are set in; formulas
// become formula spans; list items get their bullet or number. Tables (when
// given a list to fill) become blank lines of their own. Code (given a list
// to fill) is marked span by span, as the sheet's styles name no family;
// so is where each span's text begins in the source.
namespace MarkdownConversion {

TextParagraph toParagraph(const std::vector<MarkdownNode>& nodes, const std::optional<TextStyleSheet>& sheet,
                          std::vector<MarkdownRenderer::TableLayout>* tables,
                          std::vector<bool>* codeSpans = nullptr, std::vector<int>* sourceOffsets = nullptr);
// The rows of a table element; none when it has no cell.
MarkdownTableData tableData(const MarkdownNode& table);

}  // namespace MarkdownConversion

}  // namespace quillet
