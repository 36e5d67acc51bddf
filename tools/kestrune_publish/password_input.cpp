#include "password_input.h"

#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include "secret_wipe.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace kestrune {

namespace {

// A password longer than this is a paste gone wrong, not a password.
constexpr std::size_t longest_password = 4096;

[[noreturn]] void throw_too_long() {
    throw std::runtime_error("the password typed is longer than " + std::to_string(longest_password) + " bytes");
}

}  // namespace

#ifdef _WIN32

namespace {

// The console's input mode before the echo went off, for the handler of Ctrl-C and Ctrl-Break,
// which Windows runs on a thread of its own just before it ends the process.
HANDLE echo_console = INVALID_HANDLE_VALUE;
DWORD echo_mode = 0;

BOOL WINAPI restore_echo_on_break(DWORD) {
    SetConsoleMode(echo_console, echo_mode);
    return FALSE;  // and let Windows end the process as it would have
}

std::wstring wide_from_utf8(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string utf8_from_wide(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

void write_console(HANDLE console, const std::wstring& text) {
    DWORD written = 0;
    WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

std::optional<std::string> read_password_from_terminal(const std::string& prompt) {
    // The console itself, not standard input: that may be a pipe or a file.
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return std::nullopt;
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) {
        CloseHandle(input);
        return std::nullopt;
    }
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);

    // The echo goes off before the prompt shows, so nothing typed after it is ever shown.
    echo_console = input;
    echo_mode = mode;
    SetConsoleCtrlHandler(restore_echo_on_break, TRUE);
    SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    if (output != INVALID_HANDLE_VALUE) write_console(output, wide_from_utf8(prompt));
    std::wstring line;
    line.reserve(longest_password + 256);  // never reallocated, so no copy of it is left behind
    bool ended = false, failed = false;
    while (!ended && !failed) {
        wchar_t buffer[256];
        DWORD count = 0;
        if (!ReadConsoleW(input, buffer, 256, &count, nullptr) || count == 0) {
            failed = true;
            break;
        }
        for (DWORD i = 0; i < count && !ended; ++i) {
            if (buffer[i] == L'\n')
                ended = true;
            else if (buffer[i] != L'\r')
                line += buffer[i];
        }
        wipe_bytes(buffer, sizeof buffer);
        if (line.size() > longest_password) break;
    }
    SetConsoleMode(input, mode);
    SetConsoleCtrlHandler(restore_echo_on_break, FALSE);
    if (output != INVALID_HANDLE_VALUE) {
        write_console(output, L"\r\n");
        CloseHandle(output);
    }
    CloseHandle(input);
    std::string password = utf8_from_wide(line);
    wipe_bytes(line.data(), line.size() * sizeof(wchar_t));
    if (failed) throw std::runtime_error("the console ended before a password was typed");
    if (!ended) {
        wipe(password);
        throw_too_long();
    }
    return password;
}

std::optional<std::string> password_from_environment(const char* name) {
    const wchar_t* value = _wgetenv(wide_from_utf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return utf8_from_wide(value);
}

#else

namespace {

// The terminal's settings before the echo went off, for the handlers of the signals that end the
// process: they put the echo back on, then let the signal end the process as it would have.
int echo_terminal = -1;
termios echo_settings{};
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[4];

extern "C" void restore_echo_and_end(int signal_number) {
    tcsetattr(echo_terminal, TCSANOW, &echo_settings);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void write_all(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a prompt that cannot be shown does not stop the reading
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::optional<std::string> read_password_from_terminal(const std::string& prompt) {
    // The controlling terminal, not standard input: that may be a pipe or a file.
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return std::nullopt;
    termios settings{};
    if (tcgetattr(terminal, &settings) != 0) {
        ::close(terminal);
        return std::nullopt;
    }
    echo_terminal = terminal;
    echo_settings = settings;
    struct sigaction restoring {};
    restoring.sa_handler = restore_echo_and_end;
    sigemptyset(&restoring.sa_mask);
    for (std::size_t i = 0; i < std::size(ending_signals); ++i)
        sigaction(ending_signals[i], &restoring, &previous_actions[i]);
    termios quiet = settings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON;  // whole lines, with the terminal's own erase and kill keys
    // The echo goes off before the prompt shows, so nothing typed after it is ever shown; what was
    // typed before it is dropped.
    tcsetattr(terminal, TCSAFLUSH, &quiet);
    write_all(terminal, prompt);

    std::string password;
    password.reserve(longest_password + 1);  // never reallocated, so no copy of it is left behind
    int error = 0;
    bool ended = false;
    while (!ended && password.size() <= longest_password) {
        char byte = 0;
        const ssize_t n = ::read(terminal, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        if (byte == '\n')
            ended = true;
        else
            password += byte;
    }

    tcsetattr(terminal, TCSAFLUSH, &settings);
    for (std::size_t i = 0; i < std::size(ending_signals); ++i)
        sigaction(ending_signals[i], &previous_actions[i], nullptr);
    write_all(terminal, "\n");  // the one the echo did not show
    ::close(terminal);
    echo_terminal = -1;

    if (!ended) {
        const bool too_long = password.size() > longest_password;
        wipe(password);
        if (too_long) throw_too_long();
        if (error != 0)
            throw std::runtime_error(std::string("the terminal could not be read: ") + std::strerror(error));
        throw std::runtime_error("the terminal ended before a password was typed");
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

std::optional<std::string> password_from_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

#endif

}  // namespace kestrune
