/*
 * Turns the bytes of a picture, an SVG, a text, a page or a Xournal++ notebook into an
 * ImportResult. Pictures and texts become a single element wrapped by oneElement, while a page
 * brings in all its elements and areas, shifted together by the requested position. A notebook is
 * read in the background into a whole document and then goes through importDocument for the choice
 * of pages. In each case a missing position sets choosePosition or leaves placement to the later
 * steps, and a caught failure is kept as text and passed to failWith after the try.
 */
#include <application/services/import/import_service.h>

#include <application/bloc/document_state.h>
#include <application/handlers/renderer_element.h>
#include <application/helpers/svg_bytes.h>
#include <application/helpers/svg_references.h>
#include <application/models/default_tool_colors.h>
#include <application/renderers/asset_service.h>
#include <application/renderers/renderer.h>
#include <application/services/import/xopp_reading.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/models/background/background.h>
#include <quillet_api/models/text/text_style_sheet.h>
#include <record_kit/core/unique_id.h>

#include <QBuffer>
#include <QStringDecoder>
#include <QSvgRenderer>

#include <cmath>
#include <exception>
#include <type_traits>

namespace quillet {

namespace {

// Larger files are refused before anything is decoded.
constexpr qsizetype kMaxPictureBytes = 256ll * 1024 * 1024;

QString errorMessage(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Strict UTF-8: a file that is not text is refused, not garbled.
QString decodeUtf8(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end of the input an error instead of holding it back
  // for a next call, so a file ending in a lone 0xC3 is refused.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw std::invalid_argument("The file is not UTF-8 text");
  // A byte order mark left at the front would become the first character of the imported text, or
  // stand before the JSON of a page.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

// One element in a result; a picture the user places is scaled to the view.
template <class E>
ImportResult oneElement(std::shared_ptr<const ImportService> service, std::optional<NoteData> document, E element,
                        std::optional<QPointF> position, std::optional<double> scale = std::nullopt) {
  // PadElement is the type that importText passes, and it does so without a scale. The constexpr
  // test keeps withConstraints from being compiled for it.
  if constexpr (!std::is_same_v<E, PadElement>) {
    // The same factor goes to both axes, so the proportions stay: 0.5 shows an 800 by 600 picture
    // at 400 by 300.
    if (scale)
      element = element.withConstraints(ElementConstraints(ScaledElementConstraints({.scaleX = *scale, .scaleY = *scale})));
  }
  ImportResult result;
  result.service = std::move(service);
  result.document = std::move(document);
  result.elements = {PadElement(std::move(element))};
  // Without a given position the element sits at the origin for now, and the flag tells the
  // receiver that a place is still to be chosen.
  result.choosePosition = !position;
  return result;
}

}  // namespace

// Whatever format the picture came in, the document receives it as PNG inside a data URI.
QCoro::Task<std::optional<ImportResult>> ImportService::importImage(QByteArray bytes, std::optional<NoteData> document,
                                                                   std::optional<QPointF> position) {
  auto keep = shared_from_this();
  QString failure;
  try {
    // The limit is 268,435,456 bytes, and a file of exactly that size still passes. It applies to
    // the encoded file, not to the pixels it unpacks to.
    if (bytes.size() > kMaxPictureBytes) throw std::length_error("The picture is too large to import");
    QImage image = AssetService::decodeImage(bytes, document.value_or(NoteData()));
    if (image.isNull()) throw std::invalid_argument("The picture cannot be read");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty()) co_return std::nullopt;
    const double width = image.width();
    const double height = image.height();
    // Frees the pixels once the size is noted, before the PNG is encoded again as base64. At 4
    // bytes a pixel, a 10000 by 8000 picture would hold about 320 MB.
    image = QImage();
    const auto state = editingState();
    ImageElement element({.position = position.value_or(QPointF()),
                          .source = makeBase64DataUri(png, QStringLiteral("image/png")),
                          .width = width,
                          .height = height});
    element = element.withCollection(state ? state->currentCollection() : QString());
    co_return oneElement(keep, std::move(document), std::move(element), position,
                         position ? std::nullopt : placedScale(width, height));
  } catch (const std::exception& error) {
    failure = errorMessage(error);
  }
  auto reporting = failWith(failure);
  co_return co_await reporting;
}

QCoro::Task<std::optional<ImportResult>> ImportService::importSvg(QByteArray bytes, std::optional<NoteData> document,
                                                                 std::optional<QPointF> position) {
  auto keep = shared_from_this();
  QString failure;
  try {
    if (bytes.size() > kMaxPictureBytes) throw std::length_error("The picture is too large to import");
    // The decoded text is dropped on purpose: the call is here for its exception, which refuses a
    // file that is not UTF-8 before it is processed further.
    decodeUtf8(bytes);
    // What the document keeps is the file without its references to
    // files and the network, so no later reader can follow them.
    const QByteArray kept = stripSvgReferences(bytes);
    // The normalized form serves only to check and measure the picture. What the element stores is
    // the stripped file itself.
    const QString normalized = normalizeSvgBytes(kept);
    QSvgRenderer renderer(normalized.toUtf8());
    if (!renderer.isValid()) throw std::invalid_argument("The file is not an SVG picture");
    QSizeF size = renderer.defaultSize();
    // isEmpty is true as soon as one side is zero or less, and then both sides are taken from the
    // view box.
    if (size.isEmpty()) size = renderer.viewBoxF().size();
    // An infinite or NaN side can pass the isEmpty test, so it is replaced by 0 before it reaches
    // the element and the scale.
    const double width = std::isfinite(size.width()) ? size.width() : 0;
    const double height = std::isfinite(size.height()) ? size.height() : 0;
    SvgElement element({.position = position.value_or(QPointF()),
                        .source = makeBase64DataUri(kept, QStringLiteral("image/svg+xml")),
                        .width = width,
                        .height = height});
    co_return oneElement(keep, std::move(document), std::move(element), position,
                         position ? std::nullopt : placedScale(width, height));
  } catch (const std::exception& error) {
    failure = errorMessage(error);
  }
  auto reporting = failWith(failure);
  co_return co_await reporting;
}

QCoro::Task<std::optional<ImportResult>> ImportService::importText(QByteArray bytes, std::optional<NoteData> document,
                                                                  bool markdown, std::optional<QPointF> position) {
  auto keep = shared_from_this();
  QString failure;
  try {
    const QString text = decodeUtf8(bytes);
    // Opaque white stands in when there is no editing state, the page has no background, or its
    // first background is not a texture. Only the first background is looked at.
    SRGBColor background(0xFFFFFFFF);
    if (const auto state = editingState(); state && !state->page().backgrounds().empty()) {
      if (const auto* texture = std::get_if<TextureBackground>(&state->page().backgrounds().front().variant()))
        background = texture->texture().pattern().boxColor();
    }
    const SRGBColor foreground = getDefaultColor(background);
    auto finding = findStyleSheet();
    const std::optional<NamedItem<TextStyleSheet>> styleSheet = co_await finding;
    const QPointF at = position.value_or(QPointF());
    // Held as a PadElement because the two branches build different types; both fill it, so it is
    // set when dereferenced below.
    std::optional<PadElement> element;
    if (markdown) {
      element = MarkdownElement({.position = at, .styleSheet = styleSheet, .text = text, .foreground = foreground});
    } else {
      // Placed where it was asked, like the Markdown text.
      const TextParagraph paragraph({.textSpans = {InlineSpan(TextSpan({.text = text}))}});
      element = TextElement({.position = at, .styleSheet = styleSheet, .area = TextArea({.paragraph = paragraph}),
                             .foreground = foreground});
    }
    co_return oneElement(keep, std::move(document), std::move(*element), position);
  } catch (const std::exception& error) {
    failure = errorMessage(error);
  }
  auto reporting = failWith(failure);
  co_return co_await reporting;
}

// Only the parsing is guarded here. An exception that leaves importPageContent goes on to whoever
// awaits this task.
QCoro::Task<std::optional<ImportResult>> ImportService::importPage(QByteArray bytes, std::optional<NoteData> document,
                                                                  std::optional<QPointF> position) {
  auto keep = shared_from_this();
  QString failure;
  std::optional<DocumentPage> page;
  try {
    page = DocumentPage::fromJsonText(decodeUtf8(bytes).toStdString());
  } catch (const std::exception& error) {
    failure = errorMessage(error);
  }
  // Tests the page and not the text, so a failure with an empty message is still reported.
  if (!page) {
    auto reporting = failWith(failure);
    co_return co_await reporting;
  }
  auto importing = importPageContent(std::move(*page), std::move(document), position);
  co_return co_await importing;
}

QCoro::Task<std::optional<ImportResult>> ImportService::importPageContent(DocumentPage page,
                                                                         std::optional<NoteData> document,
                                                                         std::optional<QPointF> position) {
  auto keep = shared_from_this();
  const QPointF offset = position.value_or(QPointF());
  std::vector<Area> areas;
  // Areas and elements move by the same offset and so keep their arrangement: with a position of
  // (100, 50), an area at (20, 30) lands at (120, 80).
  for (const Area& area : page.areas()) areas.push_back(area.withPosition(area.position() + offset));
  std::vector<PadElement> elements;
  const NoteData target = document.value_or(NoteData());
  AssetService assets;
  RendererBase::TransformOptions move;
  move.position = offset;
  for (const PadElement& element : page.content()) {
    // A fresh id for each copy, so that importing the same page twice, or into the document it
    // came from, does not produce two elements with one id.
    const PadElement copy = element.withId(createUniqueId());
    std::shared_ptr<RendererBase> renderer;
    try {
      // Moving an element needs its renderer, and setup has to finish before transform is called.
      // If either step throws, only that element stays unmoved and the import goes on.
      renderer = RendererBase::fromInstance(copy);
      auto settingUp = renderer->setup(target, &assets, page);
      co_await settingUp;
    } catch (const std::exception&) {
      // Its extent is unknown: it keeps its place.
      elements.push_back(copy);
      continue;
    }
    const auto moved = renderer->transform(move);
    const std::optional<PadElement> placed = moved ? elementOfRenderer(*moved) : std::nullopt;
    // A renderer that gives nothing back for the move leaves the element where it was, instead of
    // losing it.
    elements.push_back(placed ? *placed : copy);
  }
  // Closed only after the loop, because the setup of every element uses the same asset service.
  assets.close();
  ImportResult result;
  result.service = keep;
  result.document = std::move(document);
  result.elements = List<PadElement>(std::move(elements));
  result.areas = List<Area>(std::move(areas));
  result.choosePosition = !position;
  co_return result;
}

QCoro::Task<std::optional<ImportResult>> ImportService::importXopp(QByteArray bytes) {
  auto keep = shared_from_this();
  QString failure;
  std::optional<NoteData> document;
  {
    // Read off the interface thread with its progress shown; the screen
    // shows the first page as soon as it is read.
    std::unique_ptr<LoadingHandle> loading = mounted() ? dialogs().showLoading() : nullptr;
    // The progress hook borrows this plain pointer. It stays valid because the owning handle lives
    // in this block until the reading has been awaited.
    LoadingHandle* shown = loading.get();
    XoppReadingHooks hooks{
        .progress = [shown](double share) { shown->setProgress(share); },
        .firstPage = [this](NoteData page) { dialogs().previewDocument(std::move(page)); },
        .wanted = [this] { return mounted(); }};
    // Without an interface there is no handle, and the hook would dereference null, so it is
    // cleared.
    if (!shown) hooks.progress = nullptr;
    try {
      auto reading = readXoppInBackground(std::move(bytes), std::move(hooks));
      document = co_await reading;
    } catch (const XoppImportCancelled&) {
      // Cancelling is not a failure, so nothing is reported.
      co_return std::nullopt;
    } catch (const std::exception& error) {
      failure = errorMessage(error);
    }
    // The loading display is closed before the error or the dialog for choosing pages can appear.
    if (loading) loading->close();
  }
  if (!document) {
    auto reporting = failWith(failure);
    co_return co_await reporting;
  }
  // Passing true asks the user which pages and packs to take; if the interface has gone by now,
  // importDocument returns no result.
  auto importing = importDocument(std::move(*document), true);
  co_return co_await importing;
}

}  // namespace quillet
