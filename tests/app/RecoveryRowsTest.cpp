// The rows of the recovery dialog: what each column shows for a copy the index describes, one
// of a project never saved, one the index lost and a saved project opened again from its file.

#include "app/core/RecoveryRows.h"

#include <gtest/gtest.h>

TEST(RecoveryRows, ShowTitleFileAndTimeWithATextForWhatIsNotKnown)
{
    SRecoveryCopy saved;
    saved.file = "/state/recovery/session-abc123/1.prj";
    saved.original = "/home/u/plans/Übergang 3.prj";
    saved.title = CString("Übergang 3.prj");
    saved.savedAt = 1700000000;
    saved.described = true;
    SRecoveryCopy untitled = saved;
    untitled.original.clear();
    untitled.title = CString("Untitled");
    SRecoveryCopy lost;
    lost.file = "/state/recovery/session-abc123/7.prj";
    SRecoveryCopy reopen = saved; // saved, without changes: opened again from its file
    reopen.hasCopy = false;
    reopen.savedAt = 0;

    const std::vector<SRecoveryRow> rows = RecoveryRows({saved, untitled, lost, reopen});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].project.ToUtf8(), "Übergang 3.prj");
    EXPECT_EQ(rows[0].file.ToUtf8(), "/home/u/plans/Übergang 3.prj");
    const std::string time = rows[0].savedAt.ToUtf8();
    ASSERT_EQ(time.size(), 16u) << time;
    EXPECT_EQ(time.substr(0, 3), "202") << time;
    EXPECT_EQ(time[4], '-');
    EXPECT_EQ(time[13], ':');
    EXPECT_EQ(rows[1].file.ToUtf8(), "(never saved)");
    EXPECT_EQ(rows[2].project.ToUtf8(), "7.prj");
    EXPECT_EQ(rows[2].file.ToUtf8(), "(unknown)");
    EXPECT_EQ(rows[2].savedAt.ToUtf8(), "(unknown)");
    EXPECT_EQ(rows[3].file.ToUtf8(), "/home/u/plans/Übergang 3.prj");
    EXPECT_EQ(rows[3].savedAt.ToUtf8(), "(saved: opens its file)");
}
