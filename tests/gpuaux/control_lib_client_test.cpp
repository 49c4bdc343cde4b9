// A client of the control library of our own, written from the runtime's public header in the way
// its I2C/AUX sample goes: every attached output of every adapter, a native AUX write and read,
// I2C on the display's bus by output (ctlI2CAccess), the adapters' I2C pin pairs
// (ctlEnumerateI2CPinPairs) and the loader's runtime path (ctlSetRuntimePath). It declares the
// records it needs itself, from the header, so that neither the layer's declarations nor the
// simulator's are taken on trust. The simulated library must answer each entry point with the
// header's behaviour, so that the runtime's own samples run to their end against it.
#include <cstddef>
#include <cstring>
#include <vector>

#include "gpuaux/control_lib_api.h"
#include "gpuaux/ctl_result.h"
#include "runtime_module_fixture.h"

namespace {

// ctl_i2c_access_args_t.
struct I2cArgs {
    std::uint32_t size;
    std::uint8_t version;
    std::uint32_t dataSize;
    std::uint32_t address;
    std::int32_t opType;
    std::uint32_t offset;
    std::uint32_t flags;
    std::uint64_t rad;
    std::uint8_t data[128];
};
static_assert(sizeof(I2cArgs) == 168);
static_assert(offsetof(I2cArgs, data) == 40);

// ctl_runtime_path_args_t.
struct RuntimePathArgs {
    std::uint32_t size;
    std::uint8_t version;
    CtlApplicationId unlockId;
    wchar_t* runtimePath;
    std::uint16_t deviceId;
    std::uint8_t revId;
};
static_assert(offsetof(RuntimePathArgs, runtimePath) == 24);

using PfnI2cAccess = CtlResult(CTL_APICALL*)(CtlDisplayOutputHandle, I2cArgs*);
using PfnEnumeratePinPairs = CtlResult(CTL_APICALL*)(CtlDeviceAdapterHandle, std::uint32_t*,
                                                     void**);
using PfnPinPairAccess = CtlResult(CTL_APICALL*)(void*, void*);
using PfnSetRuntimePath = CtlResult(CTL_APICALL*)(RuntimePathArgs*);

constexpr CtlResult kI2cUnsuccessful = 0x48000017;  // CTL_RESULT_ERROR_I2C_AUX_UNSUCCESSFUL

class ControlLibClientTest : public RuntimeModuleTest {
  protected:
    ControlLibClientTest() : RuntimeModuleTest(kControlLibBaseName) {}

