#include <application/services/export/pdf_ink_page.h>

#include <application/renderers/paint_layers.h>

#include <QDateTime>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>

#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillet {

namespace {

// libdeflate's fastest level: on pages of outlines it writes 0.7 % more
// than its level 4 (which matches zlib's default) in 60 % of the time, and
// a fifth of the time zlib's default takes.
constexpr int kDeflateLevel = 1;

void appendInt(std::string& out, long long v) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  out.append(buffer, end);
}

// Up to four decimals, without trailing zeros: colours, alphas, widths.
void appendReal(std::string& out, double v) {
  if (!std::isfinite(v)) v = 0;
  const double rounded = std::round(v * 10000) / 10000;
  if (rounded == std::round(rounded)) {
    appendInt(out, static_cast<long long>(rounded));
    return;
  }
  char buffer[40];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 4).ptr;
  while (end[-1] == '0') --end;
  out.append(buffer, end);
}

std::string colorOperands(const QColor& color) {
  const QColor rgb = color.toRgb();
  std::string out;
  appendReal(out, rgb.redF());
  out += ' ';
  appendReal(out, rgb.greenF());
  out += ' ';
  appendReal(out, rgb.blueF());
  return out;
}

// A PDF text string: UTF-16BE with its mark, in hex, so that no character of
// the title can end the string or the dictionary.
std::string pdfTextString(const QString& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "<FEFF";
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
  }
  out += '>';
  return out;
}

// A rotation and one scale, the same along both axes: a line's width then
// scales with it.
std::optional<double> similarityScale(const QTransform& m) {
  if (m.type() > QTransform::TxRotate) return std::nullopt;
  const double a = m.m11() * m.m11() + m.m12() * m.m12(), b = m.m21() * m.m21() + m.m22() * m.m22();
  if (std::abs(a - b) > 1e-9 * std::max(a, b) || std::abs(m.m11() * m.m21() + m.m12() * m.m22()) > 1e-9 * a)
    return std::nullopt;
  return std::sqrt(a);
}

}  // namespace

