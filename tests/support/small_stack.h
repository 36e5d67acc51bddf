// Running test code on a thread with a 1 MiB stack, the size of a Windows main thread, so that a
// recursion that would only overflow there overflows here too.
#pragma once

#include <QThread>
#include <exception>
#include <functional>
#include <memory>

namespace kestrune::test {

// Runs `work` on its own thread with a 1 MiB stack and waits; rethrows what it throws.
inline void on_small_stack(const std::function<void()>& work) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    thread->setStackSize(1u << 20);
    thread->start();
    thread->wait();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kestrune::test
