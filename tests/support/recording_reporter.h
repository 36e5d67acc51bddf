// A launcher panel that records what the status check and the install run tell it, so tests can
// compare rows and progress values with plain assertions.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "update/panel_reporter.h"

namespace kestrune::test {

class RecordingReporter : public PanelReporter {
public:
    void set_status(const std::string& text) override { add("status:" + text); }
    void set_button(const std::string& text, const std::string& color, bool enabled) override {
        add("button:" + text + "|" + color + "|" + (enabled ? "enabled" : "disabled"));
    }
    void set_progress(int value) override {
        add("progress:" + std::to_string(value));
        add_value(value);
    }
    // Kept apart from calls(): how often the bytes move the bar depends on the link's timing, and
    // the rows and the values posted after each entry do not.
    void set_progress_line(int value, const std::string& text) override {
        add_value(value);
        std::lock_guard lock(mutex_);
        lines_.push_back(text);
    }
    void show_update_widgets() override { add("widgets:shown"); }
    void hide_update_widgets() override { add("widgets:hidden"); }
    void show_error(const std::string& title, const std::string& message) override {
        add("error:" + title + "|" + message);
    }
    void end_launcher() override { add("end"); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Only the calls that start with `prefix` ("progress:", "status:", ...), prefix removed.
    std::vector<std::string> only(const std::string& prefix) const {
        std::vector<std::string> picked;
        for (const auto& call : calls())
            if (call.rfind(prefix, 0) == 0) picked.push_back(call.substr(prefix.size()));
        return picked;
    }
    // Every value the bar was given, by either call, in order.
    std::vector<int> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::string last(const std::string& prefix) const {
        const auto picked = only(prefix);
        return picked.empty() ? std::string() : picked.back();
    }

private:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    void add_value(int value) {
        std::lock_guard lock(mutex_);
        values_.push_back(value);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<int> values_;
    std::vector<std::string> lines_;
};

}  // namespace kestrune::test
