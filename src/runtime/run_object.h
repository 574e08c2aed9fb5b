// The per-instance run object and the services part the dispatch writes into.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "document/document.h"
#include "runtime/ace_table.h"

namespace tw {

struct RuntimeServices {
  void* run_block = nullptr;
  uint32_t param1 = 0;  // first host parameter word of the call being dispatched
  uint32_t param2 = 0;  // second host parameter word (0 for expressions)

  // A copy of `text` in string space the host manages; its address, or null when the
  // host gives no space.
  char16_t* CopyToHostString(const char16_t* text) const;
};

class RunObject {
 public:
  // `properties` are the current language's "Properties", which the text of property
  // 0 is read through; `aces` the SDK object's ACE lists, which the dispatch reads
  // (null: no SDK object, and every ACE does what its default member does).
  RunObject(void* run_block, const void* edit_data, const doc::Value& properties,
            const AceLists* aces);

  int32_t Handle() { return 1; }
  int32_t Display() { return 2; }
  int32_t Pause() { return 0; }
  int32_t Continue() { return 0; }
  bool Save(uint32_t) { return true; }
  bool Load(uint32_t) { return true; }

  // What an ACE without a linked routine does.
  void DefaultAction(int32_t, void*, uint32_t, uint32_t) {}
  int32_t DefaultCondition(int32_t, void*, uint32_t, uint32_t) { return 0; }
  uint32_t DefaultExpression(int32_t, void*, uint32_t) { return 0; }

  void* run_block;
  void* run_header;
  RuntimeServices services;
  std::u16string property0_text;
  const AceLists* aces;  // after the fields above, whose offsets the tests read
};

namespace detail {
template <typename T>
struct MemberTraits;
template <typename C, typename R, typename... Args>
struct MemberTraits<R (C::*)(Args...)> {
  using Class = C;
  static constexpr size_t kArity = sizeof...(Args);
};

template <typename T>
T FromWord(uint32_t word) {
  if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<float>(word);
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(word));
  } else {
    return static_cast<T>(word);
  }
}

template <typename R>
uintptr_t ToResult(R value) {
  if constexpr (std::is_floating_point_v<R>) {
    return std::bit_cast<uint32_t>(static_cast<float>(value));
  } else if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<uintptr_t>(value);
  } else {
    return static_cast<uintptr_t>(static_cast<uint32_t>(value));
  }
}

template <auto Member, typename C, typename R, typename... Args, size_t... I>
uintptr_t Invoke(C& self, const uint32_t* args, size_t count, R (C::*)(Args...),
                 std::index_sequence<I...>) {
  // A parameter the host did not supply (fewer fetched than declared) reads as 0.
  if constexpr (std::is_void_v<R>) {
    (self.*Member)(FromWord<Args>(I < count ? args[I] : 0)...);
    return 0;
  } else {
    return ToResult((self.*Member)(FromWord<Args>(I < count ? args[I] : 0)...));
  }
}
}  // namespace detail

// Adapts a member of the run object's class (RunObject, or the class an extension
// derives from it for its instances) taking up to 16 parameters (integers, floats
// or text addresses) to the uniform linked-routine form, so that the dispatch can
// call it with a parameter count known only at run time. The member is always
// called with exactly its own parameters, in order; parameters the host did not
// supply read as 0; a floating-point result becomes its single-precision bits.
template <auto Member>
uintptr_t LinkedMember(RunObject& self, const uint32_t* args, size_t count) {
  using Traits = detail::MemberTraits<decltype(Member)>;
  using Class = typename Traits::Class;
  static_assert(std::is_base_of_v<RunObject, Class>, "a linked routine is a run-object member");
  static_assert(Traits::kArity <= 16, "an ACE has at most 16 parameters");
  return detail::Invoke<Member>(static_cast<Class&>(self), args, count, Member,
                                std::make_index_sequence<Traits::kArity>{});
}

}  // namespace tw
