#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace quillet {

// A text that is not a colour.
class ColorFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A colour as stored everywhere: 0xAARRGGBB. Its text form puts alpha last
// (#RRGGBBAA), so every conversion moves the alpha byte from one end to the other.
class SRGBColor {
 public:
  constexpr SRGBColor() = default;
  constexpr explicit SRGBColor(std::uint32_t value) : value_(value) {}

  // The channels must lie in 0..255 already; they are joined, not masked.
  static constexpr SRGBColor from(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
    return SRGBColor(a << 24 | r << 16 | g << 8 | b);
  }
  // RGB, RGBA, RRGGBB or RRGGBBAA in hexadecimal, "#" and surrounding blanks
  // optional. Throws ColorFormatError ("Invalid color value" for a wrong length).
  static SRGBColor parse(const QString& text);
  static std::optional<SRGBColor> tryParse(const QString& text);

  constexpr std::uint32_t value() const { return value_; }
  constexpr std::uint32_t a() const { return value_ >> 24 & 0xFF; }
  constexpr std::uint32_t r() const { return value_ >> 16 & 0xFF; }
  constexpr std::uint32_t g() const { return value_ >> 8 & 0xFF; }
  constexpr std::uint32_t b() const { return value_ & 0xFF; }

  SRGBColor withValues(std::optional<std::uint32_t> r = {}, std::optional<std::uint32_t> g = {},
                       std::optional<std::uint32_t> b = {}, std::optional<std::uint32_t> a = {}) const {
    return from(r.value_or(this->r()), g.value_or(this->g()), b.value_or(this->b()), a.value_or(this->a()));
  }

  struct HexOptions {
    bool alpha = true;
    bool leadingHash = true;
  };
  // "#rrggbbaa" in lower case; without alpha "#rrggbb".
  QString toHexString(HexOptions options) const;
  QString toHexString() const { return toHexString(HexOptions{}); }

  constexpr bool operator==(const SRGBColor&) const = default;

 private:
  std::uint32_t value_ = 0;
};

}  // namespace quillet
