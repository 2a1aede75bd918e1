#pragma once

#include <string>

namespace quillet {

// The shortest text that reads back as the same double, with a decimal part
// kept on whole values ("5.0", not "5") and exponents without padding
// ("1e-7"). Non-finite values give "NaN", "Infinity" and "-Infinity"; JSON
// writers refuse those before they get here.
std::string formatDouble(double value);

}  // namespace quillet
