/*
 * Declares the prefs actions to CLI11 and carries out the chosen one on a PrefStore. Parsing only
 * fills the PrefsCommand: options bind to its fields and each action's callback records its name.
 * RunPrefsCommand then reads that struct, so it must be called after the parse. For get and set it
 * first settles the key's type, from PrefKeys or --type, and lets that type choose the getter, or
 * the parser and setter. Results go to out and complaints to err, so printed values can be piped
 * on their own.
 */
#include "game/cli/PrefsCommand.h"

#include "engine/prefs/PrefStore.h"
#include "game/progress/PrefKeys.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>

namespace qv::game {

namespace {

constexpr int kExitRefused = 2;
constexpr int kExitNotSaved = 1;

// Compares against PrefTypeName, so --type accepts exactly the spellings that list prints, case
// included.
std::optional<PrefType> ParseType(std::string_view name) {
    for (PrefType type : {PrefType::Int, PrefType::Float, PrefType::String}) {
        if (name == PrefTypeName(type)) {
            return type;
        }
    }
    return std::nullopt;
}

// Both parsers take the whole text or nothing: "12abc", " 12" and "" are refused rather than read as 12 or 0.
std::optional<int> ParseInt(std::string_view text, std::string& problem) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Tested before the trailing-text check, so "3000000000", above the maximum of 2147483647, is
    // reported as out of range and not as a non-number.
    if (ec == std::errc::result_out_of_range) {
        problem = "is outside the 32-bit integer range";
        return std::nullopt;
    }
    if (ec != std::errc{} || ptr != end) {
        problem = "is not an integer";
        return std::nullopt;
    }
    return value;
}

// Works like ParseInt: problem is written only on failure, and RunPrefsCommand relies on that to
// tell a refused value from a stored one.
std::optional<float> ParseFloat(std::string_view text, std::string& problem) {
    float value = 0.0f;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec == std::errc::result_out_of_range) {
        problem = "is outside the 32-bit float range";
        return std::nullopt;
    }
    if (ec != std::errc{} || ptr != end) {
        problem = "is not a number";
        return std::nullopt;
    }
    // The game does arithmetic on these (race times); a NaN or infinity would spread through it.
    if (!std::isfinite(value)) {
        // from_chars accepts the words "inf" and "nan" without an error code, so they get this
        // far.
        problem = "is not a finite number";
        return std::nullopt;
    }
    return value;
}

std::string ReadAs(const PrefStore& store, std::string_view key, PrefType type) {
    switch (type) {
        case PrefType::Int:
            return fmt::format("{}", store.GetInt(key));
        case PrefType::Float:
            // fmt prints the shortest decimal that reads back as the same float, so 0.1f shows as
            // 0.1.
            return fmt::format("{}", store.GetFloat(key));
        case PrefType::String:
            return store.GetString(key);
    }
    return {};
}

} // namespace

CLI::App* AddPrefsCommand(CLI::App& app, PrefsCommand& cmd) {
    CLI::App* prefs = app.add_subcommand("prefs", "Read and edit saved progress and settings");
    // Exactly one action must follow, so a bare `prefs` already fails in the parser.
    prefs->require_subcommand(1);
    // Global run options (such as --prefs PATH) stay accepted after the action.
    prefs->fallthrough();
    const std::string typeHelp = "int, float or string; needed for keys the game does not use";

    CLI::App* list = prefs->add_subcommand("list", "Print every saved key as KEY TYPE VALUE, sorted by key");
    // An option the action does not know climbs one level at a time, from the action to prefs and
    // from there to app, so both levels need fallthrough.
    list->fallthrough();
    list->callback([&cmd] { cmd.action = "list"; });

    CLI::App* get = prefs->add_subcommand("get", "Print the value of one key");
    get->fallthrough();
    // get and set bind the same key and type fields; they cannot clash because only one action is
    // accepted per run.
    get->add_option("KEY", cmd.key, "Saved key")->required();
    get->add_option("--type", cmd.type, typeHelp);
    get->callback([&cmd] { cmd.action = "get"; });

    CLI::App* set = prefs->add_subcommand("set", "Store a value under a key");
    set->fallthrough();
    set->add_option("KEY", cmd.key, "Saved key")->required();
    set->add_option("VALUE", cmd.value, "New value (put -- before a text that starts with -)")->required();
    set->add_option("--type", cmd.type, typeHelp);
    set->callback([&cmd] { cmd.action = "set"; });

    CLI::App* reset = prefs->add_subcommand("reset", "Delete every saved key (a fresh install)");
    reset->fallthrough();
    reset->callback([&cmd] { cmd.action = "reset"; });
    return prefs;
}

