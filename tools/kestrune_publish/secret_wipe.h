// Overwriting secrets (a password, a decrypted key) once they are used, so that they do not linger in
// freed memory that a crash dump or a later allocation could show.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace kestrune {

inline void wipe_bytes(void* data, std::size_t size) {
    // Through a volatile pointer: the compiler may not drop stores to memory that is about to die.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

inline void wipe(std::string& text) {
    wipe_bytes(text.data(), text.size());
    text.clear();
}

template <typename T, std::size_t N>
void wipe(std::array<T, N>& bytes) {
    wipe_bytes(bytes.data(), sizeof(T) * N);
}

// Wipes a string when its scope ends, by a return or an exception.
class WipedOnExit {
public:
    explicit WipedOnExit(std::string& text) : text_(text) {}
    ~WipedOnExit() { wipe(text_); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    std::string& text_;
};

}  // namespace kestrune
