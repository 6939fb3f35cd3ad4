#include "cli/Json.h"

#include <cmath>
#include <cstdio>

namespace tarvel {

void TJsonWriter::Key(const char* key) {
    if (!First_.empty()) {
        if (!First_.back()) Out_ << ',';
        First_.back() = false;
    }
    if (key) Out_ << Quote(key) << ':';
}

void TJsonWriter::BeginObject(const char* key) {
    Key(key);
    Out_ << '{';
    First_.push_back(true);
}

void TJsonWriter::EndObject() {
    Out_ << '}';
    First_.pop_back();
}

void TJsonWriter::BeginArray(const char* key) {
    Key(key);
    Out_ << '[';
    First_.push_back(true);
}

void TJsonWriter::EndArray() {
    Out_ << ']';
    First_.pop_back();
}

void TJsonWriter::Value(const char* key, const std::string& v) {
    Key(key);
    Out_ << Quote(v);
}

void TJsonWriter::Value(const char* key, std::int64_t v) {
    Key(key);
    Out_ << v;
}

void TJsonWriter::Value(const char* key, double v) {
    Key(key);
    Out_ << Number(v);
}

void TJsonWriter::Value(const char* key, bool v) {
    Key(key);
    Out_ << (v ? "true" : "false");
}

void TJsonWriter::Value(const char* key, const TVector& v) {
    Key(key);
    Out_ << '[' << Number(static_cast<double>(v.X)) << ',' << Number(static_cast<double>(v.Y)) << ','
         << Number(static_cast<double>(v.Z)) << ']';
}

void TJsonWriter::Value(const char* key, const TAxis& a) {
    BeginArray(key);
    for (const TVector& r : a.Rows)
        Value(nullptr, r);
    EndArray();
}

void TJsonWriter::Finish() {
    Out_ << '\n';
}

std::string TJsonWriter::Quote(const std::string& s) {
    std::string r = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            r += "\\\"";
            break;
        case '\\':
            r += "\\\\";
            break;
        case '\n':
            r += "\\n";
            break;
        case '\r':
            r += "\\r";
            break;
        case '\t':
            r += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                // Names in model files are raw bytes, not UTF-8: escape everything outside ASCII.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                r += buf;
            } else {
                r += static_cast<char>(c);
            }
        }
    }
    return r + "\"";
}

std::string TJsonWriter::Number(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

} // namespace tarvel
