// The failures that end a program built on the host stand-in, and the words for a
// system error code that its messages use.
#pragma once

#include <stdexcept>
#include <string>

namespace standin {

// The exit statuses of the programs built on the stand-in, beside 0 (clean) and 1
// (warnings, or a command that could not do its work), 3 (structure differs).
inline constexpr int kStatusUsage = 2;    // a wrong command line, or nothing to work in
inline constexpr int kStatusLibrary = 4;  // the library cannot be loaded or is not ours

// A failure after which a program cannot go on: its message names what failed (the
// user's file or folder) and `Status()` is the program's exit status. The programs
// catch it in their main function, after every object on the way has been destroyed,
// so that private folders and copies are removed on that path too.
class ToolFailure : public std::runtime_error {
 public:
  ToolFailure(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

// A few words for a system error code: "the file does not exist", "access denied"...
std::string SystemErrorText(unsigned long error);

}  // namespace standin
