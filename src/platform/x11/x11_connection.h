// One connection to an X server that survives the server going away: it is opened on first
// use, dropped when the connection breaks (an I/O error ends nothing but the connection),
// and opened again by the next call. X protocol errors are caught per request instead of
// reaching Xlib's default handler, which would end the process.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "platform/x11/x11_errors.h"

namespace kelvane {

class X11Connection {
 public:
  // `displayName` empty means the DISPLAY of the environment.
  explicit X11Connection(std::string displayName);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  // The open display, connecting first if needed; nullptr when no server can be reached
  // (then LastFailureNumber and LastFailureText say why). A connection found broken is closed and reopened.
  Display* Get();
  // True after Get() opened a new connection since the previous call of this function.
  bool TakeReconnected();

  // The display name as shown in messages (the environment's when constructed empty).
  std::string Name() const;
  // Number and description of the reason the last Get() returned nullptr or the connection
  // broke during the last request.
  int32_t LastFailureNumber() const { return failureNumber_; }
  const std::string& LastFailureText() const { return failureText_; }

  // True when the connection broke since it was opened. The requests made meanwhile did
  // nothing; the next Get() reconnects.
  bool Broken() const;

  // Catching protocol errors: BeginTrap() syncs and starts recording, EndTrap() syncs and
  // returns the first X error code seen in between (0 for none; Success is never an error).
  void BeginTrap();
  int EndTrap();
  // The bits of a resource id that name the X client owning it; 0 without a connection.
  unsigned long ClientBits() const;

  // An interned atom (Xlib keeps its own cache), None without a connection.
  Atom Intern(const char* name);

 private:
  void Close();

  std::string displayName_;
  Display* display_ = nullptr;
  bool reconnected_ = false;
  int32_t failureNumber_ = 0;
  std::string failureText_;
};

}  // namespace kelvane
