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
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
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

    // The name itself when no profile has exactly that name, else the first free "name (n)"
    // (MakeUniqueName's form). The profile at `except` does not count: a profile renamed to its
    // own name keeps it. One pass over the list notes which "name (n)" are taken, so an add is
    // linear in the list however many copies of one name it holds; only n up to the list's
    // length can matter, since one of 1 .. length + 1 is always free.
    CString UniqueName(const CString& name, std::size_t except = kNoProfile) const
    {
        const std::u16string_view base = name.Str();
        bool baseTaken = false;
        std::vector<bool> taken(m_profiles.size() + 2, false);
        for (std::size_t i = 0; i < m_profiles.size(); ++i) {
            if (i == except)
                continue;
            const std::u16string_view other = m_profiles[i].name.Str();
            if (other.size() == base.size() && SamePrefix(other, base))
                baseTaken = true;
            else if (const std::size_t n = SuffixNumber(other, base); n < taken.size())
                taken[n] = true;
        }
        if (!baseTaken)
            return name;
        std::size_t n = 1;
        while (taken[n])
            ++n;
        return CString::Format("%s (%lld)", name, static_cast<long long>(n));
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
    // Whether `text` starts with `prefix`; memcmp, which the library vectorises (the list scan
    // compares every profile's name).
    static bool SamePrefix(std::u16string_view text, std::u16string_view prefix)
    {
        return text.size() >= prefix.size() &&
               std::memcmp(text.data(), prefix.data(), prefix.size() * sizeof(char16_t)) == 0;
    }

    // n when `text` is exactly "base (n)" with n written as MakeUniqueName writes it (decimal,
    // no sign, no leading zero), else 0 (which no candidate uses).
    static std::size_t SuffixNumber(std::u16string_view text, std::u16string_view base)
    {
        constexpr std::size_t kMaxDigits = 18;
        if (text.size() < base.size() + 4 || !SamePrefix(text, base))
            return 0;
        std::u16string_view rest = text.substr(base.size());
        if (rest.substr(0, 2) != u" (" || rest.back() != u')')
            return 0;
        const std::u16string_view digits = rest.substr(2, rest.size() - 3);
        if (digits.empty() || digits.size() > kMaxDigits || digits.front() == u'0')
            return 0;
        std::size_t n = 0;
        for (const char16_t c : digits) {
            if (c < u'0' || c > u'9')
                return 0;
            n = n * 10 + static_cast<std::size_t>(c - u'0');
        }
        return n;
    }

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
