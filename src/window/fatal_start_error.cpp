#include "window/fatal_start_error.h"

#include <QMessageBox>
#include <QString>
#include <iostream>

namespace kestrune {

int show_fatal_start_error(const std::string& title, const std::string& message) {
    std::cerr << message << std::endl;
    QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(message));
    return 1;
}

}  // namespace kestrune
