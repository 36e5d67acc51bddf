#include "platform/browser.h"

#include <QDesktopServices>
#include <QUrl>

namespace kestrune::platform {

bool is_web_address(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

void open_in_browser(const std::string& address) {
    if (!is_web_address(address)) return;
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

}  // namespace kestrune::platform
