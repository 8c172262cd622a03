// Windows side of console.h: std::cout / std::cerr / std::clog get a stream
// buffer that converts complete UTF-8 sequences to UTF-16 for WriteConsoleW when
// the handle is a console; C stdio on a console gets the UTF-8 output code page.
#include "sys/console.h"
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

namespace shelfwatch::sys {
namespace {

bool isConsoleHandle(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// Length of the complete UTF-8 prefix of `bytes`: a sequence cut at the end of
// a buffer waits for its remaining bytes.
std::size_t completePrefix(const std::string& bytes) {
    std::size_t end = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back) end = bytes.size() - back;
        break;
    }
    return end;
}

// A stream buffer writing UTF-8 to a console as UTF-16. Guarded by a mutex: the
// standard streams are shared by every thread.
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(HANDLE console) : m_console(console) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_pending += traits_type::to_char_type(c);
        if (c == '\n' || m_pending.size() >= 4096) flushLocked();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_pending.append(s, static_cast<std::size_t>(n));
        flushLocked();
        return n;
    }
    int sync() override {
        std::lock_guard<std::mutex> guard(m_mutex);
        return flushLocked() ? 0 : -1;
    }

  private:
    bool flushLocked() {
        const std::size_t ready = completePrefix(m_pending);
        if (ready == 0) return true;
        bool ok = true;
        const int wideLength =
            MultiByteToWideChar(CP_UTF8, 0, m_pending.data(), static_cast<int>(ready), nullptr, 0);
        if (wideLength > 0) {
            std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, m_pending.data(), static_cast<int>(ready), wide.data(),
                                wideLength);
            DWORD written = 0;
            ok = WriteConsoleW(m_console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
                 0;
        }
        m_pending.erase(0, ready);
        return ok;
    }

    HANDLE m_console;
    std::mutex m_mutex;
    std::string m_pending;
};

}  // namespace

void setUpStandardStreams() {
    // Redirected output is the program's bytes as they are, as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (isConsoleHandle(out) || isConsoleHandle(err)) SetConsoleOutputCP(CP_UTF8);
    // Never destroyed: the streams may be used until the very end of the process.
    if (isConsoleHandle(out)) {
        std::cout.flush();
        std::cout.rdbuf(new ConsoleBuffer(out));
    }
    if (isConsoleHandle(err)) {
        std::cerr.flush();
        auto* buffer = new ConsoleBuffer(err);
        std::cerr.rdbuf(buffer);
        std::clog.rdbuf(buffer);
    }
}

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void setBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

}  // namespace shelfwatch::sys
