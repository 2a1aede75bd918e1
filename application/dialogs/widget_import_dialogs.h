#pragma once

// The import service's questions answered with the real dialogs, over a
// widget of the screen that imports; once the widget is gone the service
// is told it is no longer mounted.

#include <application/services/import/import_dialogs.h>

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quillet {

class WidgetImportDialogs : public ImportDialogs {
 public:
  // tell shows a short message (the screen's snack bar).
  explicit WidgetImportDialogs(QWidget* parent, std::function<void(const QString&)> tell = {});

  bool mounted() const override { return !parent_.isNull(); }
  QCoro::Task<> showError(QString text) override;
  void showErrorLater(QString text) override;
  QCoro::Task<std::optional<QString>> askPassword(std::optional<QString> refused) override;
  QCoro::Task<std::optional<bool>> confirmTemplate(FileMetadata metadata) override;
  QCoro::Task<bool> confirmPack(FileMetadata metadata) override;
  QCoro::Task<std::optional<NoteDialogCallback>> chooseDocumentParts(QStringList pages, QStringList packs) override;
  QCoro::Task<std::optional<PageDialogCallback>> choosePdfPages(std::shared_ptr<PdfPreviews> previews,
                                                                std::optional<QString> name,
                                                                bool spreadPages) override;
  QCoro::Task<std::optional<OneNoteXpsFallback>> askXpsFallback(bool notInstalled, QString fileName) override;
  QCoro::Task<std::optional<OneNoteManualXpsAction>> askManualXpsConversion(QString fileName, QString printoutName,
                                                                            bool exported,
                                                                            std::optional<QString> message) override;
  QCoro::Task<> exportXps(QByteArray bytes, QString fileName) override;
  QCoro::Task<std::optional<PickedImportFile>> pickPdf(QString title) override;
  std::unique_ptr<LoadingHandle> showLoading() override;
  void tell(QString text) override;
  const AppLocalizations& localizations() const override;

 private:
  QPointer<QWidget> parent_;
  std::function<void(const QString&)> tell_;
};

}  // namespace quillet