int RunPrefsCommand(const PrefsCommand& cmd, PrefStore& store, std::ostream& out, std::ostream& err) {
    if (cmd.action == "list") {
        for (const PrefEntry& entry : store.ListAll()) {
            out << entry.key << ' ' << PrefTypeName(entry.type) << ' ' << entry.value << '\n';
        }
        return 0;
    }
    if (cmd.action == "reset") {
        store.Reset();
        // The outcome of a write is read from IsDurable, so the question has to come after Reset.
        if (!store.IsDurable()) {
            err << "prefs: could not clear the saved progress (see the error above)\n";
            return kExitNotSaved;
        }
        return 0;
    }
    // Guards a cmd that did not come through a successful parse. Below this point the action is
    // get or set, the two that need a key.
    if (cmd.action != "get" && cmd.action != "set") {
        err << "prefs: give an action: list, get KEY, set KEY VALUE or reset\n";
        return kExitRefused;
    }
    if (cmd.key.empty()) {
        err << "prefs: the key must not be empty\n";
        return kExitRefused;
    }

    // Empty for a key the game does not use; then only --type can tell how to treat it.
    const std::optional<PrefType> known = PrefKeys::TypeOf(cmd.key);
    std::optional<PrefType> given;
    if (!cmd.type.empty()) {
        given = ParseType(cmd.type);
        if (!given) {
            err << fmt::format("prefs: unknown --type \"{}\": use int, float or string\n", cmd.type);
            return kExitRefused;
        }
        // Naming the type of a known key is allowed as long as it agrees; a different one is
        // refused for get as well as for set.
        if (known && *known != *given) {
            err << fmt::format("prefs: \"{}\" holds a {} value, not {}\n", cmd.key, PrefTypeName(*known),
                               PrefTypeName(*given));
            return kExitRefused;
        }
    }
    // If both are present they are equal by now, so the preference for known changes nothing.
    const std::optional<PrefType> type = known ? known : given;

    if (cmd.action == "get") {
        // With a type the store's getter answers directly, without checking that the key is
        // stored, and the exit code is 0 either way.
        if (type) {
            out << ReadAs(store, cmd.key, *type) << '\n';
            return 0;
        }
        // Without a type, a stored entry can still be printed, because ListAll supplies its value
        // already as text.
        for (const PrefEntry& entry : store.ListAll()) {
            if (entry.key == cmd.key) {
                out << entry.value << '\n';
                return 0;
            }
        }
        err << fmt::format("prefs: \"{}\" is not a key the game uses and is not stored; give --type to read "
                           "its absent value\n",
                           cmd.key);
        return kExitRefused;
    }

    // Unlike get, set cannot fall back on the stored entry's type: an unknown key needs --type
    // even when it already exists.
    if (!type) {
        err << fmt::format(
            "prefs: \"{}\" is not a key the game uses; give --type int, float or string to set it\n",
            cmd.key);
        return kExitRefused;
    }
    // Doubles as the failure flag: it stays empty unless a parser refuses the text. The string
    // case never sets it, so an empty text is a valid string value but not a valid int or float.
    std::string problem;
    switch (*type) {
        case PrefType::Int: {
            const std::optional<int> value = ParseInt(cmd.value, problem);
            if (value) {
                store.SetInt(cmd.key, *value);
            }
            break;
        }
        case PrefType::Float: {
            const std::optional<float> value = ParseFloat(cmd.value, problem);
            if (value) {
                store.SetFloat(cmd.key, *value);
            }
            break;
        }
        case PrefType::String:
            store.SetString(cmd.key, cmd.value);
            break;
    }
    // Must come before the IsDurable check: here the setter was skipped and nothing was written,
    // so this is refused input and not a failed save.
    if (!problem.empty()) {
        err << fmt::format("prefs: value \"{}\" for {} key \"{}\" {}\n", cmd.value, PrefTypeName(*type),
                           cmd.key, problem);
        return kExitRefused;
    }
    if (!store.IsDurable()) {
        err << fmt::format("prefs: could not save \"{}\" (see the error above)\n", cmd.key);
        return kExitNotSaved;
    }
    return 0;
}

} // namespace qv::game