// What Qt's PDF writer offers the painter, so that the painter hands this
// engine the same calls it would hand the writer.
class PdfInkEngine final : public QPaintEngine {
 public:
  PdfInkEngine()
      : QPaintEngine(QPaintEngine::AllFeatures &
                     ~(QPaintEngine::PorterDuff | QPaintEngine::PerspectiveTransform |
                       QPaintEngine::ObjectBoundingModeGradients | QPaintEngine::ConicalGradientFill)) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return kPdfInkEngineType; }

  void updateState(const QPaintEngineState& state) override {
    const DirtyFlags flags = state.state();
    if (flags & DirtyTransform) matrix_ = state.transform();
    if (flags & DirtyPen) pen_ = state.pen();
    if (flags & DirtyBrush) brush_ = state.brush();
    if (flags & DirtyOpacity) opacity_ = state.opacity();
    if (flags & DirtyCompositionMode) {
      // Qt's writer draws Source as SourceOver too; other modes it cannot.
      const QPainter::CompositionMode mode = state.compositionMode();
      if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) complete_ = false;
    }
    if (flags & DirtyClipPath) updateClip(state.clipPath(), state.clipOperation());
    if (flags & DirtyClipRegion) {
      QPainterPath path;
      for (const QRect& r : state.clipRegion()) path.addRect(r);
      updateClip(path, state.clipOperation());
    }
    if (flags & DirtyClipEnabled) {
      clipEnabled_ = state.isClipEnabled();
      clipChanged_ = true;
    }
  }

  void drawPath(const QPainterPath& path) override { paintPath(path, true); }

  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (count < 2) return;
    QPainterPath path;
    path.reserve(count + 1);
    path.moveTo(points[0]);
    for (int i = 1; i < count; ++i) path.lineTo(points[i]);
    if (mode != PolylineMode) path.closeSubpath();
    path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
    paintPath(path, mode != PolylineMode);
  }

  void drawPoints(const QPointF*, int) override { complete_ = false; }
  void drawTextItem(const QPointF&, const QTextItem&) override { complete_ = false; }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { complete_ = false; }
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { complete_ = false; }
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { complete_ = false; }

  bool complete() const { return complete_; }
  std::string& content() { return content_; }
  const std::map<std::string, std::string>& alphaStates() const { return alphaNames_; }

 private:
  void updateClip(const QPainterPath& path, Qt::ClipOperation op) {
    clipChanged_ = true;
    if (op == Qt::NoClip) {
      clipEnabled_ = false;
      clips_.clear();
      return;
    }
    if (op == Qt::ReplaceClip) clips_.clear();
    clips_.push_back(matrix_.map(path));
  }

  // A changed clip restores the state saved at the start of the page and
  // clips that anew: what was set since is set again when next used.
  void flushClip() {
    if (!clipChanged_) return;
    clipChanged_ = false;
    content_ += "Q\nq\n";
    if (clipEnabled_) {
      for (const QPainterPath& clip : clips_) {
        writePath(clip, QTransform(), false);
        content_ += clip.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
      }
    }
    fill_.clear();
    stroke_.clear();
    alpha_ = "1 1";
    lineStyle_.clear();
  }

  void setColor(std::string& current, const QColor& color, const char* op) {
    std::string wanted = colorOperands(color);
    wanted += op;
    if (wanted == current) return;
    content_ += wanted;
    content_ += '\n';
    current = std::move(wanted);
  }

  void setAlpha(double fill, double stroke) {
    std::string key;
    appendReal(key, fill);
    key += ' ';
    appendReal(key, stroke);
    if (key == alpha_) return;
    auto [at, added] = alphaNames_.try_emplace(key, std::string());
    if (added) at->second = "A" + std::to_string(alphaNames_.size());
    content_ += '/' + at->second + " gs\n";
    alpha_ = std::move(key);
  }

  // Corners in whole device units. A fill leaves out the line back to a
  // subpath's start, which filling closes anyway; a stroke closes it with h.
  void writePath(const QPainterPath& path, const QTransform& matrix, bool stroked) {
    const int count = path.elementCount();
    long long startX = 0, startY = 0, lastX = 0, lastY = 0;
    auto point = [&](int i, long long& x, long long& y) {
      const QPointF p = matrix.map(QPointF(path.elementAt(i).x, path.elementAt(i).y));
      // A corner far off the page (or not a number) stays a number.
      auto whole = [](double v) { return std::isfinite(v) ? std::llround(std::clamp(v, -1e12, 1e12)) : 0LL; };
      x = whole(p.x());
      y = whole(p.y());
    };
    auto append = [&](long long x, long long y) {
      appendInt(content_, x);
      content_ += ' ';
      appendInt(content_, y);
    };
    auto closes = [&](int next) {
      // Whether the subpath ending before element next ends where it began.
      return lastX == startX && lastY == startY && next > 0;
    };
    for (int i = 0; i < count; ++i) {
      const QPainterPath::Element& e = path.elementAt(i);
      long long x = 0, y = 0;
      point(i, x, y);
      switch (e.type) {
        case QPainterPath::MoveToElement:
          if (stroked && closes(i)) content_ += "h\n";
          append(x, y);
          content_ += " m\n";
          startX = lastX = x;
          startY = lastY = y;
          break;
        case QPainterPath::LineToElement: {
          if (x == lastX && y == lastY) break;
          const bool subpathEnds = i + 1 == count || path.elementAt(i + 1).type == QPainterPath::MoveToElement;
          lastX = x;
          lastY = y;
          if (!stroked && subpathEnds && x == startX && y == startY) break;
          append(x, y);
          content_ += " l\n";
          break;
        }
        case QPainterPath::CurveToElement: {
          if (i + 2 >= count) return;
          long long x2 = 0, y2 = 0, x3 = 0, y3 = 0;
          point(i + 1, x2, y2);
          point(i + 2, x3, y3);
          append(x, y);
          content_ += ' ';
          append(x2, y2);
          content_ += ' ';
          append(x3, y3);
          content_ += " c\n";
          lastX = x3;
          lastY = y3;
          i += 2;
          break;
        }
        case QPainterPath::CurveToDataElement:
          break;
      }
    }
    if (stroked && closes(count)) content_ += "h\n";
  }

  void paintPath(const QPainterPath& path, bool fillable) {
    if (path.isEmpty() || !complete_) return;
    const bool fills = fillable && brush_.style() != Qt::NoBrush;
    const bool strokes = pen_.style() != Qt::NoPen && pen_.brush().style() != Qt::NoBrush;
    if (!fills && !strokes) return;
    if (fills && brush_.style() != Qt::SolidPattern) complete_ = false;
    std::optional<double> scale;
    if (strokes) {
      scale = similarityScale(matrix_);
      // Hairlines, dashes and miters are left to Qt's writer, as is a line
      // whose width the transform would stretch unevenly.
      if (pen_.isCosmetic() || pen_.style() != Qt::SolidLine || pen_.brush().style() != Qt::SolidPattern ||
          pen_.joinStyle() == Qt::MiterJoin || pen_.joinStyle() == Qt::SvgMiterJoin || !scale)
        complete_ = false;
    }
    if (!complete_) return;
    flushClip();
    const QColor fillColor = brush_.color(), strokeColor = pen_.color();
    setAlpha(fills ? fillColor.alphaF() * opacity_ : 1, strokes ? strokeColor.alphaF() * opacity_ : 1);
    if (fills) setColor(fill_, fillColor, " rg");
    if (strokes) {
      setColor(stroke_, strokeColor, " RG");
      std::string style;
      appendReal(style, pen_.widthF() * *scale);
      style += " w ";
      style += pen_.capStyle() == Qt::FlatCap ? '0' : pen_.capStyle() == Qt::RoundCap ? '1' : '2';
      style += " J ";
      style += pen_.joinStyle() == Qt::RoundJoin ? '1' : '2';
      style += " j";
      if (style != lineStyle_) {
        content_ += style;
        content_ += '\n';
        lineStyle_ = std::move(style);
      }
    }
    writePath(path, matrix_, strokes);
    const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
    content_ += !strokes ? (evenOdd ? "f*\n" : "f\n") : !fills ? "S\n" : (evenOdd ? "B*\n" : "B\n");
  }

  QTransform matrix_;
  QPen pen_;
  QBrush brush_;
  double opacity_ = 1;
  std::vector<QPainterPath> clips_;
  bool clipEnabled_ = false;
  bool clipChanged_ = false;
  bool complete_ = true;
  // What the content has set since the last restore.
  std::string fill_, stroke_, alpha_ = "1 1", lineStyle_;
  // Graphics states by "fill stroke" alpha, and their names.
  std::map<std::string, std::string> alphaNames_;
  std::string content_;
};

