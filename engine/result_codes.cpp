#include "engine/result_codes.h"

const char* ResultCodeName(ResultCode code) {
    switch (code) {
        case RC_OK:
            return "RC_OK";
        case RC_INVALID:
            return "RC_INVALID";
        case RC_FILE:
            return "RC_FILE";
        case RC_NO_BUFFERS:
            return "RC_NO_BUFFERS";
        case RC_IMAGE_SIZE:
            return "RC_IMAGE_SIZE";
        case RC_AUX:
            return "RC_AUX";
        case RC_NOT_OPEN:
            return "RC_NOT_OPEN";
        case RC_TIMEOUT:
            return "RC_TIMEOUT";
        case RC_NULL:
            return "RC_NULL";
        case RC_CFG_SIGNATURE:
            return "RC_CFG_SIGNATURE";
        case RC_REWORK_MODE:
            return "RC_REWORK_MODE";
        case RC_VERIFY:
            return "RC_VERIFY";
        case RC_CLOSED_EARLY:
            return "RC_CLOSED_EARLY";
        case RC_JOURNAL:
            return "RC_JOURNAL";
        case RC_PUT_BACK:
            return "RC_PUT_BACK";
        case RC_NOT_PUT_BACK:
            return "RC_NOT_PUT_BACK";
        case RC_LOW_POWER:
            return "RC_LOW_POWER";
        case RC_NO_PREVIOUS_STATE:
            return "RC_NO_PREVIOUS_STATE";
        case RC_NOT_AN_IMAGE:
            return "RC_NOT_AN_IMAGE";
        case RC_DIGEST:
            return "RC_DIGEST";
        case RC_VERSION_REFUSED:
            return "RC_VERSION_REFUSED";
        case RC_NO_WINDOW:
            return "RC_NO_WINDOW";
        default:
            return "RC_UNKNOWN";
    }
}
