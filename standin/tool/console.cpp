#include "console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "files.h"

namespace standin::tool {
namespace {

// Set for a host of another language that this program starts, so that it writes in
// the encoding the user chose.
constexpr wchar_t kUtf8Variable[] = L"TIDEWIRE_CHECK_UTF8";

// How one stream's text reaches its destination.
enum class Form { kConsole, kCodePage };

// One standard stream: the C runtime's descriptor writes into a pipe, and a thread reads
// the pipe and writes its text to the stream's real destination.
struct Relay {
  const char* name = "";  // "standard output", in messages
  int descriptor = -1;
  HANDLE target = nullptr;  // the console, file or pipe the stream goes to
  HANDLE pipe = nullptr;    // the reading end
  HANDLE thread = nullptr;
  Form form = Form::kCodePage;
  UINT code_page = CP_UTF8;
  DWORD error = 0;        // the first failed write, flush or close (0: none)
  size_t unshowable = 0;  // characters written as "?"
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

void Record(Relay& relay, DWORD error) {
  if (relay.error == 0) relay.error = error == 0 ? ERROR_WRITE_FAULT : error;
}

void WriteBytes(Relay& relay, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && relay.error == 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 16));
    if (!WriteFile(relay.target, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      Record(relay, GetLastError());
      return;
    }
    done += written;
  }
}

void WriteWide(Relay& relay, const std::wstring& text) {
  size_t done = 0;
  while (done < text.size() && relay.error == 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
    if (!WriteConsoleW(relay.target, text.data() + done, chunk, &written, nullptr) ||
        written == 0) {
      Record(relay, GetLastError());
      return;
    }
    done += written;
  }
}

// `text` in `code_page`, without the nearest-looking substitutes Windows would pick
// (an "e" for an "é" changes the text unseen): a character the code page has no form
// for becomes one "?" and is counted.
std::string Encode(UINT code_page, const std::wstring& text, size_t& unshowable) {
  if (text.empty()) return {};
  auto convert = [code_page](const wchar_t* p, int n, std::string& out, BOOL* missing) {
    const int size =
        WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, p, n, nullptr, 0, "?", missing);
    if (size <= 0) return false;
    const size_t at = out.size();
    out.resize(at + size);
    return WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, p, n, out.data() + at, size, "?",
                               missing) == size;
  };
  std::string out;
  BOOL missing = FALSE;
  if (convert(text.data(), static_cast<int>(text.size()), out, &missing) && !missing) return out;
  // Some character has no form there: one character (a surrogate pair is one) at a time.
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const bool pair =
        IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]);
    const int n = pair ? 2 : 1;
    std::string one;
    missing = FALSE;
    if (convert(text.data() + i, n, one, &missing) && !missing) {
      out += one;
    } else {
      out += '?';
      ++unshowable;
    }
    i += n;
  }
  return out;
}

void Deliver(Relay& relay, const std::string& utf8) {
  if (utf8.empty() || relay.error != 0) return;  // after a failure the rest is only read
  if (relay.form == Form::kConsole) {
    WriteWide(relay, Wide(utf8));
  } else if (relay.code_page == CP_UTF8) {
    WriteBytes(relay, utf8);
  } else {
    WriteBytes(relay, Encode(relay.code_page, Wide(utf8), relay.unshowable));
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
    Deliver(relay, pending.substr(0, whole));
    pending.erase(0, whole);
  }
  Deliver(relay, pending);
  return 0;
}

// The code page redirected text is written in: the output code page of the console this
// program was started from, UTF-8 when there is none or when the user asked for it, or
// when the console's code page is not one text can be converted to.
UINT RedirectedCodePage(bool utf8) {
  if (utf8) return CP_UTF8;
  const UINT code_page = GetConsoleOutputCP();
  if (code_page == 0 || code_page == CP_UTF8 || !IsValidCodePage(code_page)) return CP_UTF8;
  BOOL missing = FALSE;
  char probe[8];
  if (WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, L"A", 1, probe, sizeof probe, "?",
                          &missing) != 1) {
    return CP_UTF8;
  }
  return code_page;
}

// Moves the stream onto a pipe read by a thread that writes to its real destination.
// That destination is a handle of the relay's own: the C runtime closes the stream's
// handle when its descriptor is moved onto the pipe, and standard output and standard
// error may share that one handle, so each relay keeps a duplicate, taken before
// either is moved.
void Start(Relay& relay, FILE* stream, DWORD which, HANDLE target, UINT code_page) {
  if (target == nullptr) return;
  DWORD mode = 0;
  relay.form = GetConsoleMode(target, &mode) ? Form::kConsole : Form::kCodePage;
  relay.code_page = code_page;
  HANDLE read = nullptr, write = nullptr;
  const int write_descriptor =
      CreatePipe(&read, &write, nullptr, 0)
          ? _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY | _O_TEXT)
          : -1;
  std::fflush(stream);
  const int descriptor = _fileno(stream);
  const bool moved = write_descriptor >= 0 && _dup2(write_descriptor, descriptor) == 0;
  if (write_descriptor >= 0)
    _close(write_descriptor);
  else if (write != nullptr)
    CloseHandle(write);
  // Text mode, as the stream had: a line ends with CR LF in a file, as Notepad and
  // `type` expect. Programs this one starts write to the destination themselves.
  SetStdHandle(which, target);
  relay.target = target;
  if (!moved) {
    if (read != nullptr) CloseHandle(read);
    return;
  }
  relay.descriptor = descriptor;
  relay.pipe = read;
  relay.thread = CreateThread(nullptr, 0, Pump, &relay, 0, nullptr);
}

