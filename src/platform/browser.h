// Opening web pages in the user's default browser.
#pragma once

#include <string>

namespace kestrune::platform {

// True for an absolute http:// or https:// address with a host.
bool is_web_address(const std::string& address);

// Opens `address` in the default browser when it is a web address; anything else (file:,
// javascript:, data:, custom schemes) is never handed to the system. Whether the browser
// started is not looked at.
void open_in_browser(const std::string& address);

}  // namespace kestrune::platform
