/*
 * Checks merged_ports() against a table of port lists. Each case passes the entries in the order
 * they were found and compares the result, rendered as one line per port, with the expected lines.
 * A single comparison thus covers the number of ports, their order and their texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/port_suggestions.h"

using namespace tuner;

namespace {

struct MergeCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    const char* name;
    std::vector<SerialPortEntry> found;
    std::vector<std::string> offered;  // "name | manufacturer | description", in order
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a case instead of its
// raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

// Empty texts keep their separators, so a bare COM1 reads "COM1 |  | " with a blank at the end.
std::vector<std::string> shown(const std::vector<SerialPortEntry>& ports) {
    std::vector<std::string> lines;
    for (const SerialPortEntry& port : ports)
        lines.push_back((port.name + " | " + port.manufacturer + " | " + port.description).toStdString());
    return lines;
}

class MergedPorts : public ::testing::TestWithParam<MergeCase> {};

}  // namespace

TEST_P(MergedPorts, OnePerNameInNaturalOrder) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(shown(merged_ports(c.found)), c.offered);
}

// Numbers in names count by value: COM009 stands between com2 and COM10. Of entries with one name,
// the first keeps its texts and later ones fill its gaps: COM4 takes "Maker" from its second
// entry, yet keeps "Standard port" from its first and ignores "Late". A name in brackets is cut
// from the end of a description if it is the port's own, whatever its letter case: "Adapter
// (com7)" becomes "Adapter" for COM7, while "Adapter (COM19)" stays whole for COM9.
INSTANTIATE_TEST_SUITE_P(
    Table, MergedPorts,
    ::testing::Values(
        MergeCase{"nothing_found", {}, {}},
        MergeCase{"numbers_by_value",
                  {{"COM10", "", ""}, {"COM2", "", ""}, {"COM1", "", ""}, {"COM3", "", ""}},
                  {"COM1 |  | ", "COM2 |  | ", "COM3 |  | ", "COM10 |  | "}},
        MergeCase{"device_paths",
                  {{"/dev/ttyUSB0", "FTDI", "FT232R USB UART"},
                   {"/dev/ttyS10", "", ""},
                   {"/dev/ttyS2", "", ""},
                   {"/dev/ttyACM0", "", ""}},
                  {"/dev/ttyACM0 |  | ", "/dev/ttyS2 |  | ", "/dev/ttyS10 |  | ",
                   "/dev/ttyUSB0 | FTDI | FT232R USB UART"}},
        MergeCase{"letter_case_and_leading_zeros_do_not_order",
                  {{"com2", "", ""}, {"COM10", "", ""}, {"COM1", "", ""}, {"COM009", "", ""}},
                  {"COM1 |  | ", "com2 |  | ", "COM009 |  | ", "COM10 |  | "}},
        // SetupAPI's entry comes first, the registry's bare names after it.
        MergeCase{"device_and_registry_entries_merge",
                  {{"COM3", "FTDI", "USB Serial Port (COM3)"},
                   {"COM12", "Microsoft", "Standard Serial over Bluetooth link (COM12)"},
                   {"COM12", "", ""},
                   {"COM3", "", ""},
                   {"COM5", "", ""}},
                  {"COM3 | FTDI | USB Serial Port", "COM5 |  | ",
                   "COM12 | Microsoft | Standard Serial over Bluetooth link"}},
        MergeCase{"first_found_keeps_its_texts_and_fills_gaps_from_later",
                  {{"COM4", "", "Standard port"}, {"COM4", "Maker", "Other port"}, {"COM4", "Late", ""}},
                  {"COM4 | Maker | Standard port"}},
        MergeCase{"own_name_dropped_only_at_the_end",
                  {{"COM7", "", "Adapter (com7)"},
                   {"COM8", "", "COM8 adapter"},
                   {"COM9", "", "Adapter (COM19)"},
                   {"COM6", "", "(COM6)"}},
                  {"COM6 |  | ", "COM7 |  | Adapter", "COM8 |  | COM8 adapter", "COM9 |  | Adapter (COM19)"}},
        MergeCase{"blanks_trimmed_nameless_dropped",
                  {{" COM7 ", " Maker ", " Port "}, {"", "Maker", "Port"}, {"  ", "", ""}, {"COM7", "", ""}},
                  {"COM7 | Maker | Port"}}),
    [](const auto& info) { return std::string(info.param.name); });