HANDLE OwnHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// Hands on the rest of what the program wrote and waits for the thread to end.
void Drain(Relay& relay, FILE* stream) {
  if (relay.target == nullptr) return;
  if (std::fflush(stream) != 0) Record(relay, ERROR_WRITE_FAULT);
  if (relay.pipe == nullptr) {
    // Not relayed (the pipe could not be made): the C runtime wrote it, as well as it says.
    if (std::ferror(stream)) Record(relay, ERROR_WRITE_FAULT);
    return;
  }
  // Closing the writing end ends the thread's reading once it has handed on the rest.
  _close(relay.descriptor);
  if (relay.thread != nullptr) {
    WaitForSingleObject(relay.thread, INFINITE);
    CloseHandle(relay.thread);
  } else {
    Record(relay, GetLastError());  // no thread: nothing was handed on
  }
  CloseHandle(relay.pipe);
  relay.pipe = relay.thread = nullptr;
}

// Data a file system keeps back is written (its failure seen here), then the handle is
// closed. Pipes and consoles hand on each write at once.
void Close(Relay& relay) {
  if (relay.target == nullptr) return;
  if (relay.form == Form::kCodePage && GetFileType(relay.target) == FILE_TYPE_DISK &&
      !FlushFileBuffers(relay.target)) {
    Record(relay, GetLastError());
  }
  if (!CloseHandle(relay.target)) Record(relay, GetLastError());
  relay.target = nullptr;
}

// "NAME: STREAM could not be written: REASON (error N)" and a line end.
std::string WriteFailureMessage(const char* stream, DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                             reason.back() == L' ' || reason.back() == L'.')) {
    reason.pop_back();
  }
  return std::string(Program().name) + ": " + stream +
         " could not be written: " + (reason.empty() ? std::string() : Utf8(reason) + " ") +
         "(error " + std::to_string(error) + ")\n";
}

void StartRelays(UINT code_page) {
  g_relays[0].name = "standard output";
  g_relays[1].name = "standard error";
  HANDLE out = OwnHandle(STD_OUTPUT_HANDLE), error = OwnHandle(STD_ERROR_HANDLE);
  Start(g_relays[0], stdout, STD_OUTPUT_HANDLE, out, code_page);
  Start(g_relays[1], stderr, STD_ERROR_HANDLE, error, code_page);
}

}  // namespace

int StartUtf8Output(int argc, wchar_t** /*argv*/) {
  StartRelays(CP_UTF8);
  return argc;
}

int StartConsoleOutput(int argc, wchar_t** argv) {
  bool utf8 = false;
  int kept = argc > 0 ? 1 : 0;
  for (int i = 1; i < argc; ++i) {
    if (std::wstring(argv[i]) == L"--utf8") {
      utf8 = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  if (kept < argc) argv[kept] = nullptr;
  if (utf8) _wputenv_s(kUtf8Variable, L"1");
  const wchar_t* inherited = _wgetenv(kUtf8Variable);
  utf8 = utf8 || (inherited != nullptr && std::wstring(inherited) == L"1");

  StartRelays(RedirectedCodePage(utf8));
  return kept;
}

bool FinishConsoleOutput() {
  Relay& out = g_relays[0];
  Relay& err = g_relays[1];
  Drain(out, stdout);
  Drain(err, stderr);
  // What the user must know of the output, written on standard error the way the rest
  // of it went.
  std::string notes;
  const std::string name = Program().name;
  for (const Relay* relay : {&out, &err}) {
    if (relay->unshowable > 0) {
      notes += name + ": " + std::to_string(relay->unshowable) + " character" +
               (relay->unshowable == 1 ? "" : "s") + " of " + relay->name +
               " cannot be shown in code page " + std::to_string(relay->code_page) + " and " +
               (relay->unshowable == 1 ? "was" : "were") +
               " written as \"?\"; with --utf8 the output is written in UTF-8\n";
    }
  }
  Close(out);
  if (out.error != 0) notes += WriteFailureMessage(out.name, out.error);
  // The notes go out in text mode, as everything else did.
  std::string lines;
  for (char c : notes) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  if (err.target != nullptr) Deliver(err, lines);
  Close(err);
  return out.error == 0 && err.error == 0;
}

}  // namespace standin::tool
