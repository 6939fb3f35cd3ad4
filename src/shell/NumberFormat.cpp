#include "shell/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tarvel {

namespace {

std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
        --b;
    return s.substr(a, b - a);
}

} // namespace

std::string FloatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0.0) return "0";
    // d.dddddddddddddde+XX: the value rounded to 15 significant digits.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific, 14);
    const std::string sci(buf, res.ptr);
    std::size_t p = 0;
    const bool negative = sci[p] == '-';
    if (negative) ++p;
    std::string digits(1, sci[p]);
    p += 2; // digit and point
    const std::size_t e = sci.find('e', p);
    digits += sci.substr(p, e - p);
    const int exponent = std::stoi(sci.substr(e + 1));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
        return out;
    }
    if (exponent >= 0) {
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) return out + digits + std::string(intDigits - digits.size(), '0');
        return out + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
    return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

std::string FloatToShortStr(float value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, res.ptr);
}

std::string FloatToFixed(double value, int decimals) {
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return FloatToStr(value);
    return std::string(buf, res.ptr);
}

std::string VectorToStr(float x, float y, float z) {
    return FloatToStr(x) + "  " + FloatToStr(y) + "  " + FloatToStr(z);
}

std::string IntToHex8(std::uint32_t value) {
    static const char* Hex = "0123456789ABCDEF";
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = Hex[value & 0xF];
        value >>= 4;
    }
    return s;
}

bool TryStrToFloat(const std::string& text, double& value) {
    std::string t = Trim(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty()) return false;
    // Only digits, one point, a sign and an exponent: no "inf", "nan" or hexadecimal forms.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    double v = 0.0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
    value = v;
    return true;
}

bool TryStrToInt(const std::string& text, std::int64_t& value) {
    std::string t = Trim(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.erase(0, 1);
    }
    int base = 10;
    if (t.size() > 1 && t[0] == '$') {
        base = 16;
        t.erase(0, 1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.erase(0, 2);
    }
    if (t.empty() || t[0] == '-' || t[0] == '+') return false;
    std::uint64_t v = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
    if (negative) {
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) return false;
        value = v == static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                    ? std::numeric_limits<std::int64_t>::min()
                    : -static_cast<std::int64_t>(v);
    } else {
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        value = static_cast<std::int64_t>(v);
    }
    return true;
}

bool TryStrToInt32(const std::string& text, std::int32_t& value) {
    std::int64_t v = 0;
    if (!TryStrToInt(text, v)) return false;
    // Hexadecimal values up to 0xFFFFFFFF stand for their 32-bit pattern.
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        value = static_cast<std::int32_t>(v);
    else if (v > 0 && v <= 0xFFFFFFFFLL && text.find_first_of("$xX") != std::string::npos)
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    else
        return false;
    return true;
}

} // namespace tarvel
