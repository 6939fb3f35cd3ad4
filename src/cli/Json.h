// A small streaming JSON writer for the command-line tool.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "math/u3DTypes.h"

namespace tarvel {

class TJsonWriter {
  public:
    explicit TJsonWriter(std::ostream& out) : Out_(out) {}

    void BeginObject(const char* key = nullptr);
    void EndObject();
    void BeginArray(const char* key = nullptr);
    void EndArray();

    void Value(const char* key, const std::string& v);
    void Value(const char* key, const char* v) { Value(key, std::string(v)); }
    void Value(const char* key, std::int64_t v);
    void Value(const char* key, int v) { Value(key, static_cast<std::int64_t>(v)); }
    void Value(const char* key, std::uint64_t v) { Value(key, static_cast<std::int64_t>(v)); }
    void Value(const char* key, double v);
    void Value(const char* key, float v) { Value(key, static_cast<double>(v)); }
    void Value(const char* key, bool v);
    void Value(const char* key, const TVector& v);
    void Value(const char* key, const TAxis& a);
    void Finish();

    static std::string Quote(const std::string& s);
    static std::string Number(double v);

  private:
    void Key(const char* key);
    std::ostream& Out_;
    std::vector<bool> First_;
};

} // namespace tarvel
