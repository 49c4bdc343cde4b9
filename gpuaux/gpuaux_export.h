// How the AUX layer's three functions leave the module that holds them.
#pragma once

#include "platform/exports.h"

#define GPUAUX_EXPORT PLATFORM_EXPORT
#define GPUAUX_CALL PLATFORM_STDCALL
