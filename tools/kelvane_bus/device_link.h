// The symbolic link that gives the device a fixed name (--link), so a configuration can name
// the same path at every run.
#pragma once
#include <string>

namespace kelvane {

// Makes `linkPath` a symbolic link to `target`. Never replaces anything: when `linkPath`
// exists, returns false with *error saying so.
bool MakeDeviceLink(const std::string& linkPath, const std::string& target, std::string* error);

// Removes `linkPath` if it is still a symbolic link to `target`, and only then, so a file
// that someone put in its place survives. Harmless when called twice.
void RemoveDeviceLink(const std::string& linkPath, const std::string& target);

}  // namespace kelvane
