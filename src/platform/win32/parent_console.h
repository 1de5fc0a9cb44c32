// The console of whoever started a window program. kelvane.exe is a window program (the GUI
// subsystem), so that Windows opens no console beside its window when it is started from the
// Start menu or at logon; started from a console, its output still belongs there.
#pragma once

namespace kelvane {

// When standard output or standard error leads nowhere (no file, pipe or console was handed
// to the program), attaches to the console of the process that started it, if that one has
// a console, and points the streams that lead nowhere at it; a console's Ctrl+C then reaches
// the program too. Streams that were redirected stay as they are. Returns whether it attached.
bool AttachToParentConsole();

}  // namespace kelvane
