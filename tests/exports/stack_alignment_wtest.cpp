// The host is not built with this library's compiler: a 32-bit Windows program calls
// with the stack aligned to 4 bytes only, while the library's SSE2 code keeps 16-byte
// values on the stack. Every function that does must realign its own frame. These
// calls enter the library with the stack 8 bytes off where the library's own compiler
// would leave it.
#include <windows.h>

#include <string>

#include "library_test.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace twtest {
namespace {

using InitializeFn = exports::InitializeFn;
using StringFn = exports::GetActionStringFn;

// Calls a stdcall function with the stack 8 bytes off where a call from code of this
// compiler leaves it (the return address then lies 4 bytes, not 12, past a 16-byte
// boundary). `call` holds the function and its arguments, read through one register so
// that moving the stack pointer does not move them.
int32_t CallOffAlignment(const uintptr_t (&call)[3]) {
  int32_t result;
  asm volatile(
      "mov %%esp, %%esi\n\t"
      "and $-16, %%esp\n\t"
      "pushl 8(%1)\n\t"
      "pushl 4(%1)\n\t"
      "call *(%1)\n\t"
      "mov %%esi, %%esp\n\t"
      : "=a"(result)
      : "b"(call)
      : "esi", "ecx", "edx", "memory", "cc");
  return result;
}

void CallOffAlignment(const uintptr_t (&call)[5]) {
  asm volatile(
      "mov %%esp, %%esi\n\t"
      "and $-16, %%esp\n\t"
      "sub $8, %%esp\n\t"
      "pushl 16(%0)\n\t"
      "pushl 12(%0)\n\t"
      "pushl 8(%0)\n\t"
      "pushl 4(%0)\n\t"
      "call *(%0)\n\t"
      "mov %%esi, %%esp\n\t"
      :
      : "b"(call)
      : "esi", "eax", "ecx", "edx", "memory", "cc");
}

uintptr_t Word(void* p) { return reinterpret_cast<uintptr_t>(p); }

class StackAlignmentTest : public LibraryTest {};

// Loading removes the document's comments (SSE2 compares, with a 64-byte block on the
// stack for the document's last bytes) and parses it; the texts are read back.
TEST_F(StackAlignmentTest, LoadsAndAnswersWhenCalledOffAlignment) {
  Beside(L"Tidewire.json", R"({"Identifier": "TDWR", "Dependencies": "", // a comment
      "UK English": {"About": {"Name": "Tidewire", "Author": "a", "Copyright": "c",
        "Comment": "m", "Help": "h.chm", "URL": "u"},
        /* block
           comment */ "Actions": [{"Title": "Do \"this\" // not a comment"}]}})");
  Load();
  const uintptr_t initialize[3] = {
      Word(reinterpret_cast<void*>(Export<InitializeFn>("Initialize"))), Word(host_.Get()), 0};
  ASSERT_EQ(CallOffAlignment(initialize), 0);
  EXPECT_TRUE(Messages().empty()) << Narrow(Messages().front().text.c_str());

  wchar_t text[260] = {};
  const uintptr_t get_string[5] = {
      Word(reinterpret_cast<void*>(Export<StringFn>("GetActionString"))), Word(host_.Get()), 0,
      Word(text), 260};
  CallOffAlignment(get_string);
  EXPECT_EQ(Narrow(text), "Do \"this\" // not a comment");
}

}  // namespace
}  // namespace twtest
