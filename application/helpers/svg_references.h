#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace quillet {

// The bytes of an archive path, or none.
using SvgAssetResolver = std::function<std::optional<QByteArray>(const QString& path)>;

// The SVG rewritten so that the SVG library never reads a file or the
// network: every href that is not a fragment ("#id") or a picture is
// dropped. Pictures are data: URIs and archive paths (which become data URIs
// of the archive's bytes when the resolver has them); an SVG among them goes
// through the same pass, and bytes that are neither a raster image nor SVG
// are dropped. The document type declaration is dropped
// with its entities. Throws std::invalid_argument when the bytes are not
// UTF-8 or not well-formed XML.
QByteArray stripSvgReferences(const QByteArray& svg, const SvgAssetResolver& resolveAsset = {});

}  // namespace quillet
