#include "tool_failure.h"

#include <windows.h>

namespace standin {

std::string SystemErrorText(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return "the file does not exist";
    case ERROR_PATH_NOT_FOUND: return "the folder does not exist";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_WRITE_PROTECT: return "the disk is write-protected";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_SHARING_VIOLATION: return "another program has the file open";
    case ERROR_INVALID_NAME: return "the name is not valid";
    case ERROR_NOT_READY:
    case ERROR_READ_FAULT: return "the disk could not read it";
    default: return "system error " + std::to_string(error);
  }
}

}  // namespace standin
