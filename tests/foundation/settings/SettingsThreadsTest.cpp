// Worker threads read the global settings while the UI thread changes them: every copy a reader
// takes is one whole value, never a mix of an old and a new one.
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "foundation/settings/Tridesign.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(SettingsThreads, ReadersSeeWholeValuesWhileTheUiThreadChangesThem)
{
    // submin runs 1, 2 and matches the entry's index plus one, and language does the same in
    // options. A reader can tell from that one field which entry a copy claims to be and compare
    // the other fields with it.
    const CTridesign designs[] = {CTridesign(0.1, 1000.0, 1.5, 1), CTridesign(0.2, 2000.0, 0.5, 2)};
    const SGlobalSettings options[] = {SGlobalSettings{0.25f, 0, true, 1}, SGlobalSettings{0.5f, 1, false, 2}};
    SetGlobalTridesign(designs[0]);
    SetGlobalSettings(options[0]);
    // Each pair of limits written here or in the loop is exactly 10 apart. The values are small
    // whole numbers, so a reader can test upper against lower + 10.0 without a tolerance.
    SetIsoLimits(0.0, 10.0, 9);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};

    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                const CTridesign d = GetGlobalTridesign();
                const int i = d.submin - 1;
                // The range check comes first because i indexes designs; a submin outside 1 and 2
                // counts as torn at once.
                if (i < 0 || i > 1 || d.sektol != designs[i].sektol || d.trisize != designs[i].trisize ||
                    d.tanangle != designs[i].tanangle)
                    ++torn;
                const SGlobalSettings g = GetGlobalSettings();
                const int j = g.language - 1;
                if (j < 0 || j > 1 || g.light_intensity != options[j].light_intensity ||
                    g.editor_orientation != options[j].editor_orientation ||
                    g.update_check != options[j].update_check)
                    ++torn;
                const SIsoLimits limits = GetIsoColorSettings().GetLimits(9);
                if (limits.upper != limits.lower + 10.0)
                    ++torn;
                ++reads;
            }
        });
    }
    // Runs at least 2000 rounds and goes on until 100 reads are counted, so the test can't pass
    // merely because the workers started late.
    for (int n = 0; n < 2000 || reads.load() < 100; ++n) {
        SetGlobalTridesign(designs[n % 2]);
        SetGlobalSettings(options[n % 2]);
        SetIsoLimits(n, n + 10.0, 9);
        UpdateGlobalSettings([&](SGlobalSettings& s) { s = options[(n + 1) % 2]; });
    }
    stop = true;
    // The workers hold references to locals of this test, so they must end before it returns;
    // after the joins torn is final.
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(torn.load(), 0);
    ResetGlobalSettings();
}

} // namespace
