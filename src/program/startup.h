// The main window's life: its handlers, the start-up sequence (the load event), the unload
// handler, the About box and Exit.
#pragma once
#include <string>

namespace kelvane {

struct Kelvane;
class Process;
class ControlChannel;

// The INI file beside the program: its folder, the path separator and "KELVANE.INI"
// ("/KELVANE.INI" on POSIX, "\\KELVANE.INI" on Windows).
std::string DefaultIniPath(Process& process);

// Connects the timers, the serial port's events and the window's clicks to their handlers.
// Called once, when the main window object is made.
void ConnectHandlers(Kelvane& form);

// The start-up sequence, with the window invisible throughout: calibration, settings,
// message table, message list, timers, serial port, switched line, then the window shown or
// hidden and minimised as configured. A configuration error ends the program on the spot.
void FormLoad(Kelvane& form, const std::string& iniPath);

// Start-up has finished: a service manager that started the program hears READY=1 with the
// port's state (only the state when it heard READY=1 during the window wait), and one that
// watches it gets WATCHDOG=1 from the event loop from now on, so that a hung
// user-interface thread is noticed.
void ReportReady(Kelvane& form);

// Start-up waits for the target window: the manager hears READY=1 now, with a status that
// names the window, so that its start timeout does not end a program waiting for the front
// end; the watchdog is fed by the wait's event passes. FormLoad calls it when the wait
// begins.
void ReportReadyWhileWaiting(Kelvane& form);

// A request to stop from outside (a signal, a console stop request) ends the program the way
// closing the window does: the port is closed, then the program ends with iExitStatus, also
// while start-up still waits (for the target window, or in a message box).
void EndOnStopRequest(Kelvane& form);

// Start-up, ReportReady, then the event loop until the program ends. Returns 0. With a
// control channel, local programs' requests are served from the end of start-up until
// the unload handler (a channel that cannot be served is noticed, and the program runs on).
int RunForm(Kelvane& form, const std::string& iniPath, ControlChannel* control = nullptr);

// The unload handler: closes the serial port (and runs onUnload). The program then ends.
void FormUnload(Kelvane& form);

// The About box's text: three lines joined by CR LF.
std::string AboutText();

// The caption with the version: "Kelvane V" and the three parts joined by dots.
std::string VersionCaption(const std::string& designCaption);

}  // namespace kelvane
