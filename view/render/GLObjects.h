#pragma once
// GL buffers, vertex arrays and framebuffers owned by ordinary objects that may die on any thread.
//
// A GL name may only be deleted where the shared context is current (the UI thread, while it
// draws), but the geometry that owns draw buffers is rebuilt and freed on worker threads. So each
// handle is created with a record {deleter, name, context generation, requested flag} in one
// process-wide queue; destroying the handle only sets the flag, and the drain at the beginning of
// each frame deletes the flagged names in list order.
//
// Context generations: the draw buffers hang on geometry and can outlive every view, and with it
// the context that made their names. Each record carries the generation of the context that was
// current when it was made; a drain frees a record of an older generation without a GL call,
// since its name died with its context and may now belong to an object of the new one.
//
// Guarantees: a GL name is never deleted while its handle lives; it is deleted by the first drain
// after the handle is gone. The queue lock is a leaf lock held only around list work and the
// drain. Creation needs the current context (UI thread); destruction works on any thread.
// Cost: creation and destruction are O(1); a drain is linear in the queue's length.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

class CGLDeletionQueue {
public:
    using Deleter = void (*)(std::uint32_t name);

    struct SRecord {
        Deleter deleter;
        std::uint32_t name;
        std::uint64_t generation;
        std::atomic<bool> requested{false};

        SRecord(Deleter d, std::uint32_t n, std::uint64_t g) : deleter(d), name(n), generation(g) {}
    };

    // Appends a record with the flag clear; the pointer stays valid until a drain removes it.
    SRecord* Add(Deleter deleter, std::uint32_t name, std::uint64_t generation);
    // Any thread: marks the record for the next drain.
    static void Request(SRecord* record) noexcept { record->requested.store(true, std::memory_order_release); }
    // Removes every flagged record in list order; calls its deleter only when the record is of
    // `generation`. Returns the number of deleter calls.
    std::size_t Drain(std::uint64_t generation);
    std::size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::list<SRecord> m_records;
};

// The process-wide queue and the generation of the current shared context (it grows each time
// a context is deleted).
CGLDeletionQueue& GLDeletionQueue();
std::uint64_t GLContextGeneration();
void AdvanceGLContextGeneration();
// Deletes the names of released handles (UI thread, context current). Returns how many.
std::size_t ProcessDeferredGLDeletes();

// The base of every handle: owns one GL name through its queue record.
class CGLDeletable {
public:
    CGLDeletable(const CGLDeletable&) = delete;
    CGLDeletable& operator=(const CGLDeletable&) = delete;
    // Marks the record; deletes nothing.
    virtual ~CGLDeletable();

    std::uint32_t GetName() const { return m_name; }

protected:
    CGLDeletable(CGLDeletionQueue& queue, CGLDeletionQueue::Deleter deleter, std::uint32_t name,
                 std::uint64_t generation);

private:
    CGLDeletionQueue::SRecord* m_record;
    std::uint32_t m_name;
};

class CGLBuffer final : public CGLDeletable {
public:
    static std::unique_ptr<CGLBuffer> Create();

private:
    explicit CGLBuffer(std::uint32_t name);
};

class CGLVertexArray final : public CGLDeletable {
public:
    static std::unique_ptr<CGLVertexArray> Create();

private:
    explicit CGLVertexArray(std::uint32_t name);
};

class CGLFramebuffer final : public CGLDeletable {
public:
    static std::unique_ptr<CGLFramebuffer> Create();

    // How the renderer last bound it: GL_FRAMEBUFFER or GL_READ_FRAMEBUFFER.
    std::uint32_t GetBinding() const { return m_binding; }
    void SetBinding(std::uint32_t binding) { m_binding = binding; }

private:
    explicit CGLFramebuffer(std::uint32_t name);
    std::uint32_t m_binding = 0;
};
