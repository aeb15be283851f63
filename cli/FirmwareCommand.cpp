/*
 * Offers two actions on a firmware file: checking it without a display and uploading it to one.
 * define registers both subcommands and binds their options to the members, so it must run before
 * run, which asks the subcommands which one was parsed. An upload is handed to FirmwareUpload. A
 * check first settles the list of loaders (the one named, the one of the named model, or every row
 * of the loader table), then gets a verdict from checkFirmware for each and prints them as one
 * JSON document or as text. The exit code depends on whether at least one of these loaders
 * accepted the firmware.
 */
#include "cli/FirmwareCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cli/Console.h"
#include "cli/FirmwareLoaders.h"
#include "cli/FirmwareUpload.h"
#include "cli/FirmwareVerdict.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/ModelTable.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

constexpr int kLargestDeviceType = 255;

// Works byte by byte; used on both sides of the name comparison, so --model ignores case.
std::string lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so each char passes through
    // unsigned char first; UTF-8 bytes above 127 would otherwise arrive negative where char is
    // signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads a device-type code, decimal or with a 0x prefix, from 0 to 255; anything else gives
// nullopt so that the caller can try the text as a name. "0x54" skips two characters and reads 84
// in base 16. "0x" alone is too short to count as hex, is read as decimal and stops at the x, so
// it is no code.
std::optional<int> parseCode(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    // from_chars stops quietly at the first character it cannot use, so end != last is what
    // rejects "5a". It also accepts a minus sign, hence the test for negative values; "256" parses
    // but is above the range. The range test also makes the later casts to uint8_t lossless.
    if (first == last || error != std::errc() || end != last || value < 0 ||
        value > kLargestDeviceType) {
        return std::nullopt;
    }
    return value;
}

// The loader of the model that --model names: a device-type code, or a model name that names
// models with one loader.
std::optional<FirmwareLoader> loaderOfModelArgument(const std::string& text, std::string& model) {
    // Numbers go first: a model name that consists of digits up to 255 would be read as a code.
    // "300" is no code and goes on to the name search. In both branches `model` is filled with
    // words for the caller's message, and an empty result means that the model is known but has no
    // loader.
    if (const std::optional<int> code = parseCode(text)) {
        // The name may be empty for a code; the message then speaks of the code alone.
        const std::string name =
            ZoDor::toUtf8(ZoDor::ModelTable::deviceName(static_cast<std::uint8_t>(*code), nullptr));
        model = name.empty() ? "the model with device-type code " + std::to_string(*code)
                             : "the " + name + " (device-type code " + std::to_string(*code) + ")";
        return loaderOfModel(static_cast<std::uint8_t>(*code));
    }
    // The codes found under this name serve two purposes: an empty list means an unknown name, and
    // a full one is shown to the user when the name is ambiguous.
    std::vector<int> codes;
    std::optional<FirmwareLoader> loader;
    bool differ = false;
    for (const ZoDor::ModelTable::Entry& entry : ZoDor::ModelTable::entries()) {
        if (!entry.name.empty() && lower(ZoDor::toUtf8(entry.name)) == lower(text)) {
            const std::optional<FirmwareLoader> own = loaderOfModel(entry.code);
            // Compares with the loader of the match before, which is why it must come before
            // `loader` is overwritten. The first match has nothing to compare with, so codes must
            // still be empty there. A model without a loader also differs from one with a loader.
            // Loaders Eprom, Eprom, Iap set differ at the third match, and it stays set.
            differ = differ || (!codes.empty() && own != loader);
            loader = own;
            codes.push_back(entry.code);
        }
    }
    if (codes.empty()) {
        throw ToolFailure(Cause::Usage, "--model: '" + text +
                                            "' is neither a device-type code (5, 0x54) nor a "
                                            "model name the tool knows");
    }
    // Several codes under one name are fine as long as they lead to the same loader. Otherwise the
    // user has to choose by code, so the message lists them, for example "5, 84".
    if (differ) {
        std::string list;
        for (int code : codes) {
            list += (list.empty() ? "" : ", ") + std::to_string(code);
        }
        throw ToolFailure(Cause::Usage, "--model: several models are called '" + text +
                                            "' and their loaders differ; give the device-type "
                                            "code (" +
                                            list + ")");
    }
    model = "the " + text;
    return loader;
}

}  // namespace

std::string_view FirmwareCommand::summary() const {
    return "Check a firmware without a display, or upload it to one.";
}

// The device options belong to upload alone, because a check opens no display; each other action
// gets just --json.
unsigned FirmwareCommand::actionOptions(std::string_view action) const {
    return action == "upload" ? kJson | kSimulate | kDeviceChoice : kJson;
}

