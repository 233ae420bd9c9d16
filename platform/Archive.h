#pragma once
// Reader and writer of the framework's binary archive, the form of project files shared with
// the earlier Windows versions. Everything is little-endian:
//   strings  0xFF 0xFFFE, the length in UTF-16 units (1 byte below 0xFF; else 0xFF and 16 bits
//            below 0xFFFE; else 0xFFFF and 32 bits; else 0xFFFFFFFF and 64 bits), the units.
//            Older files hold 8-bit (Windows-1252) strings without the 0xFFFE marker.
//   counts   16 bits below 0xFFFF; else 0xFFFF and 32 bits; else 0xFFFFFFFF and 64 bits.
//   objects  0x0000 null; 0xFFFF, schema, name length, ASCII name, data for a new class;
//            0x8000 | index for a known class followed by a new object's data; the index
//            of an object already seen. Indices from 0x7FFF on are 0x7FFF and 32 bits
//            (with 0x80000000 for classes). Classes and objects share one counter from 1.
// Project files come from outside: every read is checked, and damaged data ends in a
// CArchiveException, never in a crash, a hang or an allocation the data cannot back.

#include "platform/ArchiveException.h"
#include "platform/CString.h"
#include "platform/DocumentVersion.h"
#include "platform/RuntimeClass.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace platform {
class CSafeFile;
}

class CArchive {
public:
    enum Mode : std::uint32_t { store = 0, load = 1 };

