#pragma once
// A list of named settings profiles with one current profile and unique names, stored in one
// settings file under "profiles" (one child per profile, named with its name) and "current".
//
// T has the members `name` (CString) and `current` (bool or flag byte). Traits gives:
//   static T DefaultProfile();                                  the record of a new profile
//   static std::span<const SSettingsKey<T>> Keys();             the keys of a profile, both ways
//   static constexpr std::uint32_t kUnnamedNameId;              name of a new unnamed profile
//   static constexpr const char* kFileName;                     settings file, no extension
//   static constexpr const char16_t* kSaveFailure;              report of a failed save (one %s)
//   using ChangedEvent = ...;                                   event built from (kind, index)
// Change events: 0 added, 1 removed, 2 values (or name) changed, 3 current profile changed.

#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/Archive2Tree.h"
#include "foundation/settings/SettingsFile.h"
#include "foundation/settings/SettingsKeys.h"
#include "foundation/settings/SettingsStrings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

template <class T, class Traits>
class CConfigStorage {
public:
    using ChangedEvent = typename Traits::ChangedEvent;

    CConfigStorage() { Reset(); }

    // The process-wide list of this record type.
    static CConfigStorage& Instance()
    {
        static CConfigStorage list;
        return list;
    }

    // The keys of one profile from a node into the record, and back.
    static void ReadProfile(const CArchive2Node& node, T& profile) { ReadSettingsKeys(node, profile, Traits::Keys()); }
    static void WriteProfile(CArchive2Node& node, const T& profile)
    {
        WriteSettingsKeys(node, profile, Traits::Keys());
    }

    // Back to the start of the program: the default profile alone, current.
    void Reset()
    {
        m_profiles.clear();
        m_profiles.push_back(StartProfile());
    }

    std::vector<T>& Profiles() { return m_profiles; }
    const std::vector<T>& Profiles() const { return m_profiles; }
    std::size_t GetCount() const { return m_profiles.size(); }

    // The first profile with the current flag. An empty list gets the default profile; when
    // no profile is flagged, the first one becomes current.
    std::size_t GetCurrentIndex()
    {
        if (m_profiles.empty())
            m_profiles.push_back(StartProfile());
        for (std::size_t i = 0; i < m_profiles.size(); ++i)
            if (m_profiles[i].current)
                return i;
        m_profiles.front().current = true;
        return 0;
    }

    static constexpr std::size_t kNoProfile = static_cast<std::size_t>(-1);

    // The name itself when no profile has exactly that name, else the first free "name (n)".
    // The profile at `except` does not count: a profile renamed to its own name keeps it. The
    // names are hashed once per call, so finding "name (k)" costs the list's length plus k,
    // not their product.
    CString UniqueName(const CString& name, std::size_t except = kNoProfile) const
    {
        std::unordered_set<std::u16string_view> used;
        used.reserve(m_profiles.size());
        for (std::size_t i = 0; i < m_profiles.size(); ++i)
            if (i != except)
                used.insert(m_profiles[i].name.Str());
        return MakeUniqueName(name, [&used](const CString& candidate) { return used.contains(candidate.Str()); });
    }

    // Appends a copy of `source` named "Copy of <name>", or the default profile under the
    // unnamed-profile name; the name is made unique and the new profile is not current.
    T& Add(const T* source = nullptr)
    {
        const CString base = source ? FillPattern(LoadResString(IDS_COPY_OF), source->name)
                                    : LoadResString(Traits::kUnnamedNameId);
        T profile = source ? *source : Traits::DefaultProfile();
        profile.name = UniqueName(base);
        profile.current = false;
        m_profiles.push_back(std::move(profile));
        Post(PROFILE_ADDED, m_profiles.size() - 1);
        return m_profiles.back();
    }

    // Makes the profile at `index` current; false when the index is outside the list or the
    // profile is current already.
    bool Select(std::size_t index)
    {
        if (index >= m_profiles.size() || m_profiles[index].current)
            return false;
        for (T& p : m_profiles)
            p.current = false;
        m_profiles[index].current = true;
        Post(PROFILE_CURRENT, index);
        return true;
    }

    // Removes a profile that is not the current one.
    bool Remove(std::size_t index)
    {
        if (index >= m_profiles.size() || m_profiles[index].current)
            return false;
        Post(PROFILE_DELETED, index);
        m_profiles.erase(m_profiles.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }

    // Gives the profile the typed name, made unique against the other profiles.
    bool Rename(std::size_t index, const CString& name)
    {
        if (index >= m_profiles.size())
            return false;
        m_profiles[index].name = UniqueName(name, index);
        Post(PROFILE_MODIFIED, index);
        return true;
    }

    // Replaces the list by the stored profiles (when there are any) and selects the stored
    // current index; an index outside the list selects the first profile.
    void Load(const CArchive2Node& root)
    {
        const CArchive2Node* stored = root.GetChild("profiles");
        if (stored && !stored->Children().empty()) {
            m_profiles.clear();
            for (const auto& [key, node] : stored->Children()) {
                T& profile = Add();
                ReadProfile(node, profile);
                profile.name = FromSettingsKey(key);
            }
        }
        const auto current = static_cast<std::uint32_t>(root.GetInt("current", 0));
        Select(current < m_profiles.size() ? current : 0);
    }

    // The list and its current profile into a tree.
    void Write(CArchive2Node& root)
    {
        const std::size_t current = GetCurrentIndex();
        CArchive2Node& stored = root.GetOrAddChild("profiles");
        for (const T& p : m_profiles)
            WriteProfile(stored.GetOrAddChild(ToSettingsKey(p.name)), p);
        // The file orders profiles by name, and loading appends them in that order: store the
        // current profile's place in that order, so the same profile is current next time.
        root.SetInt("current", ChildPosition(stored, ToSettingsKey(m_profiles[current].name)));
    }

    // Writes the settings file; raises CArchive2Exception when it cannot be written.
    void Save()
    {
        CArchive2Node root;
        Write(root);
        SaveSettingsFile(CString(Traits::kFileName), root);
    }

    // The same, but a failure is reported on the output with the traits' report.
    bool SaveReporting()
    {
        return SaveSettingsFileReporting(
            CString(Traits::kFileName), [this](CArchive2Node& root) { Write(root); }, CString(Traits::kSaveFailure));
    }

    // Calls `save` for every change event of this list, for as long as the token lives.
    static CEventHandlerToken AddSaveOnChangeHandler(std::function<void()> save)
    {
        return CEventHandlerToken(
            CEventManager::AddHandler<ChangedEvent>([save = std::move(save)](ChangedEvent*) { save(); }));
    }

private:
    static T StartProfile()
    {
        T profile = Traits::DefaultProfile();
        profile.current = true;
        return profile;
    }

    static void Post(EProfileChange kind, std::size_t index)
    {
        CEventManager::PostEvent(std::make_unique<ChangedEvent>(kind, static_cast<std::uint64_t>(index)));
    }

    std::vector<T> m_profiles;
};
