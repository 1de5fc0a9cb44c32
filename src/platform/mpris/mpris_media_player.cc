// One connection to the session bus for the life of the program: the players' signals tell
// which of them played last, and they are read (without a thread of their own) whenever a
// command is sent.
#include "platform/mpris/mpris_media_player.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kelvane {
namespace {

constexpr char kPrefix[] = "org.mpris.MediaPlayer2.";
constexpr char kPath[] = "/org/mpris/MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
constexpr char kMatch[] =
    "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
    "path='/org/mpris/MediaPlayer2',arg0='org.mpris.MediaPlayer2.Player'";

// The text of a failed call: the D-Bus error's message, else the errno text of `result`.
std::string FailureText(const sd_bus_error& error, int result) {
  if (sd_bus_error_is_set(&error) && error.message) return error.message;
  return std::strerror(-result);
}

// The players' bus names, sorted; *failure set when the bus could not list them.
std::vector<std::string> PlayerNames(sd_bus* bus, std::string* failure) {
  char** acquired = nullptr;
  std::vector<std::string> players;
  const int result = sd_bus_list_names(bus, &acquired, nullptr);
  if (result < 0) {
    *failure = std::strerror(-result);
    return players;
  }
  for (char** name = acquired; name && *name; ++name) {
    if (std::strncmp(*name, kPrefix, sizeof kPrefix - 1) == 0) players.emplace_back(*name);
    std::free(*name);
  }
  std::free(acquired);
  std::sort(players.begin(), players.end());
  return players;
}

std::string PlaybackStatus(sd_bus* bus, const std::string& player) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char* status = nullptr;
  std::string text;
  if (sd_bus_get_property_string(bus, player.c_str(), kPath, kPlayerInterface, "PlaybackStatus",
                                 &error, &status) >= 0) {
    text = status;
  }
  std::free(status);
  sd_bus_error_free(&error);
  return text;
}

std::string OwnerOf(sd_bus* bus, const std::string& name) {
  sd_bus_creds* creds = nullptr;
  const char* unique = nullptr;
  std::string owner;
  if (sd_bus_get_name_creds(bus, name.c_str(), SD_BUS_CREDS_UNIQUE_NAME, &creds) >= 0 &&
      sd_bus_creds_get_unique_name(creds, &unique) >= 0) {
    owner = unique;
  }
  sd_bus_creds_unref(creds);
  return owner;
}

// A player's properties changed: when PlaybackStatus became Playing, its sender is the
// player that played last, written to the text `lastPlaying` points to.
int OnPropertiesChanged(sd_bus_message* message, void* lastPlaying, sd_bus_error* /*error*/) {
  if (sd_bus_message_skip(message, "s") < 0) return 0;
  if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(message, "s", &key) < 0) return 0;
    const char* status = nullptr;
    if (std::strcmp(key, "PlaybackStatus") == 0 &&
        sd_bus_message_read(message, "v", "s", &status) >= 0) {
      if (std::strcmp(status, "Playing") == 0) {
        const char* sender = sd_bus_message_get_sender(message);
        if (sender) *static_cast<std::string*>(lastPlaying) = sender;
      }
    } else if (sd_bus_message_skip(message, "v") < 0) {
      return 0;
    }
    if (sd_bus_message_exit_container(message) < 0) return 0;
  }
  return 0;
}

}  // namespace

MprisMediaPlayer::~MprisMediaPlayer() { Disconnect(); }

void MprisMediaPlayer::Follow() { Connect(); }

std::string MprisMediaPlayer::Connect() {
  if (bus_ && sd_bus_is_open(bus_) > 0) return "";
  Disconnect();
  int result = sd_bus_open_user(&bus_);
  if (result >= 0) result = sd_bus_set_method_call_timeout(bus_, callTimeoutUsec_);
  if (result >= 0) {
    result = sd_bus_add_match(bus_, &match_, kMatch, OnPropertiesChanged, &lastPlaying_);
  }
  if (result < 0) {
    Disconnect();
    return std::string("no session bus: ") + std::strerror(-result);
  }
  return "";
}

void MprisMediaPlayer::Disconnect() {
  match_ = sd_bus_slot_unref(match_);
  if (bus_) bus_ = sd_bus_flush_close_unref(bus_);
}

void MprisMediaPlayer::TakeSignals() {
  // Each call handles one pending message; the signals waiting are few.
  while (bus_ && sd_bus_process(bus_, nullptr) > 0) {
  }
}

std::string MprisMediaPlayer::Choose(const std::vector<std::string>& players,
                                     const std::string& preferred, std::string* failure) {
  if (players.empty()) {
    *failure = "no player";
    return "";
  }
  if (!preferred.empty()) {
    for (const std::string& name : players) {
      if (name.compare(sizeof kPrefix - 1, preferred.size(), preferred) == 0) return name;
    }
    *failure = "no player";
    return "";
  }
  for (const std::string& name : players) {
    if (PlaybackStatus(bus_, name) == "Playing") {
      lastPlaying_ = OwnerOf(bus_, name);
      return name;
    }
  }
  if (!lastPlaying_.empty()) {
    for (const std::string& name : players) {
      if (OwnerOf(bus_, name) == lastPlaying_) return name;
    }
  }
  return players.front();
}

std::string MprisMediaPlayer::Deliver(const std::string& player, MediaCommand command) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int result = 0;
  if (command == MediaCommand::VolumeUp || command == MediaCommand::VolumeDown) {
    double volume = 0;
    result = sd_bus_get_property_trivial(bus_, player.c_str(), kPath, kPlayerInterface, "Volume",
                                         &error, 'd', &volume);
    if (result >= 0) {
      const double step = command == MediaCommand::VolumeUp ? kMediaVolumeStep : -kMediaVolumeStep;
      result = sd_bus_set_property(bus_, player.c_str(), kPath, kPlayerInterface, "Volume",
                                   &error, "d", std::clamp(volume + step, 0.0, 1.0));
    }
  } else {
    result = sd_bus_call_method(bus_, player.c_str(), kPath, kPlayerInterface,
                                kMediaCommandNames[static_cast<int>(command)], &error, nullptr,
                                "");
  }
  std::string failure = result < 0 ? FailureText(error, result) : "";
  sd_bus_error_free(&error);
  return failure;
}

MediaOutcome MprisMediaPlayer::Send(MediaCommand command, const std::string& preferred) {
  MediaOutcome outcome;
  outcome.failure = Connect();
  if (!outcome.failure.empty()) return outcome;
  const std::vector<std::string> players = PlayerNames(bus_, &outcome.failure);
  if (!outcome.failure.empty()) return outcome;
  // After the listing: signals sent before it came in while its answer was awaited.
  TakeSignals();
  const std::string player = Choose(players, preferred, &outcome.failure);
  if (player.empty()) return outcome;
  outcome.failure = Deliver(player, command);
  if (outcome.failure.empty()) outcome.player = player.substr(sizeof kPrefix - 1);
  // A bus that went away is opened afresh next time.
  if (sd_bus_is_open(bus_) <= 0) Disconnect();
  return outcome;
}

}  // namespace kelvane
