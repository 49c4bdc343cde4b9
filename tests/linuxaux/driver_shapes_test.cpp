// The sysfs shapes that the drivers which do not hang the DP AUX device off its connector leave,
// each modelled from the kernel source named beside it: the panel is found and read on each, an
// external monitor's channel is never opened, and where sysfs cannot tell which channel is the
// panel's, none is taken and tconctl devices says why.
#include <string>

#include "notebook_fixture.h"

namespace {

struct DriverShape {
    const char* name;
    const char* source;  // where the kernel makes this shape
    nlohmann::json devices;
    const char* panelNode;
    std::vector<const char*> neverOpened;
};

class DriverShapes : public NotebookTest, public ::testing::WithParamInterface<DriverShape> {};

TEST_P(DriverShapes, ThePanelIsFoundAndNoMonitorIsOpened) {
    const DriverShape& shape = GetParam();
    SCOPED_TRACE(shape.source);
    nlohmann::json devices = shape.devices;
    for (auto& device : devices) {
        if (device.value("node", "") == shape.panelNode) {
            device["panel"] = MakePanel("panel", PanelFlash(0x0120, 0x0102)).string();
        }
    }
    const NotebookRun info = Run(devices, "tconctl", {"info"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("0x0120"), std::string::npos) << info.out;
    const NotebookRun version = Run(devices, "zelvo", {"/version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_TRUE(std::filesystem::exists(File("version.int")));

    const NotebookRun list = Run(devices, "tconctl", {"devices"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const auto row = list.out.find(std::string("/dev/") + shape.panelNode);
    ASSERT_NE(row, std::string::npos) << list.out;
    EXPECT_EQ(list.out.substr(list.out.find('\n', row) - 5, 6), "panel\n") << list.out;
    for (const NotebookRun* run : {&info, &version, &list}) {
        for (const char* node : shape.neverOpened) {
            EXPECT_EQ(run->counts.at(node).at("opens"), 0) << node;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DriverShapes,
    ::testing::Values(
        DriverShape{"nouveau",
                    "drivers/gpu/drm/nouveau/nouveau_connector.c, nouveau_connector_create: "
                    "aux.dev = connector->kdev before the connector is registered, aux.name = "
                    "connector->name, drm_connector_init without a ddc; "
                    "drivers/gpu/drm/display/drm_dp_aux_dev.c: device_create with no parent",
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-DP-1"},
                      {"parent", "virtual"},
                      {"name", "DP-1"}},
                     {{"node", "drm_dp_aux1"},
                      {"connector", "card0-eDP-1"},
                      {"parent", "virtual"},
                      {"name", "eDP-1"}}},
                    "drm_dp_aux1",
                    {"drm_dp_aux0"}},
        DriverShape{"older_nouveau",
                    "drivers/gpu/drm/nouveau/nouveau_connector.c before it named the channel "
                    "after its connector, nouveau_connector_create: aux.name = "
                    "\"sor-%04x-%04x\" from dcbe->hasht and dcbe->hashm, aux.dev = dev->dev",
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-eDP-1"},
                      {"parent", "gpu"},
                      {"name", "sor-0f46-00c1"}}},
                    "drm_dp_aux0",
                    {}},
        // i915's channel hangs off its own eDP-1, which is off; nouveau's eDP-1 on the second
        // card drives the panel, and its channel's name is that of both cards' connectors.
        DriverShape{"nouveau_beside_i915",
                    "drivers/gpu/drm/nouveau/nouveau_connector.c as above; "
                    "drivers/gpu/drm/i915/display/intel_dp.c, intel_dp_connector_register: "
                    "aux.dev = connector->kdev after registration",
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-eDP-1"},
                      {"name", "AUX A/DDI A/PHY A"},
                      {"enabled", "disabled"}},
                     {{"node", "drm_dp_aux1"},
                      {"connector", "card1-eDP-1"},
                      {"parent", "virtual"},
                      {"name", "eDP-1"}},
                     {{"node", "drm_dp_aux2"},
                      {"connector", "card1-DP-1"},
                      {"parent", "virtual"},
                      {"name", "DP-1"}}},
                    "drm_dp_aux1",
                    {"drm_dp_aux0", "drm_dp_aux2"}},
        DriverShape{"ti_sn65dsi86",
                    "drivers/gpu/drm/bridge/ti-sn65dsi86.c, ti_sn_aux_probe: aux.dev = the "
                    "bridge's auxiliary device, devm_of_dp_aux_populate_ep_devices; the connector "
                    "of drm_bridge_connector_init has no ddc; "
                    "drivers/gpu/drm/display/drm_dp_aux_bus.c, of_dp_aux_populate_bus: the panel "
                    "as aux-<device> on the dp-aux bus; drivers/gpu/drm/msm/dp/dp_aux.c for the "
                    "external port",
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-DP-1"},
                      {"parent", "bridge"},
                      {"bridge", "ae90000.displayport-controller"},
                      {"name", "dpu_dp_aux"}},
                     {{"node", "drm_dp_aux1"},
                      {"connector", "card0-eDP-1"},
                      {"parent", "bridge"},
                      {"bridge", "a88000.i2c/i2c-2/2-002d/ti_sn65dsi86.aux.0"},
                      {"name", "ti-sn65dsi86-aux"},
                      {"panel_on_aux_bus", true}}},
                    "drm_dp_aux1",
                    {"drm_dp_aux0"}},
        // msm names both of its controllers' channels alike; only the eDP one has a panel on
        // its bus.
        DriverShape{"msm_edp_controller",
                    "drivers/gpu/drm/msm/dp/dp_aux.c: aux.dev = the controller, name dpu_dp_aux; "
                    "drivers/gpu/drm/msm/dp/dp_display.c: devm_of_dp_aux_populate_bus for eDP; "
                    "drivers/gpu/drm/display/drm_dp_aux_bus.c",
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-eDP-1"},
                      {"parent", "bridge"},
                      {"bridge", "aea0000.displayport-controller"},
                      {"name", "dpu_dp_aux"},
                      {"panel_on_aux_bus", true}},
                     {{"node", "drm_dp_aux1"},
                      {"connector", "card0-DP-1"},
                      {"parent", "bridge"},
                      {"bridge", "ae90000.displayport-controller"},
                      {"name", "dpu_dp_aux"}}},
                    "drm_dp_aux0",
                    {"drm_dp_aux1"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AmbiguousShape {
    const char* name;
    nlohmann::json devices;
    const char* reason;  // what tconctl devices says of each panel's channel
};

class AmbiguousShapes : public NotebookTest,
                        public ::testing::WithParamInterface<AmbiguousShape> {};

// Each panel file below would answer; none is opened, since sysfs cannot tell which channel
// leads to which panel.
TEST_P(AmbiguousShapes, NoChannelIsTakenAndTconctlSaysWhy) {
    const AmbiguousShape& shape = GetParam();
    nlohmann::json devices = shape.devices;
    for (auto& device : devices) {
        const std::string node = device.at("node").get<std::string>();
        device["panel"] = MakePanel(node, PanelFlash(0x0120, 0x0102)).string();
    }
    const NotebookRun info = Run(devices, "tconctl", {"info"});
    EXPECT_EQ(info.exitCode, 5);
    EXPECT_NE(info.err.find("exists, but no DP AUX device is tied to it"), std::string::npos)
        << info.err;
    // The table still lists every device, and the end says that no panel is reachable.
    const NotebookRun list = Run(devices, "tconctl", {"devices"});
    EXPECT_EQ(list.exitCode, 5) << list.err;
    for (const auto& device : devices) {
        const std::string node = device.at("node").get<std::string>();
        const auto row = list.out.find("/dev/" + node);
        ASSERT_NE(row, std::string::npos) << list.out;
        const std::string line = list.out.substr(row, list.out.find('\n', row) - row);
        EXPECT_NE(line.find(std::string("never used: ") + shape.reason), std::string::npos) << line;
        for (const NotebookRun* run : {&info, &list}) {
            EXPECT_EQ(run->counts.at(node).at("opens"), 0) << node;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, AmbiguousShapes,
    ::testing::Values(
        // Two GPUs under nouveau, each with an eDP-1: a name is unique within one card only.
        AmbiguousShape{"two_nouveau_cards",
                       {{{"node", "drm_dp_aux0"},
                         {"connector", "card0-eDP-1"},
                         {"parent", "virtual"},
                         {"name", "eDP-1"}},
                        {{"node", "drm_dp_aux1"},
                         {"connector", "card1-eDP-1"},
                         {"parent", "virtual"},
                         {"name", "eDP-1"}}},
                       "its name eDP-1 is that of 2 connectors (card0-eDP-1, card1-eDP-1)"},
        // Older nouveau names the panel's channel and a DisplayPort port's alike.
        AmbiguousShape{"older_nouveau_with_a_port",
                       {{{"node", "drm_dp_aux0"},
                         {"connector", "card0-eDP-1"},
                         {"parent", "virtual"},
                         {"name", "sor-0f46-00c1"}},
                        {{"node", "drm_dp_aux1"},
                         {"connector", "card0-DP-1"},
                         {"parent", "virtual"},
                         {"name", "sor-0f26-0281"}}},
                       "2 channels carry older nouveau's names"},
        // Two panels on bridges' AUX buses and two eDP connectors: nothing in sysfs pairs them.
        AmbiguousShape{"two_bridged_panels",
                       {{{"node", "drm_dp_aux0"},
                         {"connector", "card0-eDP-1"},
                         {"parent", "bridge"},
                         {"bridge", "i2c-2/2-002d/ti_sn65dsi86.aux.0"},
                         {"name", "ti-sn65dsi86-aux"},
                         {"panel_on_aux_bus", true}},
                        {{"node", "drm_dp_aux1"},
                         {"connector", "card0-eDP-2"},
                         {"parent", "bridge"},
                         {"bridge", "i2c-3/3-0008"},
                         {"name", "parade-ps8640-aux"},
                         {"panel_on_aux_bus", true}}},
                       "2 channels with a panel on their AUX bus and 2 eDP connectors"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