void FirmwareCommand::define(CLI::App& command) {
    // Zero subcommands are allowed here so that a bare "firmware" reaches run, which answers with
    // its own usage message.
    command.require_subcommand(0, 1);
    check_ = command.add_subcommand("check", "Check a firmware without a display.");
    check_->footer(
        "Tells the files of the firmware's set, their records and sizes, and the first fault "
        "with its file and line. Without --loader or --model the firmware is checked for both "
        "loaders (EPROM loader: " +
        std::string(loaderRow(FirmwareLoader::Eprom).rule) +
        "; IAP loader: " + std::string(loaderRow(FirmwareLoader::Iap).rule) +
        ") and the last line says which accept it. Exit 0 when a loader checked accepts it, 1 "
        "when none does.");
    check_->add_option("PATH", checkPath_, "The firmware's first file (NAME.H00 or NAME.hex).")
        ->required();
    // The permitted words must be keys of the loader table: check dereferences the result of
    // loaderByKey without testing it.
    CLI::Option* loader = check_->add_option("--loader", loader_, "Check for this loader only.")
                              ->type_name("eprom|iap")
                              ->check(CLI::IsMember({"eprom", "iap"}));
    CLI::Option* model =
        check_
            ->add_option("--model", model_,
                         "Check for the loader this model uses: a device-type code (5, 0x54) or a "
                         "model name.")
            ->type_name("CODE");
    // CLI11 refuses the two options together, so check can test loader_ and then model_ without a
    // rule for both being set.
    loader->excludes(model);

    upload_ = command.add_subcommand("upload", "Upload the main firmware to one display.");
    upload_->footer(
        "The loader the display's model uses sends the firmware; the steps are told as lines "
        "and the progress as a bar on a terminal (percentage lines otherwise; with --json one "
        "object per line). The firmware is checked first and refused before anything is sent "
        "when that loader would not take it (exit 1). Ctrl-C stops the upload at the loader's "
        "next cancel point (exit 130); once the flash was touched the display needs the upload "
        "again.");
    upload_->add_option("PATH", uploadPath_, "The firmware's first file (NAME.H00 or NAME.hex).")
        ->required();
}

int FirmwareCommand::run(ToolContext& context) {
    if (check_->parsed()) {
        return check(context);
    }
    if (upload_->parsed()) {
        return FirmwareUpload(context).run(uploadPath_);
    }
    throw ToolFailure(Cause::Usage,
                      "firmware needs an action: check or upload (kestrix firmware --help)");
}

int FirmwareCommand::check(ToolContext& context) const {
    // Comes before the loader is settled, so a missing file or a folder is reported ahead of a
    // wrong --model.
    requireFirmwareFile(checkPath_);
    std::vector<FirmwareLoader> loaders;
    if (!loader_.empty()) {
        // The option's IsMember check has let through just "eprom" or "iap", and both have a row,
        // so the optional holds a value.
        loaders.push_back(*loaderByKey(loader_));
    } else if (!model_.empty()) {
        std::string model;
        const std::optional<FirmwareLoader> loader = loaderOfModelArgument(model_, model);
        // The model was recognised but has no loader; that is a NotSupported failure, unlike the
        // Usage failure for an unknown name.
        if (!loader) {
            throw ToolFailure(Cause::NotSupported, model + " has no firmware upload");
        }
        loaders.push_back(*loader);
    } else {
        for (const FirmwareLoaderRow& row : firmwareLoaders()) {
            loaders.push_back(row.loader);
        }
    }

    // Verdicts stay in the order of `loaders`; accepting holds the readable words of those that
    // took the firmware and also decides the closing line and the exit code.
    std::vector<FirmwareVerdict> verdicts;
    std::vector<std::string> accepting;
    for (FirmwareLoader loader : loaders) {
        // Lets Ctrl-C take effect between two checks, before any result is printed.
        context.stop.throwIfRequested();
        verdicts.push_back(checkFirmware(loader, checkPath_));
        if (verdicts.back().accepted()) {
            accepting.push_back(loaderWords(loader));
        }
    }

    // JSON names the loaders by their keys, the words --loader takes, while the text uses
    // loaderWords. acceptedBy is an empty array when none accepts.
    if (context.console.json()) {
        nlohmann::json result = {{"path", checkPath_}, {"verdicts", nlohmann::json::array()}};
        nlohmann::json accepted = nlohmann::json::array();
        for (const FirmwareVerdict& v : verdicts) {
            result["verdicts"].push_back(toJson(v));
            if (v.accepted()) {
                accepted.push_back(loaderRow(v.loader).key);
            }
        }
        result["acceptedBy"] = accepted;
        context.console.out(result.dump(2) + "\n");
    } else {
        std::string text;
        for (const FirmwareVerdict& v : verdicts) {
            text += toText(v);
        }
        // The closing line makes sense just when loaders were compared. Its wording, "Only" for
        // one and "Both" for more, relies on the table having exactly two rows; a third loader
        // would need new words here.
        if (verdicts.size() > 1) {
            text += accepting.empty()       ? std::string("No loader accepts it.\n")
                    : accepting.size() == 1 ? "Only the " + accepting[0] + " accepts it.\n"
                                            : std::string("Both loaders accept it.\n");
        }
        context.console.out(text);
    }
    // One accepting loader is enough for success: a firmware that the EPROM loader takes and the
    // IAP loader refuses still exits with kExitSuccess when both were checked.
    return accepting.empty() ? kExitRefused : kExitSuccess;
}

}  // namespace kestrix
