#pragma once
// Where the tokenizer's bytes come from: a file read in blocks, or bytes already in memory
// (tests, the fuzzer). Bytes are handed over raw, never translated.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class CSTEPByteSource {
public:
    virtual ~CSTEPByteSource() = default;
    // Up to size bytes into buffer; 0 at the end of the data.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
    // The length as known when reading starts (progress only).
    virtual std::uint64_t Length() const = 0;
    // The name without folders, for the tokenizer's messages and the progress text.
    virtual const std::string& Name() const = 0;
};

// The text after the last '/' (the whole text when there is none).
std::string FileNameOfPath(std::string_view path);

// A file opened for reading in binary mode; IsOpen tells whether that worked.
class CSTEPFileSource final : public CSTEPByteSource {
public:
    explicit CSTEPFileSource(const std::string& path);
    ~CSTEPFileSource() override;
    CSTEPFileSource(const CSTEPFileSource&) = delete;
    CSTEPFileSource& operator=(const CSTEPFileSource&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    std::uint64_t Length() const override { return m_length; }
    const std::string& Name() const override { return m_name; }

private:
    std::FILE* m_file = nullptr;
    std::uint64_t m_length = 0;
    std::string m_name;
};

// Bytes owned by the caller, which keeps them alive while the tokenizer reads.
class CSTEPMemorySource final : public CSTEPByteSource {
public:
    CSTEPMemorySource(std::string_view bytes, std::string name) : m_bytes(bytes), m_name(std::move(name)) {}

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    std::uint64_t Length() const override { return m_bytes.size(); }
    const std::string& Name() const override { return m_name; }

private:
    std::string_view m_bytes;
    std::size_t m_offset = 0;
    std::string m_name;
};
