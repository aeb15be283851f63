/*
 * Starts simulated displays inside the tool's own process and makes the device library find them.
 * The first start creates a temporary folder with a COM map and a HID folder and points two
 * environment variables at them; each display then gets a front end that appears in one of the
 * two. A description is parsed before anything is created, so a bad one leaves no folder behind.
 * Teardown runs in a fixed order: ticker, displays, folder.
 */
#include "cli/EmbeddedSimulation.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "devicelib/core/ModelTable.h"
#include "devicelib/platform/ComPortMap.h"
#include "devicelib/platform/Settings.h"
#include "devicelib/platform/Text.h"
#include "sim/SimulatedDisplay.h"
#include "sim/cli/DisplayOption.h"
#include "sim/cli/MonitorTicker.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "sim/model/ModelTable.h"

namespace kestrix {
namespace {

std::string lower(std::string s) {
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string unknownModel(const std::string& name) {
    return "unknown model '" + name +
           "' (use a device-type code such as 84 or 0x54, or a model name; kestrix-sim "
           "--list-models lists them)";
}

// "MODEL" or "MODEL:com" / "MODEL:hid" as a display description.
std::optional<kxsim::DisplayOption> shortForm(const std::string& text, std::string& problem) {
    std::string name = text;
    std::string kind;
    // The last colon splits the text: "84:hid" gives the name "84" and the kind "hid". A colon
    // with nothing after it, as in "84:", is refused as an unknown kind rather than taken as no
    // kind.
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        name = text.substr(0, colon);
        kind = lower(text.substr(colon + 1));
        if (kind != "com" && kind != "hid") {
            problem = "unknown port kind '" + text.substr(colon + 1) + "' in --simulate " + text +
                      " (use :com or :hid)";
            return std::nullopt;
        }
    }
    std::uint8_t code = 0;
    try {
        code = kxsim::parseModel(name);
    } catch (const std::invalid_argument& e) {
        const std::string reason = e.what();
        // An ambiguous name is told from an unknown one by the word "several" in the simulator's
        // message, so a change to that wording changes which text the user sees.
        problem = reason.find("several") != std::string::npos ? "--simulate " + text + ": " + reason
                                                              : unknownModel(name);
        return std::nullopt;
    }
    // The code must be in the device library's table as well as known to the simulator, as these
    // are two separate tables.
    if (ZoDor::ModelTable::find(code) == nullptr) {
        problem = unknownModel(name);
        return std::nullopt;
    }
    kxsim::DisplayOption wanted;
    wanted.config = kxsim::DisplayConfig::forModel(code);
    // Without a suffix the model decides: hid for a native product id, com for the others. A
    // suffix given by the user overrides this.
    if (kind.empty()) {
        kind = kxsim::ModelTable::isNativeProductId(code) ? "hid" : "com";
    }
    wanted.frontEnd = kind == "hid" ? kxsim::FrontEndKind::Hid : kxsim::FrontEndKind::Com;
    return wanted;
}

}  // namespace

// One simulated display with its front end; start sets either pty or hid, not both. Members are
// destroyed in reverse order, so the front end goes before the display it was built on: keep
// display first.
struct EmbeddedSimulation::Running {
    std::unique_ptr<kxsim::SimulatedDisplay> display;
    std::unique_ptr<kxsim::PtyFrontEnd> pty;
    std::unique_ptr<kxsim::HidFrontEnd> hid;
};

EmbeddedSimulation::EmbeddedSimulation() = default;

EmbeddedSimulation::~EmbeddedSimulation() {
    // The ticker holds plain pointers to the displays, so it has to go before them.
    ticker_.reset();
    running_.clear();  // front ends unregister and stop before the folder goes
    removeEverythingNow();
}

void EmbeddedSimulation::showChangingText(std::vector<std::string> lines, std::uint32_t periodMs) {
    // The old ticker is gone before a new one is made, so two never write to the same displays.
    // The new one gets the displays running now; those started later are not in its list.
    ticker_.reset();
    std::vector<kxsim::SimulatedDisplay*> shown;
    for (const std::unique_ptr<Running>& running : running_) {
        shown.push_back(running->display.get());
    }
    ticker_ = std::make_unique<kxsim::MonitorTicker>(std::move(shown), std::move(lines), periodMs);
}

// May be called more than once: folder_ stays set, and remove_all does not treat a folder that is
// already gone as an error. Other errors are ignored, as a noexcept function has no way to pass
// them on.
void EmbeddedSimulation::removeEverythingNow() noexcept {
    std::lock_guard<std::mutex> lock(folderMutex_);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

void EmbeddedSimulation::prepareFolder() {
    // comMap_ doubles as the "already prepared" mark. It is set only after the folder exists, so a
    // failed mkdtemp can be tried again by the next start.
    if (!comMap_.empty()) {
        return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrix-simulation-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so afterwards pattern holds the real folder
    // name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot make a folder for simulated displays in " +
                                    std::filesystem::temp_directory_path().string());
    }
    {
        // Stored at once, so the folder can be removed even if one of the steps below throws. The
        // lock is needed because removeEverythingNow reads folder_ under the same mutex.
        std::lock_guard<std::mutex> lock(folderMutex_);
        folder_ = pattern;
    }
    comMap_ = pattern + "/com-map";
    hidFolder_ = pattern + "/hid";
    std::filesystem::create_directories(hidFolder_);
    // The user's own ports stay in the map that now stands for the system's list; the user's
    // virtual HID folders stay searched after this one.
    for (const ZoDor::ComPortMapEntry& entry : ZoDor::readComPortMap()) {
        ZoDor::registerComPort(comMap_, entry.number, entry.devicePath);
    }
    std::string hidFolders = hidFolder_;
    if (const auto own = ZoDor::setting("virtual_hid_dir")) {
        hidFolders += ":" + *own;
    }
    // The last argument 1 replaces a value the user has set; that value's content was carried over
    // above.
    setenv("KESTRIX_COM_MAP", comMap_.c_str(), 1);
    setenv("KESTRIX_VIRTUAL_HID_DIR", hidFolders.c_str(), 1);
}

bool EmbeddedSimulation::start(const std::string& description, std::string& problem) {
    std::optional<kxsim::DisplayOption> wanted;
    // An equals sign anywhere selects the full option syntax; without one the text is read as the
    // short MODEL form.
    if (description.find('=') != std::string::npos) {
        try {
            wanted = kxsim::parseDisplayOption(description);
        } catch (const std::invalid_argument& e) {
            problem = "--simulate " + description + ": " + e.what();
            return false;
        }
    } else {
        wanted = shortForm(description, problem);
        if (!wanted) {
            return false;
        }
    }

    // From here on a failure, such as a folder that cannot be made, leaves as an exception; false
    // is returned only for a description that cannot be used.
    prepareFolder();
    auto running = std::make_unique<Running>();
    running->display = std::make_unique<kxsim::SimulatedDisplay>(wanted->config);
    Display where;
    if (wanted->frontEnd == kxsim::FrontEndKind::Com) {
        kxsim::PtyOptions options = wanted->pty;
        // Replaces a map file from the description, because the port has to be in the map the
        // library now reads.
        options.comMapFile = comMap_;
        running->pty = std::make_unique<kxsim::PtyFrontEnd>(*running->display, options);
        where.comPort = running->pty->comNumber();
    } else {
        kxsim::HidOptions options = wanted->hid;
        options.directory = hidFolder_;
        if (options.name.empty()) {
            // The number counts the displays of both kinds started so far: after one COM and one
            // HID display the next unnamed one is "sim3".
            options.name = "sim" + std::to_string(running_.size() + 1);
        }
        running->hid = std::make_unique<kxsim::HidFrontEnd>(*running->display, options);
        where.hidPath = ZoDor::toUtf8(running->hid->path());
    }
    // Both lists grow only once the front end exists, so a constructor that throws leaves them
    // unchanged and entry i of one belongs to entry i of the other.
    running_.push_back(std::move(running));
    displays_.push_back(where);
    return true;
}

}  // namespace kestrix
