// <windows.h> for the Windows platform parts, without the function-name macros that collide
// with the seams' member names (FindWindow, ExitWindows, MessageBox, ReplaceFile): the
// members keep their names, and the parts call the A or W functions by their full names.
#pragma once
#include <windows.h>

#undef FindWindow
#undef ExitWindows
#undef MessageBox
#undef ReplaceFile
