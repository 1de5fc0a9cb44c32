// The far end of the test guest's serial lines, as tests/vm/run-guest plays it on the host:
// requests for bus-side actions go out as console lines, and device nodes are watched for
// coming and going.
#pragma once
#include <chrono>
#include <string>

namespace kelvane {

// Whether this process runs inside the test guest (run-guest sets KELVANE_VM=1 there).
bool InsideTestGuest();

// Asks the host for a bus-side action ("usb-unplug", "usb-send 50046832111F", ...; see
// run-guest). The host acts on it as soon as it reads the line.
void HostRequest(const std::string& request);

// The bytes the guest has sent on the adapter so far, as the host received them (run-guest
// --usb-quiet keeps them in the job folder); empty before the first.
std::string HostReceivedFromAdapter();

// Waits until the path exists (present) or no longer does; the time it took, or a negative
// duration when the timeout passed first.
std::chrono::milliseconds WaitForNode(const std::string& path, bool present,
                                      std::chrono::milliseconds timeout);

}  // namespace kelvane
