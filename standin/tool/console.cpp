#include "console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "host.h"

namespace standin::tool {
namespace {

// One stream written to a console: the C runtime's descriptor now writes into a pipe,
// and a thread reads the pipe and writes its text to the console as wide characters.
struct Relay {
  int descriptor = -1;
  HANDLE console = nullptr;
  HANDLE pipe = nullptr;  // the reading end
  HANDLE thread = nullptr;
};

Relay g_relays[2];

// The length of the longest start of `bytes` that ends on a whole UTF-8 character.
size_t WholeCharacters(const std::string& bytes) {
  size_t end = bytes.size();
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > back) end = bytes.size() - back;  // the last character is not complete
    break;
  }
  return end;
}

void WriteWide(HANDLE console, const std::string& utf8) {
  const std::wstring text = Wide(utf8);
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
    if (!WriteConsoleW(console, text.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

DWORD WINAPI Pump(void* argument) {
  Relay& relay = *static_cast<Relay*>(argument);
  std::string pending;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(relay.pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    pending.append(buffer, n);
    const size_t whole = WholeCharacters(pending);
    WriteWide(relay.console, pending.substr(0, whole));
    pending.erase(0, whole);
  }
  if (!pending.empty()) WriteWide(relay.console, pending);
  return 0;
}

// A console handle of this stream's own. The C runtime closes the stream's handle when
// its descriptor is moved onto the pipe, and standard output and standard error may
// share that one handle: each relay keeps a duplicate, taken before either is moved.
HANDLE OwnConsole(DWORD which) {
  HANDLE console = GetStdHandle(which);
  DWORD mode = 0;
  if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), console, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

void Start(Relay& relay, FILE* stream, DWORD which, HANDLE console) {
  if (console == nullptr) return;
  HANDLE read = nullptr, write = nullptr;
  const int write_descriptor = CreatePipe(&read, &write, nullptr, 0)
                                   ? _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY)
                                   : -1;
  std::fflush(stream);
  const int descriptor = _fileno(stream);
  const bool moved = write_descriptor >= 0 && _dup2(write_descriptor, descriptor) == 0;
  if (write_descriptor >= 0) _close(write_descriptor);
  else if (write != nullptr) CloseHandle(write);
  // Programs this one starts write to the console themselves.
  SetStdHandle(which, console);
  if (!moved) {
    if (read != nullptr) CloseHandle(read);
    return;
  }
  relay = {descriptor, console, read, nullptr};
  relay.thread = CreateThread(nullptr, 0, Pump, &relay, 0, nullptr);
}

void Finish(Relay& relay, FILE* stream) {
  if (relay.pipe == nullptr) return;
  std::fflush(stream);
  // Closing the writing end ends the thread's reading once it has handed on the rest.
  _close(relay.descriptor);
  if (relay.thread != nullptr) {
    WaitForSingleObject(relay.thread, INFINITE);
    CloseHandle(relay.thread);
  }
  CloseHandle(relay.pipe);
  relay = Relay();
}

}  // namespace

void StartConsoleOutput() {
  HANDLE out = OwnConsole(STD_OUTPUT_HANDLE), error = OwnConsole(STD_ERROR_HANDLE);
  Start(g_relays[0], stdout, STD_OUTPUT_HANDLE, out);
  Start(g_relays[1], stderr, STD_ERROR_HANDLE, error);
}

void FinishConsoleOutput() {
  Finish(g_relays[0], stdout);
  Finish(g_relays[1], stderr);
}

}  // namespace standin::tool
