#pragma once
// What the pages of the three profile lists (3D export, drawing export, mass-distribution
// settings) share: the page holds the index of its profile in the process-wide list (an index
// outside the list shows no rows and ignores edits and commands), the rows "Name" (5) and
// "Current" (6) at the top, the toolbar commands new (20250), delete (20251) and copy (20252),
// and the common course of an edit: copy the record, change one field, write it back, post
// kind 2 of the list's event. Every event is posted (delivered in the next idle pass).
//
// A page class gives (static): Storage& List(); its caption, toolbar and group caption ids;
// Add(const T* source) for the new and copy tasks; Remove(index) for the delete task; and
// (virtual) the rows below the group and how a row changes the record.

#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/StringTable.h"
#include "inspector/CadUI.h"
#include "inspector/PropertyGrid.h"
#include "inspector/SelectedTolmirObject.h"
#include "inspector/SettingsRules.h"

#include <cstdint>
#include <memory>

inline constexpr std::uint32_t ID_PROFILE_NEW = 20250;
inline constexpr std::uint32_t ID_PROFILE_DELETE = 20251;
inline constexpr std::uint32_t ID_PROFILE_COPY = 20252;
inline constexpr std::uint64_t ID_PROFILE_NAME = 5;
inline constexpr std::uint64_t ID_PROFILE_CURRENT = 6;

template <class Page, class Storage>
class CSelectedProfile : public CSelectedTolmirObject {
public:
    using Record = std::remove_reference_t<decltype(std::declval<Storage&>().Profiles().front())>;

    explicit CSelectedProfile(std::uint64_t index) : m_index(index) {}

    std::uint64_t GetIndex() const { return m_index; }
    bool IsValid() const { return m_index < Page::List().GetCount(); }
    std::uint32_t GetToolbarID() override { return Page::kToolbarId; }
    void GetName(CString& caption) override { caption = LoadResString(Page::kCaptionId); }

    void FillPropertyGrid() override
    {
        if (!m_pGrid || !IsValid())
            return;
        const Record& record = Page::List().Profiles()[m_index];
        auto group = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(Page::kGroupId, nullptr));
        group->Expand();
        auto name = std::make_unique<CPropertyItem>(CString(u"Name"), PropertyValue(record.name), CString(),
                                                    ID_PROFILE_NAME);
        group->AddSubItem(std::move(name));
        CPropertyGrid::AddCheckboxStr(CString(u"Current"), CString(), CString(), record.current ? 1 : 0,
                                      ID_PROFILE_CURRENT, group.get());
        CPropertyItem* general = m_pGrid->AddProperty(std::move(group));
        static_cast<Page*>(this)->AddRows(general, record);
    }

    std::uint32_t OnPropertyChanged(CPropertyItem* row) override
    {
        if (!row || !IsValid())
            return 0;
        Storage& list = Page::List();
        switch (row->GetData()) {
        case ID_PROFILE_NAME: {
            // Unique among the other profiles: typing a profile's own name keeps it.
            Record copy = list.Profiles()[m_index];
            copy.name = list.UniqueName(RowText(*row), m_index);
            row->SetValue(copy.name);
            list.Profiles()[m_index] = std::move(copy);
            Post(PROFILE_MODIFIED);
            static_cast<Page*>(this)->AfterStore();
            return 0;
        }
        case ID_PROFILE_CURRENT:
            // Cleared flags everywhere, this one set, kind 3; nothing when it is current already.
            list.Select(m_index);
            row->SetValue(std::int32_t{1});
            static_cast<Page*>(this)->AfterStore();
            return 0;
        default:
            break;
        }
        Record copy = list.Profiles()[m_index];
        std::uint32_t hint = 0;
        if (!static_cast<Page*>(this)->ApplyRow(*row, copy, hint))
            return 0;
        list.Profiles()[m_index] = std::move(copy);
        static_cast<Page*>(this)->AfterStore();
        Post(PROFILE_MODIFIED);
        static_cast<Page*>(this)->AfterPost(*row);
        return hint;
    }

    std::int64_t OnCommand(std::uint32_t id) override
    {
        if (!IsValid())
            return 0;
        switch (id) {
        case ID_PROFILE_NEW:
            QueueAdd(false);
            break;
        case ID_PROFILE_COPY:
            QueueAdd(true);
            break;
        case ID_PROFILE_DELETE: {
            if (IsCurrentEntry())
                break;
            const std::uint64_t index = m_index;
            RunOnMainThread([index] { Page::Remove(index); });
            // Last step: this page is deleted here and nothing of it is used afterwards.
            if (m_pCadUI)
                m_pCadUI->SetSelectedObject(nullptr);
            break;
        }
        default:
            break;
        }
        return 0;
    }

    void OnUpdateCommandUI(SCommandState& state) override
    {
        if (state.id == ID_PROFILE_DELETE)
            state.enabled = IsValid() && !IsCurrentEntry();
    }

protected:
    // Hooks a page may replace (statically).
    void AfterStore() {}
    void AfterPost(CPropertyItem& /*row*/) {}

    bool IsCurrentEntry() const { return Page::List().Profiles()[m_index].current; }

    void Post(EProfileChange kind) const
    {
        CEventManager::PostEvent(std::make_unique<typename Storage::ChangedEvent>(kind, m_index));
    }

private:
    // The add runs in the next idle pass; the page of the new profile is shown only while this
    // showing of this page is still current, so a page the user opened meanwhile stays.
    void QueueAdd(bool copy)
    {
        std::weak_ptr<CCadUI*> token = m_pCadUI ? m_pCadUI->CurrentPageToken() : std::weak_ptr<CCadUI*>();
        const std::uint64_t index = m_index;
        RunOnMainThread([token, index, copy] {
            Storage& list = Page::List();
            if (copy && index >= list.GetCount())
                return;
            if (copy) {
                const Record source = list.Profiles()[index];
                Page::Add(&source);
            } else {
                Page::Add(nullptr);
            }
            if (std::shared_ptr<CCadUI*> alive = token.lock())
                (*alive)->SetSelectedObject(std::make_unique<Page>(list.GetCount() - 1));
        });
    }

    std::uint64_t m_index;
};
