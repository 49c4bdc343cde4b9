// A client of AMD's display library of our own, written as the SDK's samples use it (Adl.cpp,
// SideBySide.cpp): the adapters whose vendor id reads 1002, two ADL2 contexts each with its own
// memory callback, and a display list from each, loaded from where the layer loads the library.
// What it checks is the library's public contract, which the simulated one must keep so that the
// layer's filters meet what a real one answers.
#include <cstdlib>
#include <vector>

#include "gpuaux/adl_api.h"
#include "runtime_module_fixture.h"

namespace {

int g_fromFirst = 0;
int g_fromSecond = 0;

void* PLATFORM_STDCALL FirstCallback(int size) {
    ++g_fromFirst;
    return std::malloc(static_cast<std::size_t>(size));
}

void* PLATFORM_STDCALL SecondCallback(int size) {
    ++g_fromSecond;
    return std::malloc(static_cast<std::size_t>(size));
}

class AdlClientTest : public RuntimeModuleTest {
  protected:
    AdlClientTest() : RuntimeModuleTest(kAdlBaseName) {}

    // The adapter indexes the samples keep: those whose vendor id is AMD's, 1002.
    std::vector<int> AmdAdapters(AdlContext context) const {
        int count = 0;
        EXPECT_EQ(Entry<PfnAdlAdapterCount>(kAdlAdapterCountName)(context, &count), kAdlOk);
        std::vector<AdlAdapterInfo> info(static_cast<std::size_t>(count));
        EXPECT_EQ(Entry<PfnAdlAdapterInfo>(kAdlAdapterInfoName)(
                      context, info.data(), count * static_cast<int>(sizeof(AdlAdapterInfo))),
                  kAdlOk);
        std::vector<int> amd;
        for (const AdlAdapterInfo& adapter : info) {
            if (adapter.vendorId == 1002) {
                amd.push_back(adapter.adapterIndex);
            }
        }
        return amd;
    }

    // The displays the adapter index lists that name it as their own, as the samples filter them.
    std::vector<AdlDisplayInfo> OwnDisplays(AdlContext context, int adapter) const {
        int count = 0;
        AdlDisplayInfo* list = nullptr;
        EXPECT_EQ(Entry<PfnAdlDisplayInfo>(kAdlDisplayInfoName)(context, adapter, &count, &list, 0),
                  kAdlOk);
        std::vector<AdlDisplayInfo> own;
        for (int i = 0; i < count; ++i) {
            if (list[i].id.logicalAdapterIndex == adapter) {
                own.push_back(list[i]);
            }
        }
        std::free(list);
        return own;
    }
};

TEST_F(AdlClientTest, EachContextKeepsItsOwnCallbackAndTheSamplesFindEveryDisplayOnce) {
    g_fromFirst = 0;
    g_fromSecond = 0;
    UsePanel(
        {{"adapters", nlohmann::json::array()},
         {"amd",
          {{"adapters", nlohmann::json::parse(R"([["hdmi", "empty-dp"], ["panel-second-index"]])")},
           {"indexes_per_adapter", 2}}}});
    auto create = Entry<PfnAdlCreate>(kAdlCreateName);
    auto destroy = Entry<PfnAdlDestroy>(kAdlDestroyName);
    AdlContext first = nullptr;
    AdlContext second = nullptr;
    ASSERT_EQ(create(&FirstCallback, 1, &first), kAdlOk);
    ASSERT_EQ(create(&SecondCallback, 1, &second), kAdlOk);

    const std::vector<int> adapters = AmdAdapters(first);
    EXPECT_EQ(adapters, (std::vector<int>{0, 1, 2, 3}));
    struct Seen {
        int adapter, display, connector, type, value;
    };
    std::vector<Seen> seen;
    for (const int adapter : adapters) {
        for (const AdlDisplayInfo& display : OwnDisplays(first, adapter)) {
            seen.push_back({adapter, display.id.logicalIndex, display.connector, display.type,
                            display.infoValue});
        }
    }
    // An HDMI monitor and a port with nothing connected under the first GPU's first index; the
    // panel, an LCD panel (ADL_DT_LCD_PANEL), under its GPU's second index.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].connector, kAdlDisplayConnectorHdmi);
    EXPECT_EQ(seen[0].value, kAdlDisplayConnected | kAdlDisplayMapped);
    EXPECT_EQ(seen[1].connector, kAdlDisplayConnectorDisplayPort);
    EXPECT_EQ(seen[1].value & kAdlDisplayConnected, 0);
    EXPECT_EQ(seen[2].adapter, 3);
    EXPECT_EQ(seen[2].connector, kAdlDisplayConnectorEdp);
    EXPECT_EQ(seen[2].type, 2);
    EXPECT_EQ(seen[2].value, kAdlDisplayConnected | kAdlDisplayMapped);
    const int listedByFirst = g_fromFirst;
    EXPECT_EQ(listedByFirst, 4);  // one list for each adapter index
    EXPECT_EQ(g_fromSecond, 0);

    // The second context's lists come from its own callback, also once the first is gone.
    EXPECT_EQ(OwnDisplays(second, 3).size(), 1u);
    EXPECT_EQ(g_fromSecond, 1);
    ASSERT_EQ(destroy(first), kAdlOk);
    EXPECT_EQ(OwnDisplays(second, 0).size(), 2u);
    EXPECT_EQ(g_fromSecond, 2);
    EXPECT_EQ(g_fromFirst, listedByFirst);
    EXPECT_EQ(destroy(second), kAdlOk);
}

}  // namespace
