// A project shows itself in a view kind through the shell: its first view becomes the active
// one when another project's view is active, then that view switches to the kind.
#include "DocFixtures.h"

namespace {

struct CViewShell final : doctest::CFakeShell {
    CTolmirDoc* active = nullptr;
    CTolmirDoc* activatable = nullptr; // the document whose view can be activated
    std::vector<std::int32_t> kinds;
    CTolmirDoc* GetActiveViewDocument() override { return active; }
    void ActivateFirstView(CTolmirDoc& doc) override
    {
        if (&doc == activatable)
            active = &doc;
    }
    void SetActiveViewMode(const SViewDescriptor& desc) override { kinds.push_back(desc.nKind); }
};

} // namespace

TEST(ShowInView, ActivatesTheDocumentsViewThenSwitchesItsKind)
{
    CViewShell shell;
    SetDocumentShell(&shell);
    CTolmirDoc doc, other;
    const SViewDescriptor massDist{5, 0x84, nullptr};

    shell.active = &other;
    shell.activatable = &doc;
    doc.ShowInView(massDist);
    EXPECT_EQ(shell.active, &doc);
    EXPECT_EQ(shell.kinds, std::vector<std::int32_t>{5});

    // A document without a view that could be activated switches nothing.
    shell.active = &doc;
    shell.activatable = nullptr;
    other.ShowInView(massDist);
    EXPECT_EQ(shell.kinds.size(), 1u);
    SetDocumentShell(nullptr);
}
