// The raster formats of an export. Qt's image writers take PNG, JPEG, WebP,
// TIFF, BMP and ICO; giflib writes GIF. TGA, CUR and PVR, which no library
// on the system writes, have small writers of their own here.

#include <application/services/export/batch_export.h>

#include <tov_file_system/api/file_system_errors.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <gif_lib.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace quillet {

namespace {

// Low byte first, whatever the byte order of the machine: 320 is 0x0140 and is written as 40 01.
void appendLittle16(QByteArray& out, quint16 value) {
  out.append(char(value & 0xFF));
  out.append(char(value >> 8));
}

void appendLittle32(QByteArray& out, quint32 value) {
  for (int shift = 0; shift < 32; shift += 8) out.append(char((value >> shift) & 0xFF));
}

// The buffer writes straight into bytes. A negative quality leaves the writer's own default in
// place. A format that Qt has no writer for ends in the exception, like any other failed write.
QByteArray writeWithQt(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image))
    throw std::runtime_error(QStringLiteral("Could not encode the image as %1: %2")
                                 .arg(QString::fromLatin1(format), writer.errorString())
                                 .toStdString());
  return bytes;
}

// Uncompressed 32-bit true colour with alpha, rows from the top.
QByteArray writeTga(const QImage& source) {
  // ARGB32 holds colours not multiplied by alpha, 32 bits a pixel, which is what lets the rows
  // below be read as QRgb.
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  QByteArray out;
  // The header takes 18 bytes and a pixel 4, so a 2 by 2 image needs 18 + 16 = 34. The cast comes
  // first so that the product is computed in the wider type.
  out.reserve(18 + qsizetype(image.width()) * image.height() * 4);
  out.append(char(0));  // no image id
  out.append(char(0));  // no colour map
  out.append(char(2));  // uncompressed true colour
  // The colour map's description, all zero because there is no map. The two zero values after it
  // are the image's x and y origin.
  out.append(QByteArray(5, '\0'));
  appendLittle16(out, 0);
  appendLittle16(out, 0);
  appendLittle16(out, quint16(image.width()));
  appendLittle16(out, quint16(image.height()));
  out.append(char(32));
  out.append(char(0x28));  // 8 alpha bits, top-left origin
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // TGA stores a pixel as blue, green, red, alpha.
      out.append(char(qBlue(row[x])));
      out.append(char(qGreen(row[x])));
      out.append(char(qRed(row[x])));
      out.append(char(qAlpha(row[x])));
    }
  }
  return out;
}

// A cursor is an icon file of type 2 whose two entry fields after the
// colour count hold the hot spot (here the top-left corner).
QByteArray writeCur(const QImage& image) {
  // CUR shares the ICO layout, so Qt encodes an icon and only its header fields are patched.
  QByteArray bytes = writeWithQt(image, "ICO");
  // 22 bytes are the 6-byte file header plus one 16-byte entry. The check keeps the fixed offsets
  // below inside the array.
  if (bytes.size() < 22) throw std::runtime_error("Could not encode the image as CUR");
  // Bytes 2 and 3 are the little-endian file type; an icon has 1 there.
  bytes[2] = 2;
  bytes[3] = 0;
  // The first entry starts at byte 6, so its two 16-bit fields after the size, colour count and
  // reserved byte are bytes 10 to 13. An icon keeps its planes and bit depth there, which a cursor
  // would read as a hot spot.
  for (int at = 10; at < 14; ++at) bytes[at] = 0;
  return bytes;
}

// PVR version 3 with uncompressed RGBA 8888: 52 bytes of header, then the
// pixels row by row.
QByteArray writePvr(const QImage& source) {
  // This format keeps the bytes in memory as R, G, B, A on any machine, matching the channel order
  // in the header, so whole rows can be copied.
  const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
  QByteArray out;
  appendLittle32(out, 0x03525650);  // "PVR\3"
  appendLittle32(out, 0);           // flags
  out.append("rgba", 4);            // channel order of the pixel format
  out.append(QByteArray("\x08\x08\x08\x08", 4));
  appendLittle32(out, 0);  // colour space: linear RGB
  appendLittle32(out, 0);  // channel type: unsigned byte, normalised
  // Height comes before width in this header.
  appendLittle32(out, quint32(image.height()));
  appendLittle32(out, quint32(image.width()));
  appendLittle32(out, 1);  // depth
  appendLittle32(out, 1);  // surfaces
  appendLittle32(out, 1);  // faces
  appendLittle32(out, 1);  // MIP levels
  appendLittle32(out, 0);  // no metadata
  for (int y = 0; y < image.height(); ++y)
    out.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
  return out;
}