// The page's box as Qt's writer makes it of the size: whole points, or the
// standard size within a hair of it.
PdfInkPage::PdfInkPage(QSizeF points, int resolution)
    : points_(QPageSize(points, QPageSize::Point).sizePoints()),
      resolution_(resolution),
      engine_(std::make_unique<PdfInkEngine>()) {
  // Device units to points, with y upwards; a state to restore clips to.
  std::string& content = engine_->content();
  content.reserve(std::size_t(1) << 20);
  appendReal(content, 72.0 / resolution);
  content += " 0 0 ";
  appendReal(content, -72.0 / resolution);
  content += " 0 ";
  appendReal(content, points_.height());
  content += " cm\nq\n";
}

PdfInkPage::~PdfInkPage() = default;

QPaintEngine* PdfInkPage::paintEngine() const { return engine_.get(); }

bool PdfInkPage::complete() const { return engine_->complete(); }

int PdfInkPage::metric(PaintDeviceMetric metric) const {
  const double perPoint = resolution_ / 72.0;
  switch (metric) {
    case PdmWidth:
      return int(std::lround(points_.width() * perPoint));
    case PdmHeight:
      return int(std::lround(points_.height() * perPoint));
    case PdmWidthMM:
      return int(std::lround(points_.width() * 25.4 / 72));
    case PdmHeightMM:
      return int(std::lround(points_.height() * 25.4 / 72));
    case PdmNumColors:
      return INT_MAX;
    case PdmDepth:
      return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return resolution_;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      return int(devicePixelRatioFScale());
  }
  return 0;
}

QByteArray PdfInkPage::finish(const QString& title) {
  std::string& content = engine_->content();
  content += "Q\n";
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(kDeflateLevel), &libdeflate_free_compressor);
  if (!compressor) throw std::runtime_error("Could not finish the PDF: out of memory");

  // Objects by number; the content goes last, compressed straight into the
  // file, its length in an object after it.
  std::string head = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::size_t offsets[7] = {};
  auto object = [&](int number, const std::string& body) {
    offsets[number] = head.size();
    head += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  };
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  std::string box = "[0 0 ";
  appendReal(box, points_.width());
  box += ' ';
  appendReal(box, points_.height());
  box += ']';
  std::string states;
  for (const auto& [key, name] : engine_->alphaStates()) {
    const std::size_t space = key.find(' ');
    states += '/' + name + " << /Type /ExtGState /ca " + key.substr(0, space) + " /CA " + key.substr(space + 1) + " >> ";
  }
  object(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources << /ExtGState << " + states +
                ">> >> /Contents 4 0 R >>");
  object(5, "<< /Title " + pdfTextString(title) + " /Creator " + pdfTextString(QStringLiteral("Quillet")) +
                " /CreationDate (D:" +
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + "Z) >>");
  offsets[4] = head.size();
  head += "4 0 obj\n<< /Length 6 0 R /Filter /FlateDecode >>\nstream\n";

  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), content.size());
  QByteArray pdf;
  pdf.reserve(qsizetype(head.size() + bound + 512));
  pdf.append(head.data(), qsizetype(head.size()));
  const qsizetype at = pdf.size();
  pdf.resize(at + qsizetype(bound));
  const std::size_t packed =
      libdeflate_zlib_compress(compressor.get(), content.data(), content.size(), pdf.data() + at, bound);
  if (packed == 0) throw std::runtime_error("Could not finish the PDF");
  pdf.resize(at + qsizetype(packed));
  content = {};
  pdf += "\nendstream\nendobj\n";
  offsets[6] = std::size_t(pdf.size());
  pdf += "6 0 obj\n" + QByteArray::number(qulonglong(packed)) + "\nendobj\n";
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 7\n0000000000 65535 f \n";
  for (int number = 1; number <= 6; ++number) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[number]);
    pdf.append(entry, 20);
  }
  pdf += "trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace quillet
