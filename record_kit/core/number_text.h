#pragma once

#include <cstddef>
#include <string>

namespace quillet {

// The shortest text that reads back as the same double, with a decimal part
// kept on whole values ("5.0", not "5") and exponents without padding
// ("1e-7"). Non-finite values give "NaN", "Infinity" and "-Infinity"; JSON
// writers refuse those before they get here.
std::string formatDouble(double value);
// The same text written into buffer, which holds at least kMaxDoubleText
// chars; returns its end. For writers of many numbers: nothing is allocated.
constexpr std::size_t kMaxDoubleText = 32;
char* formatDouble(double value, char* buffer);

}  // namespace quillet
