#include "platform/browser.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlwapi.h>
#include <urlmon.h>

#include "platform/paths.h"
#include "platform/shared_library.h"
#else
#include <QDesktopServices>
#include <QUrl>
#endif

namespace kestrune::platform {

#ifdef _WIN32

namespace {
std::wstring wide(const std::string& text) { return path_from_utf8(text).wstring(); }

// urlmon.dll, and wininet.dll which it loads, are mapped at the first address checked rather than
// before the window shows.
struct UriParser {
    decltype(&::CreateUri) CreateUri;
};
UriParser load_uri_parser() {
    const SharedLibrary urlmon("urlmon.dll");
    return {KESTRUNE_LIBRARY_FUNCTION(urlmon, , CreateUri)};
}
}  // namespace

bool is_web_address(const std::string& address) {
    const UriParser* parser = nullptr;
    try {
        parser = &loaded_once<load_uri_parser>();
    } catch (const std::exception&) {
        return false;  // an address that cannot be checked is not opened
    }
    // The shell's own parser, so the address checked is the address ShellExecuteW is given.
    IUri* uri = nullptr;
    if (FAILED(parser->CreateUri(wide(address).c_str(), Uri_CREATE_NO_DECODE_EXTRA_INFO, 0, &uri))) return false;
    DWORD scheme = URL_SCHEME_INVALID;
    BSTR host = nullptr;
    const bool web = SUCCEEDED(uri->GetScheme(&scheme)) && (scheme == URL_SCHEME_HTTP || scheme == URL_SCHEME_HTTPS) &&
                     SUCCEEDED(uri->GetHost(&host)) && host != nullptr && SysStringLen(host) > 0;
    SysFreeString(host);
    uri->Release();
    return web;
}

void open_in_browser(const std::string& address) {
    if (!is_web_address(address)) return;
    ShellExecuteW(nullptr, L"open", wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

#else

bool is_web_address(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

void open_in_browser(const std::string& address) {
    if (!is_web_address(address)) return;
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

#endif

}  // namespace kestrune::platform
