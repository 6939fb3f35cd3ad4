// Number text of the window: "." is the decimal separator everywhere, whatever the system locale.
#pragma once

#include <cstdint>
#include <string>

namespace tarvel {

// General format with up to 15 significant digits, as the panels show numbers: fixed notation unless the
// value needs more than 15 digits before the point or is below 0.00001, then "1.5E-6" style. "NAN", "INF",
// "-INF".
std::string FloatToStr(double value);
// The shortest text that reads back as the same float ("1", "1.5", "2.7").
std::string FloatToShortStr(float value);
// Fixed notation with the given number of decimals ("0.392").
std::string FloatToFixed(double value, int decimals);
// Three components joined by two spaces.
std::string VectorToStr(float x, float y, float z);
// Eight upper-case hexadecimal digits.
std::string IntToHex8(std::uint32_t value);

// A decimal number with "." as separator and an optional exponent; blanks around it are allowed. Infinities,
// NaN and anything else (such as "1,5") are rejected.
bool TryStrToFloat(const std::string& text, double& value);
// A whole number in decimal, or hexadecimal after "$" or "0x"; blanks around it are allowed.
bool TryStrToInt(const std::string& text, std::int64_t& value);
bool TryStrToInt32(const std::string& text, std::int32_t& value);

} // namespace tarvel
