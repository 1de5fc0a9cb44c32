// Watching the bus at the desk or in the car (kelvane --monitor): every frame on one line,
// with its devices, its data, its checksum and the configured definition it would dispatch,
// and optionally a recording in the replay format of kelvane-bus. It only listens: nothing
// is written to the bus and no line is driven.
#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "frames/bus_framer.h"
#include "platform/platform.h"
#include "state/msg_table.h"
#include "state/settings.h"

namespace kelvane {

struct Kelvane;
class Timer;

// Silence after which the framer ends what it is gathering. Longer than the pauses a USB
// adapter leaves between the bursts in which it delivers a frame (16 ms with the usual
// chips), shorter than the usual silence between frames of a quiet bus.
inline constexpr BusTime kMonitorSilence = std::chrono::milliseconds(30);

// Reads what listening needs from the INI file at oIniFile's Path: ComPort and ComDevice of
// [Settings], and the message table when [IBusIdsDefine] has names. Values that cannot be
// converted and errors of the table end the program as at start-up; other settings are not
// read, so a file that only begins to be written can be used.
void LoadListenConfiguration(Kelvane& form);

// Configures and opens the port at 9600,E,8,1: `device` when not empty, else ComDevice,
// else the default device of ComPort. False with *error when it cannot be opened.
bool OpenListenPort(const Settings& settings, SerialPort& port, const std::string& device,
                    std::string* error);

// The name of the first definition that `frame`, offered alone to the matcher, dispatches;
// "-" for none. Leaves no partial match behind.
std::string MatchingDefinition(MsgTable& table, std::string_view frame);

// The monitor's line for a piece of traffic whose first byte came `ms` milliseconds after
// the monitor started; `definition` is what MatchingDefinition gave for a frame.
std::string MonitorLine(const BusPiece& piece, int64_t ms, const std::string& definition);

class BusMonitor {
 public:
  // Lines go to `out`, flushed at once; with `record`, the replay text goes there too.
  // `clock` gives the time of each received byte.
  BusMonitor(MsgTable& table, const Platform& platform, std::ostream& out,
             std::ostream* record, std::function<BusTime()> clock);
  ~BusMonitor();

  // Takes the port's received bytes and checks for silence every 10 ms.
  void Start();

  // Bytes received at `now`.
  void Take(std::string_view bytes, BusTime now);

  // Reports what silence up to `now` has ended.
  void Tick(BusTime now);

  // Reports every byte still held, as when the monitor ends, and completes the recording.
  void Finish();

 private:
  void Report(std::vector<BusPiece> pieces);
  void Record(const BusPiece& piece, BusTime first, BusTime last);
  void EndRecordLine();

  MsgTable& table_;
  Platform platform_;
  std::ostream& out_;
  std::ostream* record_;
  std::function<BusTime()> clock_;
  BusFramer framer_{kMonitorSilence};
  std::unique_ptr<Timer> tick_;
  BusTime start_{0};
  bool started_ = false;
  std::vector<BusTime> times_;  // the arrival time of every byte not yet reported
  BusTime lastReported_{0};     // the arrival of the last byte recorded
  bool reportedAny_ = false;
  bool lineOpen_ = false;       // the recording's last line may still be continued
  bool joinNext_ = false;       // ... by the next piece, when it follows without a silence
  std::string lineNote_;        // the comment that ends that line

};

}  // namespace kelvane
