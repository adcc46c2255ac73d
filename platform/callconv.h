#pragma once

// The calling convention of the Windows entry points that vendor libraries and host programs use.
// Elsewhere it has no meaning and expands to nothing.
#if defined(_WIN32) && !defined(_WIN64)
#define PLATFORM_STDCALL __stdcall
#else
#define PLATFORM_STDCALL
#endif
