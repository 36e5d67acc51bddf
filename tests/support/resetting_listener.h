// A TCP listener on 127.0.0.1 that resets every connection as soon as it has accepted it (a close
// with a zero linger time): a firewall or a dying server, as a client sees it. Windows and Linux.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace kestrune::test {

class ResettingListener {
public:
    ResettingListener() {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { accept_and_reset(); });
    }
    ~ResettingListener() {
        stopping_ = true;
        thread_.join();
        close_socket(listener_);
    }
    ResettingListener(const ResettingListener&) = delete;
    ResettingListener& operator=(const ResettingListener&) = delete;

    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

private:
#ifdef _WIN32
    using Socket = SOCKET;
    static void close_socket(Socket socket) { ::closesocket(socket); }
#else
    using Socket = int;
    static void close_socket(Socket socket) { ::close(socket); }
#endif

    // Polls, so that the destructor's flag is seen within a tenth of a second.
    void accept_and_reset() {
        while (!stopping_) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(listener_, &ready);
            timeval wait{0, 100000};
            if (::select(static_cast<int>(listener_) + 1, &ready, nullptr, nullptr, &wait) <= 0) continue;
            const Socket connection = ::accept(listener_, nullptr, nullptr);
            const linger now{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
            close_socket(connection);
        }
    }

    Socket listener_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kestrune::test
