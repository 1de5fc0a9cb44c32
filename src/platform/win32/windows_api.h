// <windows.h> for the Windows platform parts, without the function-name macros that collide
// with the members of the seams and the parts (MessageBox, ReplaceFile): the
// members keep their names, and the parts call the A or W functions by their full names.
#pragma once
#include <windows.h>

#undef MessageBox
#undef ReplaceFile
