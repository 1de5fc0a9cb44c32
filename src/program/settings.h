// The [Settings] section: read once at start-up, in a fixed order, each key with its
// default and check. The first failing check shows its message followed by the INI path
// and ends the program.
#pragma once

namespace kelvane {

struct Kelvane;

// Whether reading the settings waits for the target window (a configuration check does not).
enum class TargetWindowWait { Wait, Skip };

// Reads and checks every setting into the form's state, sets the contention label and,
// when a target caption is configured, waits for that window. Leaves the reader's Section
// at "Settings".
void LoadSettings(Kelvane& form, TargetWindowWait wait = TargetWindowWait::Wait);

// The caption of the target window, as read by LoadSettings.
extern const char* const kAppCaptionKey;
// The class of the target window, as read by LoadSettings.
extern const char* const kAppClassKey;

// The contention label text of a mode (0 to 5).
const char* ContentionName(int mode);

}  // namespace kelvane
