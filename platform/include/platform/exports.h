// How a module offers a function to others, and the calling conventions that crossing a module
// boundary asks for on each platform.
#pragma once

#if defined(_WIN32)
#define PLATFORM_EXPORT __declspec(dllexport)
#define PLATFORM_STDCALL __stdcall
#define PLATFORM_CDECL __cdecl
#else
#define PLATFORM_EXPORT __attribute__((visibility("default")))
#define PLATFORM_STDCALL
#define PLATFORM_CDECL
#endif
