// The JSON writer of the command-line tool. Callers describe the document in order (objects, arrays, values);
// it is built as an nlohmann::ordered_json, so members keep that order, and printed on one line at Finish().
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "math/u3DTypes.h"

namespace tarvel {

class TJsonWriter {
  public:
    explicit TJsonWriter(std::ostream& out);
    ~TJsonWriter();
    TJsonWriter(const TJsonWriter&) = delete;
    TJsonWriter& operator=(const TJsonWriter&) = delete;

    // key names the member inside an object; inside an array it is nullptr.
    void BeginObject(const char* key = nullptr);
    void EndObject();
    void BeginArray(const char* key = nullptr);
    void EndArray();

    // Strings are taken as bytes (names from model files are Latin-1, not UTF-8); a byte outside printable
    // ASCII is written as \u00XX, or as \n, \r, \t, \b, \f.
    void Value(const char* key, const std::string& v);
    void Value(const char* key, const char* v) { Value(key, std::string(v)); }
    void Value(const char* key, std::int64_t v);
    void Value(const char* key, int v) { Value(key, static_cast<std::int64_t>(v)); }
    void Value(const char* key, std::uint64_t v) { Value(key, static_cast<std::int64_t>(v)); }
    // Nine significant digits, without ".0" on whole numbers; NaN and infinities are null.
    void Value(const char* key, double v);
    void Value(const char* key, float v) { Value(key, static_cast<double>(v)); }
    void Value(const char* key, bool v);
    void Null(const char* key);
    void Value(const char* key, const TVector& v);
    void Value(const char* key, const TAxis& a);
    // Prints the document and a line end.
    void Finish();

  private:
    nlohmann::ordered_json& Add(const char* key, nlohmann::ordered_json&& value);
    std::ostream& Out_;
    std::unique_ptr<nlohmann::ordered_json> Document_;
    // The objects and arrays begun and not yet ended, innermost last. Only the innermost one grows, so the
    // pointers to the outer ones stay valid.
    std::vector<nlohmann::ordered_json*> Open_;
};

} // namespace tarvel
