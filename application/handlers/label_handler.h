#pragma once

#include <application/handlers/handler.h>
#include <application/handlers/text_input.h>
#include <application/models/label/label_context.h>
#include <quillet_api/models/tool/label_tool.h>

#include <QPointF>

#include <optional>

namespace quillet {

class LabelSelectionCursor;

// The label tool's option bar: the context it shows and where a context
// changed by one of its controls goes. The editor screen builds the controls.
struct LabelToolbar : HandlerToolbar {
  LabelContext value;
  std::function<void(LabelContext)> onChanged;

  LabelToolbar(LabelContext value, std::function<void(LabelContext)> onChanged)
      : value(std::move(value)), onChanged(std::move(onChanged)) {}
  bool sameAs(const HandlerToolbar& other) const override;
};

// Writes and edits text labels on the canvas. A tap opens the label under
// it or starts a new one; the canvas's keyboard and input method edit it
// through the handler's TextInputClient side; the label is drawn as a
// foreground while edited (its stored copy hidden) and reaches the document
// as one event when editing it ends: a tap elsewhere, Ctrl+Enter, Escape, or
// another tool. So one undo takes back one label's whole edit. A save while
// it is edited writes it first (commitPendingEdit) and the editing goes on.
class LabelHandler : public ToolHandler<LabelTool>, public TextInputClient {
 public:
  explicit LabelHandler(LabelTool tool);
  ~LabelHandler() override;

  bool replaceTool(const Tool& tool) override;
  std::optional<Qt::CursorShape> cursor() const override { return Qt::IBeamCursor; }
  QHash<QString, RendererState> rendererStates() const override;

  void onTapUp(const TapUpDetails& details, const EventContext& context) override;
  bool onScaleStart(const ScaleStartDetails& details, const EventContext& context) override;
  void onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) override;
  void onScaleEnd(const ScaleEndDetails& details, const EventContext& context) override;
  void onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) override;
  void onLongPressDown(const LongPressDetails& details) override;
  void onLongPressEnd(const LongPressDetails& details, const EventContext& context) override;

  std::shared_ptr<const HandlerToolbar> getToolbar(HandlerHost& host) override;
  HandlerActions getActions(HandlerHost& host) override;
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;
  bool isEditingText() const override { return host_ != nullptr && context_ && context_->hasElement(); }
  TextInputClient* textInputClient() override { return this; }
  bool hasPendingEdit() const override;
  void commitPendingEdit(HandlerHost& host) override;
  // The stored label being edited went from the page (an undo took back
  // its creation): the editing ends, so the canvas shows what the page holds.
  void onDocumentUpdated(const DocumentLoadSuccessPtr& now, const DocumentLoadSuccessPtr& before) override;
  void dispose(HandlerHost& host) override;

  // The text input side.
  TextEditingValue currentTextEditingValue() const override;
  void updateEditingValue(const TextEditingValue& value) override;
  void performAction(TextInputAction action, bool control) override;
  bool runTextEditingIntent(const TextEditingIntent& intent) override;
  std::optional<QRectF> caretRect(const CameraTransform& camera) const override;

  // Starts or continues editing at a view position.
  void create(const EventContext& context, QPointF position, bool forceNew);
  // A context changed by the option bar.
  void change(HandlerHost& host, LabelContext next);
  const std::optional<LabelContext>& context() const { return context_; }
  const std::optional<QString>& editingId() const { return editingId_; }

  // The word boundary before or after an offset, as ICU's word break finds
  // it (Chinese and Japanese words by its dictionary); a run of spaces
  // counts as one word.
  static int previousWordBoundary(const QString& text, int offset);
  static int nextWordBoundary(const QString& text, int offset);

 private:
  LabelContext createContext(HandlerHost& host, std::optional<LabelElement> element, std::optional<QPointF> position,
                             double rotation = 0, double zoom = 1, const QString& collection = {},
                             std::optional<double> scaleOverride = std::nullopt);
  void updateText(const QString& text, bool whole, std::optional<TextSelection> selection = std::nullopt);
  void layoutText();
  void submit(HandlerHost& host);
  // Ends the editing of the label, which goes to the document first.
  void endEditing();
  void newElement();
  void refresh();
  // After a change of the label's text or formatting.
  void edited();
  void copyText(bool cut);
  void pasteText();
  void selectAllText();
  void deleteRange(int start, int end);
  void moveSelection(int target, bool collapse, bool followStyle);
  int verticalTarget(bool forward) const;
  // The text offset under a document point, or none outside the label.
  std::optional<int> offsetAt(QPointF documentPoint) const;
  // The tool's style sheet, else the packs' default once it is known: the
  // first context asks for it, and it reaches the contexts made meanwhile.
  LabelTool toolWithStyleSheet(HandlerHost& host, LabelMode mode);
  static QCoro::Task<> lookUpStyleSheet(std::shared_ptr<bool> alive, LabelHandler* self, HandlerHost* host);
  void takeDefaultStyleSheet(std::optional<TextStyleSheetItem> sheet);

  std::optional<LabelContext> context_;
  HandlerHost* host_ = nullptr;
  std::optional<QString> editingId_;
  // The label under editingId_ as it was opened or last written: what
  // differs from it is an edit the document does not hold yet.
  std::optional<PadElement> stored_;
  std::optional<QPointF> textAnchor_;
  bool selecting_ = false;
  TextRange composing_;
  bool longPressByTouch_ = false;
  // None until the look-up ran; then its result (none without a sheet).
  std::optional<std::optional<TextStyleSheetItem>> defaultStyleSheet_;
  bool lookingUpStyleSheet_ = false;
  bool startingLookUp_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
