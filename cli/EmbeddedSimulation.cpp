#include "cli/EmbeddedSimulation.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "devicelib/core/ModelTable.h"
#include "devicelib/platform/ComPortMap.h"
#include "devicelib/platform/Text.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "sim/model/ModelTable.h"

namespace kestrix {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A device-type code of the library's model table, from a number or a model name.
std::optional<std::uint8_t> modelCode(const std::string& model) {
    const bool numeric =
        !model.empty() && std::all_of(model.begin(), model.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; });
    if (numeric) {
        if (model.size() > 3) {
            return std::nullopt;
        }
        const int code = std::stoi(model);
        if (code > 255 || ZoDor::ModelTable::find(static_cast<std::uint8_t>(code)) == nullptr) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(code);
    }
    for (const auto& entry : ZoDor::ModelTable::entries()) {
        if (!entry.name.empty() && lower(ZoDor::toUtf8(entry.name)) == lower(model)) {
            return entry.code;
        }
    }
    return std::nullopt;
}

}  // namespace

struct EmbeddedSimulation::Running {
    std::unique_ptr<kxsim::SimulatedDisplay> display;
    std::unique_ptr<kxsim::PtyFrontEnd> pty;
    std::unique_ptr<kxsim::HidFrontEnd> hid;
};

EmbeddedSimulation::EmbeddedSimulation() = default;

EmbeddedSimulation::~EmbeddedSimulation() {
    running_.clear();  // front ends unregister and stop before the folder goes
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

void EmbeddedSimulation::prepareFolder() {
    if (!folder_.empty()) {
        return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrix-simulation-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot make a folder for simulated displays");
    }
    folder_ = pattern;
    comMap_ = folder_ + "/com-map";
    hidFolder_ = folder_ + "/hid";
    std::filesystem::create_directories(hidFolder_);
    // Keep the machine's own ports in the map that now replaces the system's list.
    for (const ZoDor::ComPortMapEntry& entry : ZoDor::readComPortMap()) {
        ZoDor::registerComPort(comMap_, entry.number, entry.devicePath);
    }
    setenv("KESTRIX_COM_MAP", comMap_.c_str(), 1);
    setenv("KESTRIX_VIRTUAL_HID_DIR", hidFolder_.c_str(), 1);
}

bool EmbeddedSimulation::start(const std::string& model, std::string& problem) {
    std::string name = model;
    std::string kind;
    if (const auto colon = model.rfind(':'); colon != std::string::npos) {
        name = model.substr(0, colon);
        kind = lower(model.substr(colon + 1));
        if (kind != "com" && kind != "hid") {
            problem = "unknown port kind '" + model.substr(colon + 1) + "' in --simulate " + model +
                      " (use :com or :hid)";
            return false;
        }
    }
    const std::optional<std::uint8_t> code = modelCode(name);
    if (!code) {
        problem = "unknown model '" + name +
                  "' (use a device-type code or a model name of the model table)";
        return false;
    }
    if (kind.empty()) {
        kind = kxsim::ModelTable::isNativeProductId(*code) ? "hid" : "com";
    }

    prepareFolder();
    auto running = std::make_unique<Running>();
    running->display =
        std::make_unique<kxsim::SimulatedDisplay>(kxsim::DisplayConfig::forModel(*code));
    Display where;
    if (kind == "com") {
        kxsim::PtyOptions options;
        options.comMapFile = comMap_;
        running->pty = std::make_unique<kxsim::PtyFrontEnd>(*running->display, options);
        where.comPort = running->pty->comNumber();
    } else {
        kxsim::HidOptions options;
        options.directory = hidFolder_;
        options.name = "sim" + std::to_string(running_.size() + 1);
        running->hid = std::make_unique<kxsim::HidFrontEnd>(*running->display, options);
        where.hidPath = ZoDor::toUtf8(running->hid->path());
    }
    running_.push_back(std::move(running));
    displays_.push_back(where);
    return true;
}

}  // namespace kestrix
