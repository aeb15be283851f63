#pragma once

#include <string>
#include <vector>

namespace ZoDor {

// The serial-port map of the machine: which COM number stands for which tty device.
//
// Two sources, never mixed:
//
//  1. A map file, when the setting "com_map" (environment KESTRIX_COM_MAP) names one. The file
//     alone is the map, in file order. Tests and the simulator put COM ports on
//     pseudo-terminals this way. Format, one entry a line:
//
//         # comment
//         7 /dev/pts/5
//         3 /dev/ttyUSB0   # trailing comment after a blank
//
//     The number is decimal (1 to 9999); the path is the rest of the line without surrounding
//     blanks (it may hold blanks, but no " #"). Lines that do not parse are not used, and
//     neither is a line whose number or device path an earlier line already has, so that no
//     port is listed twice; checkComPortMapFile says which lines these are. A missing or
//     unreadable file is an empty map. Readers take a shared flock on the file and writers an
//     exclusive one, so several processes may share it.
//
//  2. Otherwise the tty devices that udev knows with real hardware behind them. A node's COM
//     number depends only on its name, so the same node has the same number in every run:
//
//         node           COM number      note
//         ttyS<k>        1 + k           only when a UART is present (sysfs "type" not 0)
//         ttyUSB<k>      101 + k         USB-serial adapters
//         ttyACM<k>      201 + k         USB CDC-ACM devices
//         rfcomm<k>      301 + k         Bluetooth serial links
//         ttyAMA<k>      401 + k         ARM PrimeCell UARTs
//         ttymxc<k>      421 + k         i.MX UARTs
//         ttyO<k>        441 + k         OMAP UARTs
//         ttySAC<k>      461 + k         Samsung UARTs
//         ttyTHS<k>      481 + k         Tegra high-speed UARTs
//         ttyMSM<k>      501 + k         Qualcomm UARTs
//         ttyAML<k>      521 + k         Amlogic UARTs
//
//     k must be below the gap to the next family (100 for the first four, 20 for the others);
//     other nodes (virtual consoles, pseudo-terminals, unknown families) are not listed. The
//     list is in ascending COM number.
//
// `driver` is the kernel driver of the device behind the tty as udev reports it ("serial8250",
// "ftdi_sio", "cdc_acm", ...; "rfcomm" for Bluetooth serial links). For map-file entries it is
// filled in the same way when the path is a tty that udev knows, else left empty.
//
// All functions may be called from any thread; they keep no state between calls.
struct ComPortMapEntry {
    int number;
    std::string devicePath;
    std::string driver;
};

// The ports of the machine in enumeration order (see above).
std::vector<ComPortMapEntry> readComPortMap();

// The entries of a map file, in file order; `driver` is left empty.
std::vector<ComPortMapEntry> readComPortMapFile(const std::string& file);

// A line of a map file that is not used, and why ("is not \"N PATH\"", ...), for a user who
// has to mend the file. Lines count from 1.
struct ComPortMapIssue {
    int line = 0;
    std::string problem;
    int number = 0;  // the COM number the line names, when it names one from 1 to 9999
};

// What readComPortMapFile reads, with the lines it leaves out. `error` is the errno of a file
// that cannot be opened or read (0 when it was read); there are no entries then.
struct ComPortMapCheck {
    std::vector<ComPortMapEntry> entries;
    std::vector<ComPortMapIssue> issues;
    int error = 0;
};
ComPortMapCheck checkComPortMapFile(const std::string& file);

// Adds entry `number` or replaces its path; other lines, comments included, stay as they were.
// Creates the file when missing. Throws std::system_error when the file cannot be written and
// std::invalid_argument for a number outside 1 to 9999 or a path that cannot be stored.
void registerComPort(const std::string& file, int number, const std::string& devicePath);

// Removes every entry `number`; a missing file or entry is not an error. Throws
// std::system_error when the file exists but cannot be rewritten.
void unregisterComPort(const std::string& file, int number);

}  // namespace ZoDor