    // In memory: storing collects the bytes (GetData, Detach); loading reads nothing.
    explicit CArchive(Mode mode = store);
    // Loads from bytes that the caller keeps alive while the archive reads them.
    explicit CArchive(std::span<const std::uint8_t> bytes);
    // On a file. Storing writes a temporary file beside the target and renames it over the
    // target in Close; an archive destroyed without Close leaves the target untouched.
    CArchive(const std::filesystem::path& path, Mode mode);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }

    // Flushes; for a stored file, commits it under its name. Further use is an error.
    void Close();
    // Drops a stored file without touching the target.
    void Abort();
    void Flush();

    // The bytes stored so far (memory archives) and taking them over.
    const std::vector<std::uint8_t>& GetData() const
    {
        m_out.resize(m_outLength); // drops the spare room; the next write grows it again
        return m_out;
    }
    std::vector<std::uint8_t> Detach();

    // Bytes not yet read (loading).
    std::uint64_t GetBytesLeft() const { return static_cast<std::uint64_t>(m_end - m_cur) + m_sourceLeft; }
    // Throws endOfFile unless at least n bytes are left.
    void EnsureAvailable(std::uint64_t n) const;
    // Puts back the last bytes read (at most 16), so that the next read returns them again.
    void Unread(std::size_t n);

    // Raw blocks. Read returns the bytes actually read (fewer at the end of the data);
    // ReadExact throws endOfFile instead.
    void Write(const void* data, std::size_t n);
    std::size_t Read(void* data, std::size_t n);
    void ReadExact(void* data, std::size_t n);

    // Fixed-width values. `long` and `wchar_t` differ in width between the platforms:
    // write std::int32_t / char16_t instead.
    CArchive& operator<<(std::int8_t v) { return Put(v); }
    CArchive& operator<<(std::uint8_t v) { return Put(v); }
    CArchive& operator<<(char v) { return Put(v); }
    CArchive& operator<<(std::int16_t v) { return Put(v); }
    CArchive& operator<<(std::uint16_t v) { return Put(v); }
    CArchive& operator<<(char16_t v) { return Put(v); }
    CArchive& operator<<(std::int32_t v) { return Put(v); }
    CArchive& operator<<(std::uint32_t v) { return Put(v); }
    CArchive& operator<<(std::int64_t v) { return Put(v); }
    CArchive& operator<<(std::uint64_t v) { return Put(v); }
    CArchive& operator<<(float v) { return Put(v); }
    CArchive& operator<<(double v) { return Put(v); }
    CArchive& operator<<(bool v) { return Put(static_cast<std::uint8_t>(v ? 1 : 0)); } // one byte
    CArchive& operator<<(wchar_t) = delete;
    CArchive& operator<<(long double) = delete;

    CArchive& operator>>(std::int8_t& v) { return Get(v); }
    CArchive& operator>>(std::uint8_t& v) { return Get(v); }
    CArchive& operator>>(char& v) { return Get(v); }
    CArchive& operator>>(std::int16_t& v) { return Get(v); }
    CArchive& operator>>(std::uint16_t& v) { return Get(v); }
    CArchive& operator>>(char16_t& v) { return Get(v); }
    CArchive& operator>>(std::int32_t& v) { return Get(v); }
    CArchive& operator>>(std::uint32_t& v) { return Get(v); }
    CArchive& operator>>(std::int64_t& v) { return Get(v); }
    CArchive& operator>>(std::uint64_t& v) { return Get(v); }
    CArchive& operator>>(float& v) { return Get(v); }
    CArchive& operator>>(double& v) { return Get(v); }
    CArchive& operator>>(bool& v);
    CArchive& operator>>(wchar_t&) = delete;
    CArchive& operator>>(long double&) = delete;

    // Counts of the elements that follow. Reading checks that the data left can hold
    // `count * minElementBytes` bytes (endOfFile otherwise), so that no caller sizes a
    // container from a damaged count.
    void WriteCount(std::uint64_t count);
    std::uint64_t ReadCount(std::uint64_t minElementBytes = 1);

    // Strings (always written in the UTF-16 form).
    void WriteCString(const CString& s);
    CString ReadCString();
    CArchive& operator<<(const CString& s) { WriteCString(s); return *this; }
    CArchive& operator>>(CString& s) { s = ReadCString(); return *this; }

    // Objects with class tags. Writing the same object twice writes a reference to it.
    void WriteObject(const CObject* obj);
    // An object of the expected class (or derived from it; null accepts any class) or null.
    // A reference to an object loaded before returns that object again: the caller shares it.
    CObject* ReadObject(const CRuntimeClass* expected);
    // An object that the caller owns: a reference to an object loaded before is refused
    // (badIndex), and so is any later reference to this one, since the caller may delete it.
    std::unique_ptr<CObject> ReadOwnedObject(const CRuntimeClass* expected);
    template <class T>
    T* ReadObjectAs()
    {
        return static_cast<T*>(ReadObject(T::GetThisClass()));
    }
    template <class T>
    std::unique_ptr<T> ReadOwnedObjectAs()
    {
        return std::unique_ptr<T>(static_cast<T*>(ReadOwnedObject(T::GetThisClass()).release()));
    }
    // The stored schema of the object whose data is being read (versionable classes).
    std::uint32_t GetObjectSchema() const { return m_objectSchema; }

    const std::string& GetFileName() const { return m_fileName; }

    // The document version in force for this archive's data, which serializers compare with
    // their own thresholds. It travels with the archive, not with the process, so that two
    // archives read at once (on worker threads) each see their own file's version. Every
    // archive starts at CURRENT_DOCUMENT_VERSION, the version written and the one of in-memory
    // copies; the project-file reader sets the file's version once it has read the header.
    std::uint16_t GetDocumentVersion() const { return m_documentVersion; }
    void SetDocumentVersion(std::uint16_t version) { m_documentVersion = version; }

    // While a finite-numbers scope is open, every double and float written or read must be
    // finite: writing or reading NaN or an infinity ends in notFinite. Records whose numbers
    // are all measures (the pass plan) read under it, so that a damaged number is refused like
    // any other damaged data, and write under it, so that what is written can be read back.
    // Scopes nest. The message names the value: the record of the innermost scope that names
    // one, the class of the innermost object being written or read, the value's place among
    // that object's own numbers (from 1, nested objects not counted) and what it is, e.g.
    // "value 4 of CSchablonenbau in the sheet is NaN".
    class CFiniteScope {
    public:
        // `record` (a text that outlives the scope, or null) names the data in messages.
        explicit CFiniteScope(CArchive& ar, const char* record = nullptr) : m_ar(ar), m_outerRecord(ar.m_finiteRecord)
        {
            ++m_ar.m_finiteDepth;
            if (record)
                m_ar.m_finiteRecord = record;
        }
        ~CFiniteScope()
        {
            --m_ar.m_finiteDepth;
            m_ar.m_finiteRecord = m_outerRecord;
        }
        CFiniteScope(const CFiniteScope&) = delete;
        CFiniteScope& operator=(const CFiniteScope&) = delete;

    private:
        CArchive& m_ar;
        const char* m_outerRecord;
    };
    // Where the values being read or written lie, as the user knows the place ("Pass 2",
    // "Cross-section 3"): places nest and messages name them from the outermost, e.g.
    // "value 1 of CWalzposition in the calibration plan (Pass 2, Cross-section 3: Length) is NaN".
    // A place opened for a list is numbered by the list's elements (CObArray), its number
    // counting from `first`; any place can be numbered by its opener.
    class CPlaceScope {
    public:
        // `label` outlives the scope.
        CPlaceScope(CArchive& ar, const char* label, bool numberedByList = false, std::int64_t first = 0);
        ~CPlaceScope();
        CPlaceScope(const CPlaceScope&) = delete;
        CPlaceScope& operator=(const CPlaceScope&) = delete;
        void SetNumber(std::int64_t number);

    private:
        CArchive& m_ar;
    };
    // The list element being read or written: numbers the innermost place when it was opened
    // for a list.
    void SetListElement(std::uint64_t index);
    // Names the numbers of the object being read or written, in their order (the numbers a
    // finite scope counts); texts outlive the object's record. Messages name the field.
    void NameValues(const char* const* names, std::size_t count)
    {
        m_valueNames = names;
        m_valueNameCount = count;
    }
    // Reads past n stored doubles without looking at them (reserved slots), in any scope.
    void SkipDoubles(int n);
    // Writes n zero doubles into reserved slots, not counted among the object's numbers (the
    // reader skips them).
    void WriteSkippedDoubles(int n);
    // For doubles moved as raw blocks: in a finite-numbers scope, notFinite unless all n
    // values are finite (they count as n values of the object).
    void CheckFinite(const double* values, std::size_t n) const;

    // Deepest nesting of objects that loading accepts (guards the stack against crafted data).
    static constexpr int kMaxObjectDepth = 256;
    // Size of the buffer between a file and the archive.
    static constexpr std::size_t kFileBufferSize = 64 * 1024;

