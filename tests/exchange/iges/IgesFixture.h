#pragma once
// Small IGES files built by hand for the reader's tests: records padded to 80 columns and
// numbered per section, directory entries field by field, parameter data cut into 64-column
// pieces (a token may run on into the next record, as the format allows).

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace iges_fixture {

// One record: the data padded to `width` columns, then (P records) a blank and the directory
// pointer in columns 66-72, the section letter and the sequence number.
inline std::string Record(const std::string& data, char letter, int seq, int dePointer = 0)
{
    std::string r = data;
    if (letter == 'P') {
        r.resize(64, ' ');
        char tail[16];
        std::snprintf(tail, sizeof tail, " %7d", dePointer);
        r += tail;
    }
    r.resize(72, ' ');
    char number[16];
    std::snprintf(number, sizeof number, "%c%7d", letter, seq);
    return r + number + "\n";
}

// A text cut into records of `width` data columns: behind the last ',' or ';' that fits, as
// writers break, or anywhere with `anywhere` (a token then runs on into the next record).
inline std::string Section(const std::string& text, char letter, int width, int& seq, int dePointer = 0,
                           bool anywhere = false)
{
    std::string out;
    const std::size_t w = static_cast<std::size_t>(width);
    std::size_t i = 0;
    do {
        std::size_t n = std::min(w, text.size() - i);
        if (!anywhere && i + n < text.size()) {
            const std::size_t cut = text.substr(i, n).find_last_of(",;");
            if (cut != std::string::npos)
                n = cut + 1;
        }
        out += Record(text.substr(i, n), letter, ++seq, dePointer);
        i += n;
    } while (i < text.size());
    return out;
}

inline std::string Global(const std::string& delimiters = "1H,,1H;,", int unitFlag = 2, const std::string& unitName = "2HMM")
{
    return delimiters + "4HTEST,8HTEST.IGS,4HTOOL,4HPREP,32,38,6,308,15,4HTEST,1.0," + std::to_string(unitFlag) + "," +
           unitName + ",1,0.01,13H261215.013000,0.001,1000.0,4HNAME,4HCORP,11,0,15H20261215.013000;";
}

struct SEntity {
    int type = 0;
    std::string parameters;     // "116,1.,2.,3.;" (the type first, as in a file)
    int transformation = 0;     // DE field 7, a pointer
    std::string status = "00000000";
    int colour = 0;
    int form = 0;
    std::string label;
    int subscript = 0;
    int lineCount = -1;         // -1: the real count
};

inline SEntity Entity(int type, std::string parameters)
{
    SEntity e;
    e.type = type;
    e.parameters = std::move(parameters);
    return e;
}

struct SFile {
    std::string global = Global();
    std::vector<SEntity> entities;
    bool reverseParameters = false; // P data of the last entity first

    std::string Build() const
    {
        int s = 0, g = 0, d = 0, p = 0;
        std::string out = Record("hand-built test file", 'S', ++s);
        out += Section(global, 'G', 72, g);
        // Parameter blocks first, to know their sequence numbers.
        std::vector<int> first(entities.size()), count(entities.size());
        std::vector<std::string> blocks(entities.size());
        std::vector<std::size_t> order(entities.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = reverseParameters ? order.size() - 1 - i : i;
        std::string pSection;
        for (std::size_t i : order) {
            const int before = p;
            first[i] = p + 1;
            pSection += Section(entities[i].parameters, 'P', 64, p, static_cast<int>(2 * i + 1));
            count[i] = p - before;
        }
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const SEntity& e = entities[i];
            char r1[128], r2[128];
            std::snprintf(r1, sizeof r1, "%8d%8d%8d%8d%8d%8d%8d%8d%-8.8s", e.type, first[i], 0, 0, 0, 0, e.transformation, 0,
                          e.status.c_str());
            std::snprintf(r2, sizeof r2, "%8d%8d%8d%8d%8d%8s%8s%8.8s%8d", e.type, 0, e.colour,
                          e.lineCount < 0 ? count[i] : e.lineCount, e.form, "", "", e.label.c_str(), e.subscript);
            out += Record(r1, 'D', ++d);
            out += Record(r2, 'D', ++d);
        }
        out += pSection;
        char t[80];
        std::snprintf(t, sizeof t, "S%7dG%7dD%7dP%7d", s, g, d, p);
        out += Record(t, 'T', 1);
        return out;
    }
};

} // namespace iges_fixture
