/*
 * Registers the `content` subcommand and prints the catalogue's maps and cars, as one JSON object
 * or as two text tables. The parser fills a ContentCommand, and the run function takes it together
 * with the streams to write to. Content is built before either list is read; a failed build ends
 * the run with a message on the error stream and an untouched output stream.
 */
#include "game/cli/ContentCommand.h"

#include "game/content/Catalogue.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <ostream>

namespace qv::game {

// CLI11 keeps a reference to cmd.json and writes it while parsing, so `cmd` must outlive the parse
// of `app`.
CLI::App* AddContentCommand(CLI::App& app, ContentCommand& cmd) {
    CLI::App* c = app.add_subcommand("content", "List the maps and cars built from data/");
    // Lets options this subcommand does not know be matched by the parent app, so general run
    // options may also stand after the word `content`.
    c->fallthrough();
    c->add_flag("--json", cmd.json, "One JSON object instead of tables");
    return c;
}

int RunContentCommand(const ContentCommand& cmd, std::ostream& out, std::ostream& err) {
    if (!Content::EnsureTemplates()) {
        err << "quorvel content: the game's data did not load: " << Content::LoadError() << "\n";
        return 1;
    }
    if (cmd.json) {
        // Starts as null: the first j["maps"] makes it an object, and push_back makes that member
        // an array. A list without entries therefore leaves its key out.
        nlohmann::json j;
        for (const MapSummary& m : Content::Maps())
            j["maps"].push_back({{"index", m.index},
                                 {"name", m.name},
                                 {"group", m.group},
                                 {"length", m.length},
                                 {"minWidth", m.minWidth},
                                 {"maxWidth", m.maxWidth},
                                 {"climb", m.climb},
                                 {"checkpoints", m.checkpoints},
                                 {"waypoints", m.waypoints},
                                 {"boosts", m.boosts},
                                 {"jumps", m.jumps},
                                 {"loops", m.loops},
                                 {"pickupSpots", m.pickups},
                                 {"triangles", m.triangles},
                                 {"listTimeTrial", m.timeTrial},
                                 {"listFirstTimeSurvival", m.firstTimeSurvival},
                                 {"listExtraPositionXStart", m.extraPositionXStart},
                                 {"buildMs", m.buildMilliseconds}});
        // The JSON keys are the interface for readers of the output and differ from some field
        // names: motorForce goes out as "acceleration", steeringAngle as "steeringSpeed".
        for (const CarSummary& c : Content::Cars())
            j["cars"].push_back({{"index", c.index},
                                 {"objectName", c.objectName},
                                 {"displayName", c.displayName},
                                 {"model", c.model},
                                 {"price", c.price},
                                 {"subSkins", c.subSkins},
                                 {"maxSpeed", c.maxSpeed},
                                 {"acceleration", c.motorForce},
                                 {"steeringSpeed", c.steeringAngle},
                                 {"grip", c.grip},
                                 {"mass", c.mass}});
        out << j.dump() << "\n";
        return 0;
    }
    // Header widths count the units and separators the rows add. Length is 8 here and 7 plus "m"
    // below; width is 11 here and 5 + "-" + 5 below. Change both format strings together or the
    // columns drift apart.
    out << fmt::format(
        "{:>3}  {:<20} {:<9} {:>8} {:>11} {:>6} {:>4} {:>4} {:>4} {:>4} {:>4} {:>7} {:>8} {:>6} {:>7}\n",
        "map", "name", "group", "length", "width", "climb", "cps", "wps", "bst", "jmp", "lp", "trial",
        "survival", "x", "tris");
    for (const MapSummary& m : Content::Maps())
        out << fmt::format(
            "{:>3}  {:<20} {:<9} {:>7.0f}m {:>5.1f}-{:<5.1f} {:>5.1f}m {:>4} {:>4} {:>4} {:>4} {:>4} "
            "{:>6.1f}s {:>7.1f}s {:>6.1f} {:>7}\n",
            m.index, m.name, m.group, m.length, m.minWidth, m.maxWidth, m.climb, m.checkpoints, m.waypoints,
            m.boosts, m.jumps, m.loops, m.timeTrial, m.firstTimeSurvival, m.extraPositionXStart, m.triangles);
    // The same pairing holds for cars: the 8 of "topspeed" is 6 digits' room plus "/s" in the row.
    out << "\n"
        << fmt::format("{:>3}  {:<16} {:<18} {:<7} {:>6} {:>5} {:>8} {:>7} {:>6} {:>5} {:>6}\n", "car",
                       "object", "name", "model", "price", "skins", "topspeed", "accel", "steer", "grip",
                       "mass");
    for (const CarSummary& c : Content::Cars())
        out << fmt::format(
            "{:>3}  {:<16} {:<18} {:<7} {:>6} {:>5} {:>6.1f}/s {:>7.1f} {:>6.0f} {:>5.2f} {:>6.0f}\n",
            c.index, c.objectName, c.displayName, c.model, c.price, c.subSkins, c.maxSpeed, c.motorForce,
            c.steeringAngle, c.grip, c.mass);
    return 0;
}

} // namespace qv::game
