/*
 * Streams JSON straight to out_, keeping only a stack with one flag per open container. Values
 * pass through BeforeValue, which places the comma, line break and indent from that stack. Calls
 * must nest: each Begin needs its End, and inside an object Key precedes each value.
 */
#include "json_writer.h"

#include "files.h"

namespace standin {

void JsonWriter::Indent() {
  std::fputc('\n', out_);
  for (size_t i = 0; i < has_items_.size(); ++i) std::fputs("  ", out_);
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_items_.empty()) {
    if (has_items_.back()) std::fputc(',', out_);
    has_items_.back() = true;
    Indent();
  }
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  std::fputc(bracket, out_);
  has_items_.push_back(false);
}

void JsonWriter::Close(char bracket) {
  const bool had_items = has_items_.back();
  // Popped before indenting, so the bracket lines up with the line that opened it; an empty array
  // closes at once, as [].
  has_items_.pop_back();
  if (had_items) Indent();
  std::fputc(bracket, out_);
  if (has_items_.empty()) std::fputc('\n', out_);
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

JsonWriter& JsonWriter::Key(const char* name) {
  String(std::string(name));
  std::fputs(": ", out_);
  // Set only after String has run, since the name itself passes through BeforeValue and would use
  // the flag up.
  after_key_ = true;
  return *this;
}

void JsonWriter::String(const std::string& utf8) {
  BeforeValue();
  std::fputc('"', out_);
  // Unsigned, because a UTF-8 byte from 0x80 up in a signed char would be negative and pass the c
  // < 0x20 test.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': std::fputs("\\\"", out_); break;
      case '\\': std::fputs("\\\\", out_); break;
      case '\n': std::fputs("\\n", out_); break;
      case '\r': std::fputs("\\r", out_); break;
      case '\t': std::fputs("\\t", out_); break;
      default:
        if (c < 0x20)
          std::fprintf(out_, "\\u%04x", c);
        else
          std::fputc(c, out_);
    }
  }
  std::fputc('"', out_);
}

void JsonWriter::String(const std::wstring& text) { String(Utf8(text)); }

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  std::fprintf(out_, "%lld", static_cast<long long>(value));
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  std::fputs(value ? "true" : "false", out_);
}

void JsonWriter::Null() {
  BeforeValue();
  std::fputs("null", out_);
}

}  // namespace standin
