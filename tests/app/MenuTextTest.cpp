// The undo and redo menu items cut a long record name with an ellipsis, by characters, not bytes.
#include "app/core/MainFrameMenus.h"

#include <gtest/gtest.h>

TEST(MenuText, ALongNameIsCutWithAnEllipsisByCharacters)
{
    const std::string ellipsis = "\u2026";
    struct SCase {
        const char* why;
        std::string text;
        std::size_t most;
        std::string expected;
    };
    const SCase cases[] = {
        {"short: kept", "Undo Pass 3", 40, "Undo Pass 3"},
        {"exactly the limit: kept", "abcde", 5, "abcde"},
        {"one over: four kept and the ellipsis", "abcdef", 5, "abcd" + ellipsis},
        {"umlauts count once", "\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc", 5, "\u00e4\u00f6\u00fc\u00e4" + ellipsis},
        {"a space before the cut goes", "abc defgh", 5, "abc" + ellipsis},
        {"nothing allowed", "abc", 0, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CutMenuText(c.text, c.most), c.expected);
    }
    // The default limit, on the kind of name an edit of many rows gives.
    const std::string longName = "Undo Change of Roll diameter, Gap, Groove depth in passes 1 to 15";
    const std::string cut = CutMenuText(longName);
    EXPECT_EQ(cut, longName.substr(0, kMaxUndoMenuChars - 1) + ellipsis);
}
