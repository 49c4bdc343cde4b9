// How the AUX layer's three functions leave the module that holds them.
#pragma once

#if defined(_WIN32)
#define GPUAUX_EXPORT __declspec(dllexport)
#define GPUAUX_CALL __stdcall
#else
#define GPUAUX_EXPORT __attribute__((visibility("default")))
#define GPUAUX_CALL
#endif
