// A small writer of indented JSON for `tidewire-host show --json`: objects, arrays,
// texts (UTF-8, escaped), integers, truth values and null, with the commas in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace standin {

class JsonWriter {
 public:
  explicit JsonWriter(FILE* out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the object being written.
  JsonWriter& Key(const char* name);

  void String(const std::string& utf8);
  void String(const std::wstring& text);
  void Int(int64_t value);
  void Bool(bool value);
  void Null();

  // A member with its value, in one call.
  template <typename T>
  void Member(const char* name, const T& value) {
    Key(name);
    Value(value);
  }

 private:
  void Value(const std::string& v) { String(v); }
  void Value(const char* v) { String(std::string(v)); }
  void Value(const std::wstring& v) { String(v); }
  void Value(bool v) { Bool(v); }
  void Value(int v) { Int(v); }
  void Value(unsigned v) { Int(v); }
  void Value(long v) { Int(v); }
  void Value(unsigned long v) { Int(static_cast<int64_t>(v)); }
  void Value(int64_t v) { Int(v); }
  void Value(uint64_t v) { Int(static_cast<int64_t>(v)); }

  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void Indent();

  FILE* out_;
  std::vector<bool> has_items_;  // per open object or array: something written yet
  bool after_key_ = false;
};

}  // namespace standin