// Output callback for giflib: UserData is the byte array given to EGifOpen. Returning the full
// length reports that everything was written.
int appendGifBytes(GifFileType* file, const GifByteType* data, int length) {
  static_cast<QByteArray*>(file->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

// 255 colours quantised by giflib; pixels under half opacity take the 256th,
// marked transparent.
QByteArray writeGif(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int width = image.width(), height = image.height();
  const std::size_t count = std::size_t(width) * std::size_t(height);
  // giflib quantises from separate colour planes, so the pixels are split into three arrays with
  // the same row-by-row index as the result.
  std::vector<GifByteType> red(count), green(count), blue(count), indexes(count);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
      red[at] = GifByteType(qRed(row[x]));
      green[at] = GifByteType(qGreen(row[x]));
      blue[at] = GifByteType(qBlue(row[x]));
    }
  }
  constexpr int kTransparent = 255;
  // The map has 256 entries because giflib accepts only powers of two; the quantiser is given 255
  // of them.
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  if (!map) throw std::bad_alloc();
  // Limits the quantiser to indexes 0 to 254, so that 255 can mean transparent without taking a
  // colour from the picture.
  int colours = 255;
  if (GifQuantizeBuffer(unsigned(width), unsigned(height), &colours, red.data(), green.data(), blue.data(),
                        indexes.data(), map->Colors) == GIF_ERROR) {
    GifFreeMapObject(map);
    throw std::runtime_error("Could not encode the image as GIF");
  }
  bool anyTransparent = false;
  // Runs after quantising, which fills the indexes and would overwrite these marks. Alpha 127
  // becomes transparent, 128 stays opaque.
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x)
      if (qAlpha(row[x]) < 128) {
        indexes[std::size_t(y) * std::size_t(width) + std::size_t(x)] = kTransparent;
        anyTransparent = true;
      }
  }
  map->Colors[kTransparent] = GifColorType{0, 0, 0};

  QByteArray out;
  int error = 0;
  // The array's address is kept as UserData, so out must stay in place until the file is closed.
  GifFileType* file = EGifOpen(&out, appendGifBytes, &error);
  if (!file) {
    GifFreeMapObject(map);
    throw std::runtime_error("Could not encode the image as GIF");
  }
  bool ok = EGifPutScreenDesc(file, width, height, 8, 0, map) != GIF_ERROR;
  // The control extension applies to the image that follows it, so it goes before the image
  // descriptor. A fully opaque picture gets none.
  if (ok && anyTransparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 0;
    control.TransparentColor = kTransparent;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_ERROR;
  }
  ok = ok && EGifPutImageDesc(file, 0, 0, width, height, false, nullptr) != GIF_ERROR;
  for (int y = 0; ok && y < height; ++y)
    ok = EGifPutLine(file, indexes.data() + std::size_t(y) * std::size_t(width), width) != GIF_ERROR;
  // Closed even after a failed step, since this also frees the file handle. Closing writes the end
  // of the stream, so its failure counts as a failed encoding too.
  const bool closed = EGifCloseFile(file, &error) != GIF_ERROR;
  GifFreeMapObject(map);
  if (!ok || !closed) throw std::runtime_error("Could not encode the image as GIF");
  return out;
}

// Blends the picture over white for the formats written without alpha here: half-transparent black
// becomes a middle grey, and a fully transparent pixel becomes white.
QImage onWhite(const QImage& image) {
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  painter.end();
  return flat;
}

}  // namespace

// Takes the rendered PNG and converts it by way of a decoded image. Vector formats are refused
// before any decoding; undecodable input and failed encoders end in a runtime_error.
QByteArray encodeExportImage(const QByteArray& png, ExportFormat format) {
  if (!isRasterExportFormat(format))
    throw InvalidArgumentError(QStringLiteral("format"), QStringLiteral("Not a raster image format"),
                               exportFormatName(format));
  // The bytes go back as they came, without being decoded or checked.
  if (format == ExportFormat::png) return png;
  QImage image;
  if (!image.loadFromData(png, "PNG") || image.isNull()) throw std::runtime_error("Could not decode rendered image");
  switch (format) {
    case ExportFormat::jpg: return writeWithQt(onWhite(image), "JPEG", 90);
    case ExportFormat::bmp: return writeWithQt(onWhite(image), "BMP");
    case ExportFormat::webp: return writeWithQt(image, "WEBP");
    case ExportFormat::tiff: return writeWithQt(image, "TIFF");
    case ExportFormat::ico: return writeWithQt(image, "ICO");
    case ExportFormat::gif: return writeGif(image);
    case ExportFormat::tga: return writeTga(image);
    case ExportFormat::cur: return writeCur(image);
    case ExportFormat::pvr: return writePvr(image);
    default: break;
  }
  throw InvalidArgumentError(QStringLiteral("format"), QStringLiteral("Not a raster image format"),
                             exportFormatName(format));
}

}  // namespace quillet
