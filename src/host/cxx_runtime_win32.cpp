// Pieces of the C++ runtime that the shipped library defines itself, linked into the
// library alone (not into the test programs, which link its other objects). Each one
// replaces a piece of the static C++ runtime that, pulled in by a single reference,
// brought tens of kilobytes the library never uses.
#include <cstdlib>
#include <exception>
#include <new>

namespace {

// What the library throws where the standard library reports a logic error (a null
// pointer given as a string, an index out of range). The library's error boundary
// catches std::exception; nothing catches these errors by their own types.
class RuntimeCheckFailed : public std::exception {
 public:
  explicit RuntimeCheckFailed(const char* what) : what_(what) {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;
};

}  // namespace

// The runtime's own versions of these live in one object with every other such
// helper; their exception types carry reference-counted strings, which brought that
// string implementation, its explicit instantiations and std::random_device (80 KB
// with their unwind tables). A length beyond what can be allocated is reported as
// running out of memory, which is what it is for this library.
namespace std {
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_alloc(); }
void __throw_length_error(const char*) { throw std::bad_alloc(); }
void __throw_logic_error(const char* what) { throw RuntimeCheckFailed(what); }
void __throw_out_of_range_fmt(const char* format, ...) { throw RuntimeCheckFailed(format); }
}  // namespace std

// The runtime's default terminate handler prints the name of the exception that ended
// the program, which brought the whole name demangler (46 KB). Inside the host there
// is no console to print to: this one ends the process at once, as a runtime built
// without that message does.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
