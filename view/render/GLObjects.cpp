/*
 * Wraps GL names in handles and deletes the names later, in a batch, on the thread that has the
 * context. A Create call generates a name, and the handle's constructor files a record in the
 * shared queue, stamped with the current context generation. The handle's destructor only flags
 * that record; ProcessDeferredGLDeletes removes the flagged ones and calls GL just for those of
 * the present generation.
 */
#include "view/render/GLObjects.h"

#include <epoxy/gl.h>

CGLDeletionQueue::SRecord* CGLDeletionQueue::Add(Deleter deleter, std::uint32_t name, std::uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    // A list keeps its elements in place, so this pointer survives later additions and the removal
    // of other records.
    return &m_records.emplace_back(deleter, name, generation);
}

// Three flagged records of generations 1, 2 and 2, drained at 2, are all removed and the result is
// 2. The deleters run under the queue's lock, which is not recursive, so a deleter must not call
// back into the queue.
std::size_t CGLDeletionQueue::Drain(std::uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    std::size_t deleted = 0;
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (!it->requested.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        if (it->generation == generation) {
            it->deleter(it->name);
            ++deleted;
        }
        it = m_records.erase(it);
    }
    return deleted;
}

std::size_t CGLDeletionQueue::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_records.size();
}

namespace {
std::atomic<std::uint64_t> g_generation{1};
} // namespace

CGLDeletionQueue& GLDeletionQueue()
{
    static CGLDeletionQueue* queue = new CGLDeletionQueue; // outlives handles freed at exit
    return *queue;
}

std::uint64_t GLContextGeneration()
{
    return g_generation.load(std::memory_order_relaxed);
}

void AdvanceGLContextGeneration()
{
    g_generation.fetch_add(1, std::memory_order_relaxed);
}

std::size_t ProcessDeferredGLDeletes()
{
    return GLDeletionQueue().Drain(GLContextGeneration());
}

CGLDeletable::CGLDeletable(CGLDeletionQueue& queue, CGLDeletionQueue::Deleter deleter, std::uint32_t name,
                           std::uint64_t generation)
    : m_record(queue.Add(deleter, name, generation)), m_name(name)
{
}

CGLDeletable::~CGLDeletable()
{
    // A drain may erase the record as soon as it is flagged, so m_record must not be touched after
    // this.
    CGLDeletionQueue::Request(m_record);
}

namespace {
void DeleteBuffer(std::uint32_t name) { glDeleteBuffers(1, &name); }
void DeleteVertexArray(std::uint32_t name) { glDeleteVertexArrays(1, &name); }
void DeleteFramebuffer(std::uint32_t name) { glDeleteFramebuffers(1, &name); }
} // namespace

CGLBuffer::CGLBuffer(std::uint32_t name) : CGLDeletable(GLDeletionQueue(), &DeleteBuffer, name, GLContextGeneration()) {}
CGLVertexArray::CGLVertexArray(std::uint32_t name)
    : CGLDeletable(GLDeletionQueue(), &DeleteVertexArray, name, GLContextGeneration())
{
}
CGLFramebuffer::CGLFramebuffer(std::uint32_t name)
    : CGLDeletable(GLDeletionQueue(), &DeleteFramebuffer, name, GLContextGeneration())
{
}

// The name is generated first; when the record cannot be made the name is given back at once.
std::unique_ptr<CGLBuffer> CGLBuffer::Create()
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    try {
        return std::unique_ptr<CGLBuffer>(new CGLBuffer(name));
    } catch (...) {
        glDeleteBuffers(1, &name);
        throw;
    }
}

std::unique_ptr<CGLVertexArray> CGLVertexArray::Create()
{
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    try {
        return std::unique_ptr<CGLVertexArray>(new CGLVertexArray(name));
    } catch (...) {
        // A throw means that no record was queued, so no drain would ever free this name.
        glDeleteVertexArrays(1, &name);
        throw;
    }
}

std::unique_ptr<CGLFramebuffer> CGLFramebuffer::Create()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    try {
        return std::unique_ptr<CGLFramebuffer>(new CGLFramebuffer(name));
    } catch (...) {
        glDeleteFramebuffers(1, &name);
        throw;
    }
}
