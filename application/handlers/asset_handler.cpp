#include <application/handlers/asset_handler.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/tool_visualizer.h>

#include <QBuffer>
#include <QImageReader>
#include <QXmlStreamReader>

#include <cmath>

namespace quillet {

namespace {

// Larger pictures are refused before anything is decoded.
constexpr qint64 kMaxImportBytes = 256ll * 1024 * 1024;
constexpr int kMaxImageSide = 32768;
// The step between the files of one tap, in document units.
constexpr double kCascade = 24;

bool imageType(ImportType type) { return type == ImportType::image; }

// The size an SVG declares: width and height, else its view box; none when
// the text is not an SVG document. The reader expands no entities.
std::optional<QSizeF> svgSize(const QByteArray& bytes) {
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    // A document type could declare entities; a picture to import needs none.
    if (token == QXmlStreamReader::DTD) return std::nullopt;
    if (token != QXmlStreamReader::StartElement) continue;
    if (xml.name() != u"svg") return std::nullopt;
    const auto number = [](QStringView text) {
      QString digits;
      for (QChar c : text) {
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'e' || c == u'E' || c == u'+')) break;
        digits += c;
      }
      bool ok = false;
      const double v = digits.toDouble(&ok);
      return ok && std::isfinite(v) && v > 0 ? v : 0.0;
    };
    const auto attributes = xml.attributes();
    double w = number(attributes.value(QStringLiteral("width")));
    double h = number(attributes.value(QStringLiteral("height")));
    if (w <= 0 || h <= 0) {
      const auto box = attributes.value(QStringLiteral("viewBox")).toString().simplified().replace(u',', u' ').split(u' ');
      if (box.size() == 4) {
        w = number(box[2]);
        h = number(box[3]);
      }
    }
    // An SVG without a size still gets a visible square.
    if (w <= 0 || h <= 0) w = h = 300;
    return QSizeF(w, h);
  }
  return std::nullopt;
}

}  // namespace

QStringList importNameFilters(ImportType type) {
  switch (type) {
    case ImportType::image:
      return {QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff)")};
    case ImportType::svg: return {QStringLiteral("SVG (*.svg)")};
    default: return {};
  }
}

ImportedFile importPickedFile(ImportType type, const PickedFile& file, QPointF position, int index) {
  ImportedFile result;
  if (file.bytes.size() > kMaxImportBytes) {
    result.error = QStringLiteral("%1 is too large to import").arg(file.name);
    return result;
  }
  result.source = QStringLiteral("asset:import/%1").arg(index);
  result.bytes = file.bytes;
  if (imageType(type)) {
    QBuffer buffer(&result.bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
      result.error = QStringLiteral("%1 is not an image that can be read").arg(file.name);
      return result;
    }
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide) {
      result.error = QStringLiteral("%1 is too large to import").arg(file.name);
      return result;
    }
    result.element =
        ImageElement({.position = position, .source = result.source, .width = double(size.width()),
                      .height = double(size.height())});
    return result;
  }
  if (type == ImportType::svg) {
    const auto size = svgSize(file.bytes);
    if (!size) {
      result.error = QStringLiteral("%1 is not an SVG picture").arg(file.name);
      return result;
    }
    result.element =
        SvgElement({.position = position, .source = result.source, .width = size->width(), .height = size->height()});
    return result;
  }
  result.error = QStringLiteral("%1 cannot be imported here yet").arg(file.name);
  return result;
}

SelectState AssetHandler::onSelected(HandlerHost& host) {
  if (!importNameFilters(data().importType()).isEmpty()) return SelectState::normal;
  // The other kinds need their import service; the tool says so rather than
  // waiting for a tap that would do nothing.
  host.showMessage(QStringLiteral("Importing %1 is not available yet")
                       .arg(localizedName(data().importType(), nullptr)));
  return SelectState::none;
}

void AssetHandler::onTapUp(const TapUpDetails& details, const EventContext& context) {
  const QPointF position = context.getCameraTransform().localToGlobal(details.localPosition);
  if (!std::isfinite(position.x()) || !std::isfinite(position.y())) return;
  const ImportType type = data().importType();
  const QStringList filters = importNameFilters(type);
  if (filters.isEmpty()) return;
  HandlerHost& host = context.host();
  // The host calls back only while it lives, so the reference holds.
  // The dialog speaks the editor's language.
  const AppLocalizations& l = host.localizations();
  host.pickFiles({.title = imageType(type) ? l.image() : l.svg(), .nameFilters = filters, .multiple = imageType(type)},
                 [&host, type, position](std::vector<PickedFile> files) { place(host, type, position, files); });
}

void AssetHandler::place(HandlerHost& host, ImportType type, QPointF position, const std::vector<PickedFile>& files) {
  if (files.empty()) return;
  const auto state = host.state();
  if (!state) return;
  std::vector<PadElement> elements;
  std::vector<Map<QByteArray>::Entry> assets;
  QStringList errors;
  for (int i = 0; i < int(files.size()); ++i) {
    ImportedFile imported = importPickedFile(type, files[size_t(i)], position + QPointF(kCascade, kCascade) * i, i);
    if (!imported.element) {
      errors.push_back(imported.error);
      continue;
    }
    elements.push_back(*imported.element);
    assets.push_back({imported.source, imported.bytes});
  }
  if (!errors.isEmpty()) host.showMessage(errors.join(QLatin1Char('\n')));
  if (elements.empty()) return;
  host.addDocumentEvent(ElementsCreated({.elements = List<PadElement>(std::move(elements)),
                                         .assets = Map<QByteArray>(std::move(assets)),
                                         .pageName = state->pageName(),
                                         .layer = state->currentLayer()}));
  host.refresh(false);
  host.delayedBake();
}

}  // namespace quillet
