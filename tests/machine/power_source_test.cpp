// The power source as the kernel's power-supply class describes it, and the verdict a pass takes
// from it: one threshold, a charging battery never refused, a machine that cannot tell let on.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "machine/machine_hold.h"
#include "platform/power_source.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;
using Kind = platform::PowerSource::Kind;
using Supply = std::map<std::string, std::string>;  // attribute -> its first line

// One folder to lay out and the reading expected from it. The outer key of supplies is a supply's
// folder name, the inner map its attribute files. A percent of -1 stands for a charge that could
// not be told.
struct FolderCase {
    const char* what;
    std::map<std::string, Supply> supplies;
    Kind kind;
    int percent;
    bool charging;
};

TEST(PowerSupplyFolderTest, ReadsMainsAndTheSystemBatteries) {
    const Supply mainsOn = {{"type", "Mains"}, {"online", "1"}};
    const Supply mainsOff = {{"type", "Mains"}, {"online", "0"}};
    // Sets neither scope nor present, so the cases built with it also show that a battery lacking
    // both files counts as the system's own.
    const auto battery = [](const char* capacity, const char* status) {
        return Supply{{"type", "Battery"}, {"capacity", capacity}, {"status", status}};
    };
    // Kind and charging are checked apart: the USB-C case expects mains power although its battery
    // reports "Not charging". With batteries at 30 and 4 the expected percent is 4, neither the
    // sum nor the average. An unreadable capacity still leaves the kind at battery, with -1 as its
    // percent.
    const FolderCase cases[] = {
        {"plugged in",
         {{"AC", mainsOn}, {"BAT0", battery("5", "Charging")}},
         Kind::kMains,
         5,
         true},
        {"unplugged, low",
         {{"AC", mainsOff}, {"BAT0", battery("5", "Discharging")}},
         Kind::kBattery,
         5,
         false},
        {"no mains listed", {{"BAT0", battery("50", "Discharging")}}, Kind::kBattery, 50, false},
        {"a USB-C charger",
         {{"ucsi", {{"type", "USB"}, {"online", "1"}}}, {"BAT0", battery("3", "Not charging")}},
         Kind::kMains,
         3,
         false},
        {"two batteries: the emptier counts",
         {{"BAT0", battery("30", "Discharging")}, {"BAT1", battery("4", "Discharging")}},
         Kind::kBattery,
         4,
         false},
        {"only a mouse's battery",
         {{"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "2"}}}},
         Kind::kNoBattery,
         -1,
         false},
        {"an empty bay",
         {{"BAT0", {{"type", "Battery"}, {"present", "0"}}}},
         Kind::kNoBattery,
         -1,
         false},
        {"a capacity that is no number",
         {{"BAT0", battery("lots", "Discharging")}},
         Kind::kBattery,
         -1,
         false},
        {"nothing listed", {}, Kind::kNoBattery, -1, false},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that no supply of an earlier case is read again. For
        // "nothing listed" it stays empty, which must give kNoBattery and not the kUnreadable of a
        // missing folder.
        const fs::path folder = testsupport::MakeScratchFolder("power-supply-");
        for (const auto& [name, attributes] : c.supplies) {
            fs::create_directories(folder / name);
            for (const auto& [attribute, value] : attributes) {
                // The stream is a temporary, closed at the end of the statement, so the text is on
                // file before the folder is read.
                std::ofstream(folder / name / attribute) << value << "\n";
            }
        }
        const platform::PowerSource source = platform::ReadPowerSupplyFolder(folder);
        EXPECT_EQ(source.kind, c.kind);
        EXPECT_EQ(source.percent, c.percent);
        EXPECT_EQ(source.charging, c.charging);
        fs::remove_all(folder);
    }
}

TEST(PowerSupplyFolderTest, AFolderThatIsNotThereIsUnreadable) {
    const platform::PowerSource source =
        platform::ReadPowerSupplyFolder("/nonexistent/class/power_supply");
    EXPECT_EQ(source.kind, Kind::kUnreadable);
    // The problem has to name the folder.
    EXPECT_NE(source.problem.find("/nonexistent/class/power_supply"), std::string::npos);
}

// Tries both sides of the threshold: at 10, a discharging battery is too low at 9 and has enough
// at 10. An unknown charge of -1 is also below 10 but must come out as kUnknown, so it has to be
// told apart before the comparison.
TEST(JudgePowerTest, OnlyADischargingBatteryBelowTheThresholdIsTooLow) {
    struct Case {
        Kind kind;
        int percent;
        bool charging;
        PowerVerdict verdict;
    };
    const Case cases[] = {
        {Kind::kBattery, kLowestBatteryPercent - 1, false, PowerVerdict::kTooLow},
        {Kind::kBattery, 0, false, PowerVerdict::kTooLow},
        {Kind::kBattery, kLowestBatteryPercent, false, PowerVerdict::kEnough},
        {Kind::kBattery, 5, true, PowerVerdict::kEnough},
        {Kind::kBattery, -1, false, PowerVerdict::kUnknown},
        {Kind::kMains, 1, false, PowerVerdict::kEnough},
        {Kind::kNoBattery, -1, false, PowerVerdict::kUnknown},
        {Kind::kUnreadable, -1, false, PowerVerdict::kUnknown},
    };
    for (const Case& c : cases) {
        platform::PowerSource source;
        source.kind = c.kind;
        source.percent = c.percent;
        source.charging = c.charging;
        const PowerReading reading = JudgePower(source);
        EXPECT_EQ(reading.verdict, c.verdict) << reading.words;
        // Words are wanted for every verdict, kEnough and kUnknown included.
        EXPECT_FALSE(reading.words.empty());
    }
    // Leaves charging at its default, which must be false for this sentence to come out. The text
    // holds the threshold as a written number, so a change of kLowestBatteryPercent needs a change
    // here too.
    platform::PowerSource low;
    low.kind = Kind::kBattery;
    low.percent = 5;
    EXPECT_EQ(JudgePower(low).words, "on battery at 5 %, below the 10 % a pass needs");
}

}  // namespace
