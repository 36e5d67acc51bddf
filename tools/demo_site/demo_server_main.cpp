// kestrune-demo-server: serves the generated demo site over HTTPS on 127.0.0.1 until SIGINT or
// SIGTERM. Its first line on standard output names the address, so a script can read the port.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "site_server.h"

namespace {

constexpr const char* kUsage =
    "Usage: kestrune-demo-server --root DIR --cards FILE --certificate FILE --key FILE [--port N]\n"
    "Serves DIR and the news interface /api/get_message_launcher.php over HTTPS on 127.0.0.1.\n"
    "--port 0 (the default) takes any free port. Stops on SIGINT or SIGTERM.\n";

struct Arguments {
    kestrune::demo::SiteFiles files;
    int port = 0;
};

// Collects the options as name and value pairs first and checks them afterwards, so their order
// does not matter and a repeated option keeps its last value. Each problem ends in
// std::invalid_argument, which main turns into a message, the usage text and exit status 2.
Arguments parse(int argc, char** argv) {
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name != "--root" && name != "--cards" && name != "--certificate" && name != "--key" && name != "--port")
            throw std::invalid_argument("unknown option '" + name + "'");
        if (i + 1 >= argc) throw std::invalid_argument(name + " needs a value");
        values[name] = argv[i + 1];
    }
    for (const char* required : {"--root", "--cards", "--certificate", "--key"})
        if (!values.contains(required)) throw std::invalid_argument(std::string(required) + " is required");
    Arguments arguments;
    arguments.files = {values["--root"], values["--cards"], values["--certificate"], values["--key"]};
    if (values.contains("--port")) {
        // std::stoi stops quietly at the first character that is no digit, so its count is
        // compared with the text's length: "80x" gives 80 with 2 of 3 characters used, and is
        // refused.
        std::size_t used = 0;
        const std::string& text = values["--port"];
        try {
            arguments.port = std::stoi(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != text.size() || arguments.port < 0 || arguments.port > 65535)
            throw std::invalid_argument("--port needs a number from 0 to 65535, not '" + text + "'");
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    try {
        arguments = parse(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "kestrune-demo-server: " << error.what() << "\n" << kUsage;
        return 2;
    }

    // The signals are taken by sigwait below, never by a handler: stopping the server from a
    // handler would not be safe. Threads started later inherit the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // The server's callback holds a reference to this string, so it is declared outside the try
    // block and outlives the server. It is filled in before the listener thread starts and not
    // changed afterwards, so request threads can read it without a lock.
    std::string origin;
    try {
        auto server = kestrune::demo::make_site_server(
            arguments.files, [&origin] { return origin; }, std::cout);
        int port = arguments.port;
        if (port == 0) {
            port = server->bind_to_any_port("127.0.0.1");
        } else if (!server->bind_to_port("127.0.0.1", port)) {
            // Both ways of binding report failure as a port that is not positive, so one check
            // covers them.
            port = -1;
        }
        if (port <= 0)
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(arguments.port) +
                                     " (is another server using the port?)");
        origin = "https://127.0.0.1:" + std::to_string(port);
        // Printed only once the port is bound, and flushed by std::endl, so a script reading
        // through a pipe gets the line at once.
        std::cout << "kestrune-demo-server: serving " << arguments.files.root.string() << " at " << origin << std::endl;

        // listen_after_bind blocks until the server is stopped, so it gets its own thread while
        // this one waits for a signal.
        std::thread listener([&server] { server->listen_after_bind(); });
        int received = 0;
        sigwait(&stop_signals, &received);
        server->stop();
        // The thread uses the server through a reference and must end before the server is
        // destroyed; destroying a thread that was not joined would also terminate the program.
        listener.join();
        std::cout << "kestrune-demo-server: stopped" << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "kestrune-demo-server: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