    I2cArgs I2c(std::int32_t op, std::uint32_t address, std::uint32_t offset,
                std::uint32_t size) const {
        I2cArgs args;
        std::memset(&args, 0, sizeof args);
        args.size = sizeof args;
        args.opType = op;
        args.address = address;
        args.offset = offset;
        args.dataSize = size;
        return args;
    }
};

TEST_F(ControlLibClientTest, TheSamplesCallsAreAnsweredAsTheHeaderSays) {
    UsePanel({{"adapters", nlohmann::json::parse(R"([["detached-dp", "panel"]])")}});
    // A loader passes on the path of the runtime it chose before it starts it.
    auto setPath = Entry<PfnSetRuntimePath>("ctlSetRuntimePath");
    RuntimePathArgs path{};
    path.size = sizeof path;
    EXPECT_EQ(setPath(&path), kCtlResultSuccess);
    EXPECT_EQ(setPath(nullptr), gpuaux::kCtlInvalidNullPointer);

    CtlInitArgs init{};
    init.size = sizeof init;
    init.appVersion = kCtlAppVersion;
    CtlApiHandle api = nullptr;
    ASSERT_EQ(Entry<PfnCtlInit>(kCtlInitName)(&init, &api), kCtlResultSuccess);
    std::uint32_t count = 0;
    auto devices = Entry<PfnCtlEnumerateDevices>(kCtlEnumerateDevicesName);
    ASSERT_EQ(devices(api, &count, nullptr), kCtlResultSuccess);
    std::vector<CtlDeviceAdapterHandle> adapters(count);
    ASSERT_EQ(devices(api, &count, adapters.data()), kCtlResultSuccess);

    // No pin pair is offered for a notebook's panel: none is listed, and a count of any other
    // number is not the number there are.
    auto pinPairs = Entry<PfnEnumeratePinPairs>("ctlEnumerateI2CPinPairs");
    std::uint32_t pairs = 0;
    EXPECT_EQ(pinPairs(adapters[0], &pairs, nullptr), kCtlResultSuccess);
    EXPECT_EQ(pairs, 0u);
    pairs = 1;
    void* pair = nullptr;
    EXPECT_EQ(pinPairs(adapters[0], &pairs, &pair), gpuaux::kCtlInvalidSize);
    EXPECT_EQ(Entry<PfnPinPairAccess>("ctlI2CAccessOnPinPair")(nullptr, nullptr),
              gpuaux::kCtlInvalidNullHandle);

    auto outputs = Entry<PfnCtlEnumerateDisplayOutputs>(kCtlEnumerateDisplayOutputsName);
    count = 0;
    ASSERT_EQ(outputs(adapters[0], &count, nullptr), kCtlResultSuccess);
    std::vector<CtlDisplayOutputHandle> list(count);
    ASSERT_EQ(outputs(adapters[0], &count, list.data()), kCtlResultSuccess);
    ASSERT_EQ(count, 2u);
    const CtlDisplayOutputHandle panel = list[1];

    auto i2c = Entry<PfnI2cAccess>("ctlI2CAccess");
    // The sample's DDC/CI write to 0x6E: nothing on a panel's bus answers there.
    I2cArgs write = I2c(kCtlAuxWrite, 0x6E, 0x51, 4);
    EXPECT_EQ(i2c(panel, &write), kI2cUnsuccessful);
    // The EDID's EEPROM answers at 0xA0 from the offset given: the manufacturer, then the rest
    // of the block in one transfer longer than one AUX transaction.
    I2cArgs read = I2c(kCtlAuxRead, 0xA0, 0x08, 2);
    ASSERT_EQ(i2c(panel, &read), kCtlResultSuccess);
    EXPECT_EQ(read.data[0], 0x4D);
    EXPECT_EQ(read.data[1], 0x2D);
    I2cArgs whole = I2c(kCtlAuxRead, 0xA0, 0x00, 128);
    ASSERT_EQ(i2c(panel, &whole), kCtlResultSuccess);
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : whole.data) {
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(whole.data[1], 0xFF);
    // The header's refusals: no bytes, more than its buffer, an unknown operation, a wrong size.
    for (I2cArgs wrong : {I2c(kCtlAuxRead, 0xA0, 0, 0), I2c(kCtlAuxRead, 0xA0, 0, 129)}) {
        EXPECT_EQ(i2c(panel, &wrong), gpuaux::kCtlInvalidSize);
    }
    I2cArgs unknown = I2c(3, 0xA0, 0, 1);
    EXPECT_EQ(i2c(panel, &unknown), gpuaux::kCtlInvalidOperationType);
    I2cArgs small = I2c(kCtlAuxRead, 0xA0, 0, 1);
    small.size = 160;
    EXPECT_EQ(i2c(panel, &small), gpuaux::kCtlInvalidSize);
    // An output with nothing attached has no bus to reach.
    I2cArgs detached = I2c(kCtlAuxRead, 0xA0, 0, 1);
    EXPECT_EQ(i2c(list[0], &detached), gpuaux::kCtlDisplayNotAttached);
    EXPECT_EQ(i2c(nullptr, &detached), gpuaux::kCtlInvalidNullHandle);

    EXPECT_EQ(Entry<PfnCtlClose>(kCtlCloseName)(api), kCtlResultSuccess);
}

}  // namespace
