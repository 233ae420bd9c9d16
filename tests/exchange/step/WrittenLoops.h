#pragma once

// The edge loops of a written STEP file and whether each is continuous: the end vertex of every
// oriented edge is the start vertex of the next one, the last ending where the first starts.

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace step_test {

// The EDGE_LOOPs of the file whose oriented edges do not join end to start, by number with
// the vertices where they part ("#loop: #end != #start"); empty when every loop is continuous.
inline std::vector<std::string> BrokenLoops(const std::string& file)
{
    std::string text;
    for (char c : file)
        if (c != '\r' && c != '\n')
            text += c;
    struct SEnds {
        std::string start, end;
    };
    std::map<std::string, SEnds> edges;
    std::vector<std::pair<std::string, std::vector<std::string>>> loops;
    const std::regex record("#([0-9]+)=([A-Z_0-9]*)\\(([^;]*)\\);");
    const std::regex edgeCurve("^'[^']*',#([0-9]+),#([0-9]+),#[0-9]+,\\.[TF]\\.$");
    const std::regex orientedEdge("^'[^']*',\\*,\\*,#([0-9]+),\\.(T|F)\\.$");
    const std::regex reference("#([0-9]+)");
    std::map<std::string, std::pair<std::string, bool>> orientedOf; // edge and sense
    for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it) {
        const std::string number = (*it)[1], keyword = (*it)[2], body = (*it)[3];
        std::smatch m;
        if (keyword == "EDGE_CURVE" && std::regex_match(body, m, edgeCurve)) {
            edges[number] = {m[1], m[2]};
        } else if (keyword == "ORIENTED_EDGE" && std::regex_match(body, m, orientedEdge)) {
            orientedOf[number] = {m[1], m[2] == "T"};
        } else if (keyword == "EDGE_LOOP") {
            std::vector<std::string> members;
            for (auto r = std::sregex_iterator(body.begin(), body.end(), reference); r != std::sregex_iterator(); ++r)
                members.push_back((*r)[1]);
            loops.emplace_back(number, std::move(members));
        }
    }
    std::vector<std::string> broken;
    for (const auto& [number, members] : loops) {
        std::vector<SEnds> runs;
        for (const std::string& o : members) {
            const auto use = orientedOf.find(o);
            const auto edge = use == orientedOf.end() ? edges.end() : edges.find(use->second.first);
            if (edge == edges.end()) {
                broken.push_back("#" + number + ": #" + o + " is no oriented edge of an edge curve");
                runs.clear();
                break;
            }
            runs.push_back(use->second.second ? edge->second : SEnds{edge->second.end, edge->second.start});
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const SEnds& next = runs[(i + 1) % runs.size()];
            if (runs[i].end != next.start) {
                broken.push_back("#" + number + ": #" + runs[i].end + " != #" + next.start);
                break;
            }
        }
    }
    return broken;
}

} // namespace step_test
