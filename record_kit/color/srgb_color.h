#pragma once

#include <QString>

#include <cstdint>
#include <functional>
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

  // Each channel is limited to 0..255 first: a value typed beyond one byte
  // (an alpha of 300) would otherwise spill into the neighbouring channel.
  static constexpr SRGBColor from(int r, int g, int b, int a = 255) {
    return SRGBColor(byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b));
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

  SRGBColor withValues(std::optional<int> r = {}, std::optional<int> g = {}, std::optional<int> b = {},
                       std::optional<int> a = {}) const {
    return from(r.value_or(int(this->r())), g.value_or(int(this->g())), b.value_or(int(this->b())),
                a.value_or(int(this->a())));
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
  static constexpr std::uint32_t byte(int v) { return std::uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

  std::uint32_t value_ = 0;
};

}  // namespace quillet

template <>
struct std::hash<quillet::SRGBColor> {
  std::size_t operator()(quillet::SRGBColor c) const noexcept { return std::hash<std::uint32_t>{}(c.value()); }
};
