/*
 * Turns the numbers AMD's display library returns into names, through one linear search over two
 * constant tables. The names are string literals, so a caller must not free a result.
 */
#include "gpuaux/adl_result.h"

#include <utility>

namespace gpuaux {
namespace {

// Takes the table by reference so that N follows its row count; rows may stand in any order.
template <std::size_t N>
const char* Find(const std::pair<std::int32_t, const char*> (&names)[N], std::int32_t value) {
    for (const auto& [number, name] : names) {
        if (number == value) {
            return name;
        }
    }
    // Reached for a number in no row: -13, say, falls in the gap between -12 and -20.
    return nullptr;
}

}  // namespace

const char* AdlResultName(std::int32_t result) {
    // Spellings such as DIPLAY and INCOMPATIABLE are the header's own; corrected, they could no
    // longer be found there.
    static constexpr std::pair<std::int32_t, const char*> kNames[] = {
        {4, "ADL_OK_WAIT"},
        {3, "ADL_OK_RESTART"},
        {2, "ADL_OK_MODE_CHANGE"},
        {1, "ADL_OK_WARNING"},
        {0, "ADL_OK"},
        {-1, "ADL_ERR"},
        {-2, "ADL_ERR_NOT_INIT"},
        {-3, "ADL_ERR_INVALID_PARAM"},
        {-4, "ADL_ERR_INVALID_PARAM_SIZE"},
        {-5, "ADL_ERR_INVALID_ADL_IDX"},
        {-6, "ADL_ERR_INVALID_CONTROLLER_IDX"},
        {-7, "ADL_ERR_INVALID_DIPLAY_IDX"},
        {-8, "ADL_ERR_NOT_SUPPORTED"},
        {-9, "ADL_ERR_NULL_POINTER"},
        {-10, "ADL_ERR_DISABLED_ADAPTER"},
        {-11, "ADL_ERR_INVALID_CALLBACK"},
        {-12, "ADL_ERR_RESOURCE_CONFLICT"},
        {-20, "ADL_ERR_SET_INCOMPLETE"},
        {-21, "ADL_ERR_NO_XDISPLAY"},
        {-22, "ADL_ERR_CALL_TO_INCOMPATIABLE_DRIVER"},
        {-23, "ADL_ERR_NO_ADMINISTRATOR_PRIVILEGES"},
        {-24, "ADL_ERR_FEATURESYNC_NOT_STARTED"},
        {-25, "ADL_ERR_INVALID_POWER_STATE"},
        {-26, "ADL_ERR_SERVER_BUSY"},
        {-27, "ADL_ERR_GPU_IN_USE"},
        {-28, "ADL_ERR_RPC"},
    };
    return Find(kNames, result);
}

const char* AdlAuxStatusName(std::int32_t status) {
    // Kept apart from the result table because the numbers overlap: 0 is success there but unknown
    // here, and 1 is a warning there but success here.
    static constexpr std::pair<std::int32_t, const char*> kNames[] = {
        {0, "ADL_DISPLAY_AUX_STATUS_UNKNOWN"},
        {1, "ADL_DISPLAY_AUX_STATUS_SUCESSFUL"},
        {2, "ADL_DISPLAY_AUX_STATUS_FAILED_CHANNEL_BUSY"},
        {3, "ADL_DISPLAY_AUX_STATUS_FAILED_TIMEOUT"},
        {4, "ADL_DISPLAY_AUX_STATUS_FAILED_PROTOCOL_ERROR"},
        {5, "ADL_DISPLAY_AUX_STATUS_FAILED_NACK"},
        {6, "ADL_DISPLAY_AUX_STATUS_FAILED_INCOMPLETE"},
        {7, "ADL_DISPLAY_AUX_STATUS_FAILED_OPERATION"},
        {8, "ADL_DISPLAY_AUX_STATUS_FAILED_INVALID_OPERATION"},
        {9, "ADL_DISPLAY_AUX_STATUS_FAILED_TIMEOUT_DEFER"},
    };
    return Find(kNames, status);
}

}  // namespace gpuaux
