/*
 * Exercises the link between an inspector page and its document: how row ids are packed, how a
 * cross-section row is made, which pages learn their document, and when a page stops hearing
 * events. Two small page classes differ in IsDocumentPage, and a bare frame shows them through
 * SetSelectedObject. SendEvent delivers at once, so the counter a page increments can be checked
 * right after it without an idle pass.
 */
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "inspector/CadUI.h"
#include "inspector/PropertiesPane.h"
#include "inspector/PropertyItem.h"
#include "inspector/SelectedTolmirObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CBareUI : public CCadUI {
public:
    // hints is declared after pane, so it does not exist yet while the pane is constructed; the
    // pane's constructor must not trigger a view update.
    CBareUI() : pane(*this) {}
    CPropertiesPane* GetPropertiesWnd() override { return &pane; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    void UpdateAllDocumentViews(std::int32_t hint) override { hints.push_back(hint); }
    CPropertiesPane pane;
    std::vector<std::int32_t> hints;
};

// A page of a project that counts the document events it hears.
class CDocPage : public CSelectedTolmirObject {
public:
    explicit CDocPage(int& heard) : m_heard(heard) {}
    bool IsDocumentPage() const override { return true; }
    void SetObject(void* object) override
    {
        CSelectedTolmirObject::SetObject(object);
        // The handler captures this, so it must not outlive the page. KeepHandler ties the
        // subscription to the page's lifetime.
        KeepHandler(CEventManager::AddHandler<CDocChangedEvent>([this](CDocChangedEvent*) { ++m_heard; }));
    }

private:
    int& m_heard;
};

// Keeps the base's answer to IsDocumentPage. It is handed a document like the other page and must
// still report none.
class CSettingsPage : public CSelectedTolmirObject {};

} // namespace

TEST(SelectedTolmirObject, RowIdsCarryIndexAndKindAndRefuseNegativeIndices)
{
    struct SCase {
        std::int32_t index;
        std::uint16_t kind;
    };
    // 0x7FFF is the largest index that leaves bit 31 clear above a 16-bit kind, and 0xFFFF fills
    // every kind bit, so an overlap between the two would show.
    for (const SCase c : {SCase{0, 157}, SCase{5, 158}, SCase{0x7FFF, 0xFFFF}}) {
        SCOPED_TRACE(c.index);
        const std::uint64_t id = CSelectedTolmirObject::MakeRowId(c.index, c.kind);
        EXPECT_EQ(CSelectedTolmirObject::RowKind(id), c.kind);
        EXPECT_EQ(CSelectedTolmirObject::RowIndex(id), c.index);
    }
    // Bit 31 set reads as a negative index: refused.
    EXPECT_FALSE(CSelectedTolmirObject::RowIndex(0xFFFF0000ull | 157).has_value());
    EXPECT_FALSE(CSelectedTolmirObject::RowIndex(CSelectedTolmirObject::MakeRowId(-1, 157)).has_value());
}

TEST(SelectedTolmirObject, CrossSectionRowTakesTheLowBitsOfTheShapeAndJoinsItsParent)
{
    CPropertyItem group(CString("group"));
    // 0x35 is binary 110101. The row shows code 5, so the higher bits must be dropped before the
    // name is looked up.
    CCrossSectionProperty* row = CSelectedTolmirObject::AddCrossSectionTypeProperty(0x35, &group);
    ASSERT_EQ(group.GetSubItemsCount(), 1);
    EXPECT_EQ(row->GetData(), 26u);
    EXPECT_EQ(row->GetName().ToUtf8(), "Type");
    EXPECT_EQ(row->FormatValue().ToUtf8(), "Rectangle"); // code 5
    // With no parent to take the row, the caller owns it.
    std::unique_ptr<CCrossSectionProperty> alone(CSelectedTolmirObject::AddCrossSectionTypeProperty(1, nullptr));
    EXPECT_EQ(alone->FormatValue().ToUtf8(), "Circle");
}

TEST(SelectedTolmirObject, DocumentPagesStampTheirDocumentAndSettingsPagesNothing)
{
    CTolmirDoc doc;
    CBareUI ui;
    int heard = 0;
    ui.SetSelectedObject(std::make_unique<CDocPage>(heard), static_cast<void*>(&doc));
    EXPECT_EQ(ui.GetSelectedObject()->GetDocument(), &doc);
    EXPECT_EQ(doc.GetChangeStamp(), 0);
    // A hint of 0 marks the document as changed but asks for no view update, so the stamp moves
    // and hints stays empty.
    ui.OnDocumentDataChanged(0);
    EXPECT_NE(doc.GetChangeStamp(), 0) << "hint 0 still stamps";
    EXPECT_TRUE(ui.hints.empty());

    ui.SetSelectedObject(std::make_unique<CSettingsPage>(), static_cast<void*>(&doc));
    EXPECT_EQ(ui.GetSelectedObject()->GetDocument(), nullptr);
    EXPECT_EQ(ui.GetSelectedObject()->GetDocumentChangeStamp(), nullptr);
}

TEST(SelectedTolmirObject, SubscriptionsEndWithThePage)
{
    CTolmirDoc doc;
    CBareUI ui;
    int heard = 0;
    ui.SetSelectedObject(std::make_unique<CDocPage>(heard), static_cast<void*>(&doc));
    CEventManager::SendEvent(CDocChangedEvent(&doc, CDocChangedEvent::KIND_GEOMETRY));
    EXPECT_EQ(heard, 1);
    // Replacing the page with null destroys it and its subscription. The counter is a local of the
    // test, so it can still be read afterwards.
    ui.SetSelectedObject(nullptr);
    CEventManager::SendEvent(CDocChangedEvent(&doc, CDocChangedEvent::KIND_GEOMETRY));
    EXPECT_EQ(heard, 1);
}

TEST(SelectedTolmirObject, PagesHaveRuntimeClassRecords)
{
    EXPECT_TRUE(RUNTIME_CLASS(CSelectedTolmirObject)->IsDerivedFrom(RUNTIME_CLASS(CSelectedObject)));
    // CSettingsPage declares no runtime class record of its own, so IsKindOf answers through the
    // record it inherits.
    CSettingsPage page;
    EXPECT_TRUE(page.IsKindOf(RUNTIME_CLASS(CSelectedTolmirObject)));
}
