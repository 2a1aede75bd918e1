/*
 * Turns a text into an SVG barcode element and keeps it ready for placing. Selecting the tool
 * opens a dialog, and its answer goes through prepare, which stores the element and its text
 * together. transformElements then hands out placed copies and leaves the stored element as it is.
 * A changed tool rebuilds the element from the stored text, so the two fields have to be updated
 * as a pair.
 */
#include <application/handlers/barcode_handler.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/barcode/barcode_picture.h>
#include <async_state/async/detach.h>
#include <quillet_api/helpers/data_uri.h>

#include <cmath>

namespace quillet {

BarcodeElementResult makeBarcodeElement(const BarcodeTool& tool, const QString& text, const QString& collection) {
  const BarcodeResult code = makeBarcode(tool.barcodeType(), text);
  if (!code.modules) return {std::nullopt, code.error};
  const QByteArray svg = barcodeSvg(*code.modules, tool.barcodeType(), tool.color());
  return {SvgElement({.collection = collection,
                      .source = makeBase64DataUri(svg, QStringLiteral("image/svg+xml")),
                      .width = width(tool.barcodeType()),
                      .height = height(tool.barcodeType())}),
          QString()};
}

SvgElement placeBarcodeElement(const SvgElement& barcode, const QRectF& target) {
  // Both sides must be near zero to count as a click: a 200 by 100 code clicked at (50, 50) gets
  // its top left corner at (-50, 0).
  if (std::abs(target.width()) < 1e-10 && std::abs(target.height()) < 1e-10)
    return barcode.withPosition(target.topLeft() - QPointF(barcode.width() / 2, barcode.height() / 2));
  // A drag up or to the left still gives a picture of positive size.
  const QRectF r = target.normalized();
  return barcode.withPosition(r.topLeft()).withWidth(r.width()).withHeight(r.height());
}

// The flag is shared with the coroutine started in onSelected, which can still be waiting when
// this object is destroyed.
BarcodeHandler::~BarcodeHandler() { *alive_ = false; }

SelectState BarcodeHandler::onSelected(HandlerHost& host) {
  const AppLocalizations& texts = host.localizations();
  const BarcodeType type = data().barcodeType();
  auto asking = host.askName(NameRequest{
      .title = texts.enterText(),
      .initial = text_,
      .hint = texts.text(),
      .validate = [type](const QString& text) -> std::optional<QString> {
        // A text the kind cannot hold is refused in the dialog, with the reason.
        BarcodeResult code = makeBarcode(type, text);
        if (code.modules) return std::nullopt;
        return code.error;
      }});
  // The lambda captures nothing and takes its state as parameters: a coroutine keeps its
  // parameters in its own frame, while captures would vanish with the temporary lambda.
  detach(
      [](QCoro::Task<std::optional<QString>> asking, std::shared_ptr<bool> alive, BarcodeHandler* self,
         HandlerHost* host) -> QCoro::Task<> {
        const std::optional<QString> text = co_await asking;
        // Has to come before self is touched, since the wait may have outlasted the handler.
        if (!*alive || !text) co_return;
        self->prepare(*host, *text);
      }(std::move(asking), alive_, this, &host),
      QStringLiteral("Asking for the barcode's text"));
  return SelectState::normal;
}

void BarcodeHandler::prepare(HandlerHost& host, const QString& text) {
  const auto state = host.state();
  BarcodeElementResult made = makeBarcodeElement(data(), text, state ? state->currentCollection() : QString());
  // On failure the earlier element and text both stay, so a failed attempt loses nothing.
  if (!made.element) {
    host.showMessage(made.error);
    return;
  }
  barcodeElement_ = std::move(made.element);
  text_ = text;
  host.refreshToolbar();
  host.refreshForegrounds();
}

ToolStatus BarcodeHandler::getStatus(HandlerHost& host) const {
  (void)host;
  return barcodeElement_ ? ToolStatus::selected : ToolStatus::normal;
}

bool BarcodeHandler::replaceTool(const Tool& tool) {
  if (!PastingHandler::replaceTool(tool)) return false;
  if (barcodeElement_) {
    // A text the new kind cannot hold leaves nothing prepared.
    BarcodeElementResult made = makeBarcodeElement(data(), text_, barcodeElement_->collection());
    barcodeElement_ = std::move(made.element);
  }
  return true;
}

PastingConstraints BarcodeHandler::constraints() const {
  const double w = barcodeElement_ ? barcodeElement_->width() : 1;
  const double h = barcodeElement_ ? barcodeElement_->height() : 1;
  // A 200 by 100 code gives a ratio of 2; with nothing prepared the ratio is 1.
  return {0, 0, h != 0 ? w / h : 0};
}

std::vector<PadElement> BarcodeHandler::transformElements(const QRectF& rect, const QString& collection,
                                                          HandlerHost& host) const {
  (void)collection, (void)host;
  // The code keeps the collection it was made in.
  if (!barcodeElement_) return {};
  return {PadElement(placeBarcodeElement(*barcodeElement_, rect))};
}

}  // namespace quillet
