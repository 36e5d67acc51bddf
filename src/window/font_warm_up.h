// Qt builds its font database (every installed font, through fontconfig) on the first use of any
// font: about 10 ms that would otherwise fall on the UI thread while it builds the window. The
// database is shared by all threads, so it is built on a worker thread instead, while the UI thread
// makes its first widgets, which need no font yet.
#pragma once

namespace kestrune {

// Starts the font database's construction on a detached thread. Only once the QApplication exists.
void warm_up_fonts_async();

}  // namespace kestrune
