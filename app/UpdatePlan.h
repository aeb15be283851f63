#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one update sends, found in the firmware folder before the worker starts (see
// FirmwareUploadControler::buildUpdatePlan). Single files are full paths, empty when not
// found; list entries and configFile are bare names in the folder. Sizes are the low 32 bits
// of each file's size (list sizes are sums); 0 for what was not found.
struct UpdatePlan {
    std::wstring firmwareFile;
    std::wstring messageFile;
    std::wstring keyboardLayoutFile;
    std::wstring printersFile;
    std::wstring helpFile;
    std::wstring brailleTableFile;
    std::wstring brailleProcessorFile;
    std::wstring usbProcessorFile;
    std::wstring hangmanFile;
    std::wstring configFile;
    std::vector<std::wstring> languageFiles;
    std::vector<std::wstring> hangmanLists;
    std::vector<std::wstring> musicFiles;
    std::vector<std::wstring> tutorialFiles;
    std::vector<std::wstring> demoFiles;

    // Set from the first progress report of the firmware upload.
    std::uint64_t firmwareSize = 0;
    std::uint64_t messageFileSize = 0;
    std::uint64_t keyboardLayoutSize = 0;
    std::uint64_t printersSize = 0;
    std::uint64_t helpSize = 0;
    std::uint64_t brailleTableSize = 0;
    std::uint64_t brailleProcessorSize = 0;
    std::uint64_t usbProcessorSize = 0;
    std::uint64_t hangmanSize = 0;
    std::uint64_t languageFilesSize = 0;
    std::uint64_t musicFilesSize = 0;
    std::uint64_t configSize = 0;
    std::uint64_t tutorialFilesSize = 0;
    std::uint64_t demoFilesSize = 0;
};
