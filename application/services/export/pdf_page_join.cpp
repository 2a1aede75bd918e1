#include <application/services/export/pdf_page_join.h>

// qpdf's C interface: its C++ headers do not compile with every compiler
// the tree is built with.
#include <qpdf/qpdf-c.h>

#include <QFile>
#include <QTemporaryFile>

#include <memory>
#include <stdexcept>
#include <string>

namespace quillet {

namespace {

struct QpdfCleanup {
  void operator()(_qpdf_data* pdf) const { qpdf_cleanup(&pdf); }
};
using Qpdf = std::unique_ptr<_qpdf_data, QpdfCleanup>;

[[noreturn]] void failJoin(qpdf_data pdf) {
  std::string text = "Could not join the PDF pages";
  if (qpdf_has_error(pdf)) text += std::string(": ") + qpdf_get_error_full_text(pdf, qpdf_get_error(pdf));
  throw std::runtime_error(text);
}

}  // namespace

QByteArray joinPdfPages(const std::vector<QByteArray>& files) {
  if (files.empty()) throw std::runtime_error("No pages to join");
  if (files.size() == 1) return files.front();
  // Each read file keeps reading its bytes until the joined one is written.
  // qpdf's C interface keeps the pointers it is given, names included, so
  // they live as long as the handles.
  std::vector<std::string> names;
  names.reserve(files.size());
  std::vector<Qpdf> read;
  read.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    Qpdf pdf(qpdf_init());
    qpdf_set_suppress_warnings(pdf.get(), QPDF_TRUE);
    const std::string& name = names.emplace_back("page " + std::to_string(i + 1));
    if (qpdf_read_memory(pdf.get(), name.c_str(), files[i].constData(), static_cast<unsigned long long>(files[i].size()),
                         nullptr) &
        QPDF_ERRORS)
      failJoin(pdf.get());
    read.push_back(std::move(pdf));
  }
  qpdf_data joined = read.front().get();
  for (std::size_t i = 1; i < read.size(); ++i) {
    const int count = qpdf_get_num_pages(read[i].get());
    if (count < 0) failJoin(read[i].get());
    for (int page = 0; page < count; ++page)
      if (qpdf_add_page(joined, read[i].get(), qpdf_get_page_n(read[i].get(), std::size_t(page)), QPDF_FALSE) &
          QPDF_ERRORS)
        failJoin(joined);
  }
  // Written through a temporary file: qpdf's memory output holds the file
  // twice over before the one copy we take, three times the PDF at once.
  QTemporaryFile out;
  if (!out.open()) throw std::runtime_error("Could not join the PDF pages: no temporary file");
  const QByteArray outName = QFile::encodeName(out.fileName());
  if (qpdf_init_write(joined, outName.constData()) & QPDF_ERRORS) failJoin(joined);
  // The page contents are compressed already; decoding them to compress
  // them again would cost as much as writing them did.
  qpdf_set_decode_level(joined, qpdf_dl_none);
  if (qpdf_write(joined) & QPDF_ERRORS) failJoin(joined);
  read.clear();
  QFile written(out.fileName());
  if (!written.open(QIODevice::ReadOnly)) throw std::runtime_error("Could not join the PDF pages: the file is gone");
  return written.readAll();
}

}  // namespace quillet