private:
    enum class EntryKind : std::uint8_t { null, cls, object, owned, dead };
    struct LoadEntry {
        EntryKind kind;
        std::uint16_t schema; // stored schema of a class entry
        const void* ptr;
    };

    template <class T>
    CArchive& Put(T v)
    {
        if constexpr (std::is_floating_point_v<T>)
            if (m_finiteDepth > 0)
                CountFinite(static_cast<double>(v));
        if constexpr (std::endian::native == std::endian::big)
            v = Swap(v);
        if (m_mode == store && !m_closed && m_out.size() - m_outLength >= sizeof(T)) {
            std::memcpy(m_out.data() + m_outLength, &v, sizeof(T));
            m_outLength += sizeof(T);
        } else {
            Write(&v, sizeof(T));
        }
        return *this;
    }
    template <class T>
    CArchive& Get(T& v)
    {
        if (m_mode != load)
            ThrowWrongMode();
        if (static_cast<std::size_t>(m_end - m_cur) >= sizeof(T)) {
            std::memcpy(&v, m_cur, sizeof(T));
            m_cur += sizeof(T);
        } else {
            ReadExact(&v, sizeof(T));
        }
        if constexpr (std::endian::native == std::endian::big)
            v = Swap(v);
        if constexpr (std::is_floating_point_v<T>)
            if (m_finiteDepth > 0)
                CountFinite(static_cast<double>(v));
        return *this;
    }
    template <class T>
    static T Swap(T v)
    {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(b[i], b[sizeof(T) - 1 - i]);
        std::memcpy(&v, b, sizeof(T));
        return v;
    }

    // In a finite-numbers scope: counts the value among its object's numbers and refuses it
    // when it is not finite.
    void CountFinite(double v) const
    {
        ++m_objectNumbers;
        if (!std::isfinite(v))
            ThrowNotFinite(v, m_objectNumbers);
    }
    [[noreturn]] void ThrowNotFinite(double v, std::uint64_t place) const;
    [[noreturn]] void ThrowWrongMode() const;
    [[noreturn]] void Throw(CArchiveException::Cause cause) const;
    void CheckOpen() const;
    // Makes at least n bytes readable in the window; false at the end of the data.
    bool Fill(std::size_t n);
    void FlushToFile();

    // Object tags.
    void WriteTag(std::uint32_t index, bool isClass);
    void WriteClass(const CRuntimeClass* cls);
    CObject* ReadObjectImpl(const CRuntimeClass* expected, bool owned);
    std::uint32_t NewLoadIndex();

    Mode m_mode;
    bool m_closed = false;
    std::uint16_t m_documentVersion = CURRENT_DOCUMENT_VERSION;
    std::string m_fileName;

    // Storing: the first m_outLength bytes of m_out are the whole output in memory, or the
    // unflushed part of a file; the rest is room to write into.
    mutable std::vector<std::uint8_t> m_out;
    std::size_t m_outLength = 0;
    std::unique_ptr<platform::CSafeFile> m_file; // storing to a file
    int m_fd = -1;                                // its descriptor while open

    // Loading: [m_begin, m_end) is the readable window, m_cur the read position;
    // m_sourceLeft the bytes of the file not yet in the window.
    const std::uint8_t* m_begin = nullptr;
    const std::uint8_t* m_cur = nullptr;
    const std::uint8_t* m_end = nullptr;
    std::uint64_t m_sourceLeft = 0;
    std::FILE* m_in = nullptr;
    std::vector<std::uint8_t> m_window;

    // Object maps: store side keyed by object or class address, load side by index.
    std::unordered_map<const void*, std::uint32_t> m_storeMap;
    std::vector<LoadEntry> m_loadArray;
    std::uint32_t m_nextIndex = 1;
    std::uint32_t m_objectSchema = 0xFFFFFFFFu;
    int m_depth = 0;
    int m_finiteDepth = 0; // open CFiniteScopes
    const char* m_finiteRecord = nullptr;        // what the innermost naming scope calls its data
    const CRuntimeClass* m_objectClass = nullptr; // of the object being written or read
    const char* const* m_valueNames = nullptr;    // its numbers' field names, when it gave them
    std::size_t m_valueNameCount = 0;
    struct SPlace {
        const char* label;
        std::int64_t number; // -1: none
        bool numberedByList;
        std::int64_t first;
    };
    std::vector<SPlace> m_places;
    mutable std::uint64_t m_objectNumbers = 0;    // its numbers met so far in a finite scope
};

// Objects by pointer, as the framework writes them: `ar << pGeo; ar >> pGroup;`.
template <class T>
    requires std::is_base_of_v<CObject, T>
CArchive& operator<<(CArchive& ar, const T* obj)
{
    ar.WriteObject(obj);
    return ar;
}
template <class T>
    requires std::is_base_of_v<CObject, T>
CArchive& operator>>(CArchive& ar, T*& obj)
{
    obj = ar.ReadObjectAs<T>();
    return ar;
}
