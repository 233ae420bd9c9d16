/*
 * Builds a complete fixed-column IGES file as one string, in the section order S, G, D, P, T.
 * TrimmedSurfaces first collects the entries with their parameter text, then writes the P records
 * into a buffer of their own, because a directory entry has to state where its parameters start
 * and how many records they take. Each line is laid out by Record, and the sequence numbers run on
 * within a section.
 */
#pragma once
// Generated IGES files for the reader benchmarks: trimmed B-spline surfaces (128) each bounded by
// a 142 whose parameter curve is a composite (102) of four degree-1 126 lines; eight entries a
// surface. The P data follow the directory order or run against it.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace benchiges {

// Columns 1 to 72 hold the data, 73 the section letter, 74 to 80 the sequence number. Longer data
// is cut, and dePointer counts only for P.
inline void Record(std::string& out, const std::string& data, char letter, int seq, int dePointer = 0)
{
    char tail[32];
    std::string r = data;
    if (letter == 'P') {
        r.resize(64, ' ');
        std::snprintf(tail, sizeof tail, " %7d", dePointer);
        r += tail;
    }
    r.resize(72, ' ');
    std::snprintf(tail, sizeof tail, "%c%7d\n", letter, seq);
    out += r;
    out += tail;
}

// Cut behind the last delimiter that fits in 64 columns.
inline int Parameters(std::string& out, const std::string& text, int& seq, int dePointer)
{
    int records = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = std::min<std::size_t>(64, text.size() - i);
        // The last piece is taken whole. An earlier one ends on a delimiter so that no number is
        // split over two records, or at 64 columns if it has none.
        if (i + n < text.size()) {
            const std::size_t cut = text.substr(i, n).find_last_of(",;");
            if (cut != std::string::npos)
                n = cut + 1;
        }
        Record(out, text.substr(i, n), 'P', ++seq, dePointer);
        i += n;
        ++records;
    }
    return records;
}

inline std::string Num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// A file of `surfaces` trimmed surfaces (8 entries each).
inline std::string TrimmedSurfaces(int surfaces, bool reverseParameters)
{
    struct SEntry {
        int type;
        std::string params;
        bool dependent;
    };
    std::vector<SEntry> entries;
    entries.reserve(static_cast<std::size_t>(surfaces) * 8);
    for (int s = 0; s < surfaces; ++s) {
        const int base = static_cast<int>(entries.size());
        const auto de = [base](int k) { return std::to_string(2 * (base + k) + 1); };
        const double x = 20.0 * (s % 100), y = 20.0 * (s / 100);
        std::string net = "128,1,1,1,1,0,0,1,0,0,0.,0.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1.,";
        net += Num(x) + "," + Num(y) + ",0.," + Num(x + 10) + "," + Num(y) + ",0.," + Num(x) + "," + Num(y + 10) + ",1.," +
               Num(x + 10) + "," + Num(y + 10) + ",1.,0.,1.,0.,1.;";
        entries.push_back({128, net, true});
        // The first corner is repeated so that line k can run from c[k] to c[k + 1] and the fourth
        // closes the loop.
        const double c[5][2] = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}};
        for (int k = 0; k < 4; ++k)
            entries.push_back({126,
                               "126,1,1,0,0,1,0,0.,0.,1.,1.,1.,1.," + Num(c[k][0]) + "," + Num(c[k][1]) + ",0.," +
                                   Num(c[k + 1][0]) + "," + Num(c[k + 1][1]) + ",0.,0.,1.,0.,0.,1.;",
                               true});
        entries.push_back({102, "102,4," + de(1) + "," + de(2) + "," + de(3) + "," + de(4) + ";", true});
        entries.push_back({142, "142,1," + de(0) + "," + de(5) + ",0,1;", true});
        entries.push_back({144, "144," + de(0) + ",1,0," + de(6) + ";", false});
    }
    std::string out;
    Record(out, "generated benchmark file", 'S', 1);
    int g = 0;
    Record(out, "1H,,1H;,4HBENC,8HBENC.IGS,4HTOOL,4HPREP,32,38,6,308,15,4HBENC,1.0,2,2HMM,", 'G', ++g);
    Record(out, "1,0.01,13H261215.013000,0.001,1000.0,4HNAME,4HCORP,11,0,15H20261215.013000;", 'G', ++g);
    const std::size_t n = entries.size();
    // Indexed by entry, not by writing order, since the directory is written in entry order.
    std::vector<int> first(n), count(n);
    std::string p;
    int pseq = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = reverseParameters ? n - 1 - k : k;
        first[i] = pseq + 1;
        count[i] = Parameters(p, entries[i].params, pseq, static_cast<int>(2 * i + 1));
    }
    int d = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char r1[96], r2[96];
        std::snprintf(r1, sizeof r1, "%8d%8d%8d%8d%8d%8d%8d%8d%8s", entries[i].type, first[i], 0, 0, 0, 0, 0, 0,
                      entries[i].dependent ? "00010000" : "00000000");
        std::snprintf(r2, sizeof r2, "%8d%8d%8d%8d%8d", entries[i].type, 0, 0, count[i], 0);
        Record(out, r1, 'D', ++d);
        Record(out, r2, 'D', ++d);
    }
    out += p;
    char t[80];
    std::snprintf(t, sizeof t, "S%7dG%7dD%7dP%7d", 1, g, d, pseq);
    Record(out, t, 'T', 1);
    return out;
}

} // namespace benchiges
