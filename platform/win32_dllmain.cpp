// The DLL's entry point, called by the runtime's own DLL start-up.
#include <windows.h>

#include "platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    return ownDllEntry(instance, reason, reserved) ? TRUE : FALSE;
}
