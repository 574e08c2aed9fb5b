// What the host may hand the library for one property of an object. The editor only
// offers what a property's type takes; the stand-in's commands (set-property and the
// change lists of save-edit-data) refuse the rest before anything reaches the library,
// by the library's own rules for each type's place in the edit data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library.h"
#include "properties/values.h"
#include "services_block.h"

namespace standin {

// A value as a command line or a change list gives it.
enum class ValueKind { kText, kNumber, kCheck };

// A number for a 4-byte slot, read whole: decimal or 0x hexadecimal, with an optional
// leading minus. False for anything else ("12x", "", "0x", "1.5").
bool ReadWholeNumber(const std::string& text, bool* negative, uint64_t* magnitude);

// A value object as the host makes one for SetPropValue, laid out by the host's own
// compiler: a table of operations of which the library asks only the class tag, and a
// text (tw::kTagSTRW) or a 32-bit number (tw::kTagDWRD). A text is not copied: it must
// outlive the object.
class HostValue {
 public:
  explicit HostValue(const std::wstring& text);
  explicit HostValue(uint32_t number);
  HostValue(const HostValue&) = delete;
  HostValue& operator=(const HostValue&) = delete;

  // The object, as SetPropValue takes it.
  void* Get();

 private:
  tw::PropOperations operations_{};
  tw::Prop_UInt number_{};
  tw::Prop_WStr text_{};
  bool is_text_;
};

class ObjectProperties {
 public:
  // The properties of the object whose edit data is `block` (its defaults written):
  // how many there are, as the library counts them (every position it takes a check
  // bit for), and the type of each one the library handed the host a definition for
  // (`definitions`, the records of GetProperties, or null).
  ObjectProperties(const Library& library, HostServicesBlock& host, const void* block,
                   const void* definitions);

  uint32_t Count() const { return count_; }

  // Empty when property `position` takes a value of `kind` written as `value` (for a
  // number, "42", "0x2A" or "-1"; for a check, "on" or "off"); otherwise why not, in
  // words for the user. `number` receives the 32 bits a number is handed over as.
  std::string Refusal(int64_t position, ValueKind kind, const std::string& value,
                      uint32_t* number) const;

 private:
  struct Slot {
    bool defined = false;  // the host was given a definition for it
    int32_t type_code = 0;
  };
  uint32_t count_ = 0;
  std::vector<Slot> slots_;
};

}  // namespace standin
