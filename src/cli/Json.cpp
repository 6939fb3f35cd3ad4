#include "cli/Json.h"

#include "io/TextEncoding.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace tarvel {

namespace {

using TJson = nlohmann::ordered_json;

// Numbers are written as "%.9g" would write them: nine significant digits, enough to read every float back.
// nlohmann's dump() would write the digits of Grisu2, which are not always the fewest: the double nearest
// -4.08593845 comes out as -4.0859384500000004. So the document holds the double and Print writes it.
std::string NumberText(double v) {
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, v, std::chars_format::general, 9).ptr};
}

TJson NumberValue(double v) {
    if (!std::isfinite(v)) return nullptr;
    return v;
}

// Compact, as dump() writes it, with numbers as above; strings, integers, booleans and null are nlohmann's.
// Names hold Latin-1 made UTF-8, which ensure_ascii writes back as \u00XX: the byte's value.
void Print(std::string& out, const TJson& j) {
    switch (j.type()) {
    case TJson::value_t::object: {
        out += '{';
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it != j.begin()) out += ',';
            out += TJson(it.key()).dump(-1, ' ', true);
            out += ':';
            Print(out, it.value());
        }
        out += '}';
        break;
    }
    case TJson::value_t::array: {
        out += '[';
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it != j.begin()) out += ',';
            Print(out, *it);
        }
        out += ']';
        break;
    }
    case TJson::value_t::number_float:
        out += NumberText(j.get<double>());
        break;
    default:
        out += j.dump(-1, ' ', true);
    }
}

TJson VectorValue(const TVector& v) {
    return TJson::array({NumberValue(static_cast<double>(v.X)), NumberValue(static_cast<double>(v.Y)),
                         NumberValue(static_cast<double>(v.Z))});
}

} // namespace

TJsonWriter::TJsonWriter(std::ostream& out) : Out_(out), Document_(std::make_unique<TJson>()) {}

TJsonWriter::~TJsonWriter() = default;

TJson& TJsonWriter::Add(const char* key, TJson&& value) {
    if (Open_.empty()) {
        *Document_ = std::move(value);
        return *Document_;
    }
    TJson& parent = *Open_.back();
    if (parent.is_array()) {
        parent.push_back(std::move(value));
        return parent.back();
    }
    TJson& member = parent[key];
    member = std::move(value);
    return member;
}

void TJsonWriter::BeginObject(const char* key) {
    Open_.push_back(&Add(key, TJson::object()));
}

void TJsonWriter::EndObject() {
    Open_.pop_back();
}

void TJsonWriter::BeginArray(const char* key) {
    Open_.push_back(&Add(key, TJson::array()));
}

void TJsonWriter::EndArray() {
    Open_.pop_back();
}

void TJsonWriter::Value(const char* key, const std::string& v) {
    Add(key, Latin1ToUtf8(v));
}

void TJsonWriter::Value(const char* key, std::int64_t v) {
    Add(key, v);
}

void TJsonWriter::Value(const char* key, double v) {
    Add(key, NumberValue(v));
}

void TJsonWriter::Null(const char* key) {
    Add(key, nullptr);
}

void TJsonWriter::Value(const char* key, bool v) {
    Add(key, v);
}

void TJsonWriter::Value(const char* key, const TVector& v) {
    Add(key, VectorValue(v));
}

void TJsonWriter::Value(const char* key, const TAxis& a) {
    Add(key, TJson::array({VectorValue(a.Rows[0]), VectorValue(a.Rows[1]), VectorValue(a.Rows[2])}));
}

void TJsonWriter::Finish() {
    std::string text;
    Print(text, *Document_);
    Out_ << text << '\n';
}

} // namespace tarvel
