// buildUpdatePlan: which system and processor files of the folder an update sends.
#include <optional>
#include <string_view>
#include <vector>

#include "app/FirmwareUploadControler.h"
#include "app/FolderSearch.h"
#include "app/UpdaterConstants.h"
#include "devicelib/core/KestrixDevice.h"

namespace {

constexpr std::wstring_view kConfigName = L"CONFIG.KSF";
// A braille table counts as one table's worth of dot patterns, whatever its file's size.
constexpr std::uint64_t kBrailleTableAmount = 256;

// One row of the file collection for devices with a file system. The member pointers say which
// plan fields receive the names and the summed size, so one loop serves all rows. The names are
// stored without their folder, unlike the full paths of SingleFileRule.
struct ListRule {
    std::wstring_view pattern;
    std::vector<std::wstring> UpdatePlan::*names;
    std::uint64_t UpdatePlan::*size;
};

// "*.KSF" comes first and is special: its CONFIG.KSF is the configuration file.
constexpr ListRule kListRules[] = {
    {L"*.KSF", &UpdatePlan::languageFiles, &UpdatePlan::languageFilesSize},
    {L"*_hangman.lst", &UpdatePlan::hangmanLists, &UpdatePlan::hangmanSize},
    {L"*.KMF", &UpdatePlan::musicFiles, &UpdatePlan::musicFilesSize},
    {L"*.KTF", &UpdatePlan::tutorialFiles, &UpdatePlan::tutorialFilesSize},
    {L"demo.*", &UpdatePlan::demoFiles, &UpdatePlan::demoFilesSize},
};

struct SingleFileRule {
    std::wstring_view name;
    std::wstring UpdatePlan::*path;
    std::uint64_t UpdatePlan::*size;
};

constexpr SingleFileRule kSingleFilesBeforeTable[] = {
    {L"MSG.KSF", &UpdatePlan::messageFile, &UpdatePlan::messageFileSize},
    {L"KBDLYOUT.KSF", &UpdatePlan::keyboardLayoutFile, &UpdatePlan::keyboardLayoutSize},
    {L"PRINTERS.KSF", &UpdatePlan::printersFile, &UpdatePlan::printersSize},
    {L"HELP.KSF", &UpdatePlan::helpFile, &UpdatePlan::helpSize},
};
// Shares hangmanSize with the "*_hangman.lst" row above; a device type takes just one of the two
// branches, so the two amounts are not mixed.
constexpr SingleFileRule kWordListRule = {L"HANGMAN.LST", &UpdatePlan::hangmanFile,
                                          &UpdatePlan::hangmanSize};
// Order is preference: a "*.jbt" file is looked for only when there is no "*.asc" file.
constexpr std::wstring_view kBrailleTablePatterns[] = {L"*.asc", L"*.jbt"};

// Ties a processor's file to the service a device must support to receive it.
struct ProcessorRule {
    int service;
    SingleFileRule file;
};

constexpr ProcessorRule kProcessorRules[] = {
    {UpdaterServices::kBrailleProcessor,
     {L"8051.hex", &UpdatePlan::brailleProcessorFile, &UpdatePlan::brailleProcessorSize}},
    {UpdaterServices::kUsbProcessor,
     {L"vnc2.rom", &UpdatePlan::usbProcessorFile, &UpdatePlan::usbProcessorSize}},
};

// The file of that name in `folder`, spelt as the file system spells it.
std::optional<FolderSearch::Match> fileNamed(std::wstring_view folder, std::wstring_view name) {
    for (FolderSearch::Match& match : FolderSearch::find(folder, name)) {
        // The name is handed to find as a pattern, so the comparison makes sure that the result is
        // the file asked for.
        if (FolderSearch::sameName(match.name, name)) {
            // match is a reference, so without std::move the entry would be copied out of the list
            // that is about to be destroyed.
            return std::move(match);
        }
    }
    return std::nullopt;
}

void takeSingleFile(UpdatePlan& plan, std::wstring_view folder, const SingleFileRule& rule) {
    if (auto match = fileNamed(folder, rule.name)) {
        // Path and size are set together or not at all; a missing file leaves both fields as they
        // were.
        if (auto path = FolderSearch::join(folder, match->name)) {
            plan.*rule.path = *path;
            plan.*rule.size = match->size;
        }
    }
}

}  // namespace

// Needs device_ and folder_, which updateDevice has settled by the time it calls this.
void FirmwareUploadControler::buildUpdatePlan() {
    const std::uint8_t type = device_->getDeviceType();
    // Types outside this set skip the system files and can still get processor files below.
    if (UpdaterModels::isIn(UpdaterModels::kSystemFileTypes, type)) {
        if (UpdaterModels::isIn(UpdaterModels::kFileSystemTypes, type)) {
            for (const ListRule& rule : kListRules) {
                (plan_.*rule.names).clear();
                // Sizes are added up, so without this reset a second call would count the same
                // files twice.
                plan_.*rule.size = 0;
                for (const FolderSearch::Match& match : FolderSearch::find(folder_, rule.pattern)) {
                    // Comparing the member pointer identifies the "*.KSF" row. With CONFIG.KSF of
                    // 500 bytes and two others of 3000 and 2000, configSize becomes 500 and
                    // languageFilesSize 5000.
                    if (rule.names == &UpdatePlan::languageFiles &&
                        FolderSearch::sameName(match.name, kConfigName)) {
                        plan_.configFile = match.name;
                        plan_.configSize = match.size;
                        continue;
                    }
                    (plan_.*rule.names).push_back(match.name);
                    plan_.*rule.size += match.size;
                }
            }
        } else {
            for (const SingleFileRule& rule : kSingleFilesBeforeTable) {
                takeSingleFile(plan_, folder_, rule);
            }
            for (std::wstring_view pattern : kBrailleTablePatterns) {
                if (auto table = FolderSearch::findFirst(folder_, pattern)) {
                    if (auto path = FolderSearch::join(folder_, table->name)) {
                        plan_.brailleTableFile = *path;
                        plan_.brailleTableSize = kBrailleTableAmount;
                    }
                    // Stops at the first pattern with a match, even if its path could not be
                    // joined.
                    break;
                }
            }
            takeSingleFile(plan_, folder_, kWordListRule);
        }
    }
    // Runs for every device type, since the supported services decide here and not the model.
    for (const ProcessorRule& rule : kProcessorRules) {
        if (device_->isServiceSupported(rule.service)) {
            takeSingleFile(plan_, folder_, rule.file);
        }
    }
}
