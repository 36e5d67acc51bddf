// The system's font configuration, read ahead. On Linux, fontconfig parses its configuration (a
// hundred or so XML files) the first time any font is looked up: about 7 ms that Qt would spend on
// the UI thread while it builds the window's first texts. Reading it on a worker thread from the
// start of the process overlaps it with the construction of the QApplication. Other systems have
// nothing to read ahead.
#pragma once

namespace kestrune::platform {

// Starts reading the font configuration on a detached thread; returns at once. Safe before any
// Qt object exists: fontconfig is thread-safe and keeps the configuration for the whole process.
void load_font_configuration_async();

}  // namespace kestrune::platform
