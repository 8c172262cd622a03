// Windows side of isolated_process.h: CreateProcessW of the helper program with
// anonymous pipes for its standard input and output, polled against the deadline
// (anonymous pipes have no overlapped reads), TerminateProcess on a breach.
#include "sys/isolated_process.h"
#include "sys/paths.h"
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace shelfwatch::sys {
namespace {

// Owns a Windows handle.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE h) : m_h(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() {
        if (m_h && m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
        m_h = nullptr;
    }
    HANDLE get() const { return m_h; }
    HANDLE* out() { return &m_h; }

  private:
    HANDLE m_h = nullptr;
};

// A pipe whose `childEnd` alone is inheritable.
bool makePipe(Handle& read, Handle& write, bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(read.out(), write.out(), &inherit, 0)) return false;
    return SetHandleInformation(childReads ? write.get() : read.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

IsolatedAnswer runIsolated(const NamedJob& job, std::string_view request, const IsolatedLimits& limits) {
    IsolatedAnswer result;
    const std::filesystem::path helper =
        programDir() / (std::wstring(kIsolatedHelper.begin(), kIsolatedHelper.end()) + L".exe");
    Handle inRead, inWrite, outRead, outWrite;
    if (!makePipe(inRead, inWrite, true) || !makePipe(outRead, outWrite, false)) return result;

    // Only the two pipe ends are handed to the child, so a child started at the
    // same time by another thread cannot keep this child's pipe open.
    HANDLE inherited[2] = {inRead.get(), outWrite.get()};
    SIZE_T attrSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    std::vector<unsigned char> attrBuffer(attrSize);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuffer.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize)) return result;
    const bool listed = UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof inherited, nullptr, nullptr) != 0;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inRead.get();
    startup.StartupInfo.hStdOutput = outWrite.get();
    startup.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (listed) startup.lpAttributeList = attrs;
    std::wstring jobName(job.name.begin(), job.name.end());
    std::wstring commandLine = quoted(helper.wstring()) + L" " + jobName;
    PROCESS_INFORMATION process{};
    const BOOL created = CreateProcessW(helper.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0),
                                        nullptr, nullptr, &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attrs);
    if (!created) return result;
    result.started = true;
    Handle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    inRead.reset();
    outWrite.reset();

    // The request is small (a file name): written whole, then the pipe closed.
    std::size_t at = 0;
    while (at < request.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(request.size() - at, 1 << 16));
        if (!WriteFile(inWrite.get(), request.data() + at, chunk, &wrote, nullptr) || wrote == 0) break;
        at += wrote;
    }
    inWrite.reset();

    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    bool complete = false;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(outRead.get(), nullptr, 0, nullptr, &available, nullptr)) {
            // The child closed its end: everything it wrote has been read.
            complete = GetLastError() == ERROR_BROKEN_PIPE;
            break;
        }
        if (available > 0) {
            DWORD got = 0;
            const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
            if (!ReadFile(outRead.get(), buffer.data(), want, &got, nullptr)) {
                complete = GetLastError() == ERROR_BROKEN_PIPE;
                break;
            }
            result.bytes.append(buffer.data(), got);
            if (result.bytes.size() > limits.maxAnswerBytes) break;
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        // Waits on the child briefly: wakes at once when it ends.
        WaitForSingleObject(processHandle.get(), 5);
    }
    outRead.reset();
    if (!complete) TerminateProcess(processHandle.get(), 1);
    WaitForSingleObject(processHandle.get(), INFINITE);
    DWORD exitCode = 1;
    result.ok = complete && GetExitCodeProcess(processHandle.get(), &exitCode) && exitCode == 0;
    if (!result.ok) result.bytes.clear();
    return result;
}

int serveIsolatedJob(int argc, char** argv, std::span<const NamedJob> jobs, std::uint64_t maxRequestBytes) {
    const NamedJob* found = requestedJob(argc, argv, jobs);
    if (!found) return 2;
    // Crashes end the helper quietly: no error dialog waits for a click.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::string request;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;
            return 1;
        }
        if (got == 0) break;
        request.append(buffer.data(), got);
        if (request.size() > maxRequestBytes) return 1;
    }
    const std::string answer = found->job(request);
    std::size_t at = 0;
    while (at < answer.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(answer.size() - at, 1 << 16));
        if (!WriteFile(out, answer.data() + at, chunk, &wrote, nullptr) || wrote == 0) return 1;
        at += wrote;
    }
    return 0;
}

}  // namespace shelfwatch::sys
