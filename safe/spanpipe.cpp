#include "safe/spanpipe.h"

#include <stdlib.h>

#include <atomic>

#include "safe/fileio.h"
#include "safe/securezero.h"
#include "safe/worker.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

// Spans in flight: enough that the decrypting thread never waits for the
// file, about as many bytes as a core's own cache holds.
const unsigned Slots = 4;
// How long a handoff spins before it sleeps (some tens of microseconds):
// about as long as a span takes, and waking a sleeping thread costs more
// than that; a wait no longer gives way to the other thread on a busy core.
const int SpinsBeforeSleep = 2000;

// A count raised by one thread and waited on by the other, cheaply: the
// waiter spins a while, and only a waiter that fell asleep costs the raiser
// a call to the system.
struct Handoff {
    std::atomic<int> count{0};  // below zero: a waiter is asleep
    WorkerSignal* sleeper = nullptr;
};

void Raise(Handoff* h) {
    if (h->count.fetch_add(1, std::memory_order_release) < 0) RaiseWorkerSignal(h->sleeper);
}

void Await(Handoff* h) {
    for (int spin = 0; spin < SpinsBeforeSleep; spin++) {
        int count = h->count.load(std::memory_order_relaxed);
        if (count > 0 && h->count.compare_exchange_weak(count, count - 1, std::memory_order_acquire)) return;
#if defined(__SSE2__) || defined(_M_X64)
        _mm_pause();
#endif
    }
    if (h->count.fetch_sub(1, std::memory_order_acquire) > 0) return;
    AwaitWorkerSignal(h->sleeper);
    std::atomic_thread_fence(std::memory_order_acquire);
}

struct Pipe {
    SpanDecrypt decrypt;
    void* decryptContext;
    uint8_t* spans;  // Slots of PipeSpanSize bytes, or one without a thread
    uint64_t spanCount;
    uint64_t bytes;
    std::atomic<bool> failed{false};  // a span could not be read or decrypted
    Handoff read;       // spans read and not yet decrypted
    Handoff decrypted;  // spans decrypted and not yet handed on
};

size_t SpanBytes(const Pipe& pipe, uint64_t index) {
    uint64_t left = pipe.bytes - index * PipeSpanSize;
    return (size_t)(left < PipeSpanSize ? left : PipeSpanSize);
}

uint8_t* SpanAt(const Pipe& pipe, uint64_t index, unsigned slots) {
    return pipe.spans + (size_t)(index % slots) * PipeSpanSize;
}

void DecryptSpan(Pipe* pipe, uint64_t index, unsigned slots) {
    bool last = index + 1 == pipe->spanCount;
    if (!pipe->failed.load(std::memory_order_relaxed) &&
        !pipe->decrypt(pipe->decryptContext, SpanAt(*pipe, index, slots), SpanBytes(*pipe, index), last))
        pipe->failed.store(true, std::memory_order_relaxed);
}

void DecryptSpans(void* context) {
    Pipe* pipe = static_cast<Pipe*>(context);
    for (uint64_t index = 0; index < pipe->spanCount; index++) {
        Await(&pipe->read);
        DecryptSpan(pipe, index, Slots);
        Raise(&pipe->decrypted);
    }
    // The cipher's working copies of key and text stay on this thread's
    // stack otherwise.
    ScrubStack();
}

}  // namespace

bool PipeSpans(SafeFile* f, uint64_t bytes, uint64_t textBytes, SpanDecrypt decrypt, void* decryptContext,
               PlaintextFeed feed, void* feedContext, bool overlap) {
    Pipe pipe;
    pipe.decrypt = decrypt;
    pipe.decryptContext = decryptContext;
    pipe.bytes = bytes;
    pipe.spanCount = (bytes + PipeSpanSize - 1) / PipeSpanSize;
    if (overlap && pipe.spanCount > 1) {
        pipe.read.sleeper = NewWorkerSignal(0);
        pipe.decrypted.sleeper = NewWorkerSignal(0);
    }
    unsigned slots = pipe.read.sleeper != nullptr && pipe.decrypted.sleeper != nullptr ? Slots : 1;
    const size_t room = slots * PipeSpanSize;
    pipe.spans = (uint8_t*)malloc(room);
    JoinableWorker* worker = slots > 1 && pipe.spans != nullptr ? StartJoinableWorker(DecryptSpans, &pipe) : nullptr;
    if (worker == nullptr) slots = 1;

    bool readAll = pipe.spans != nullptr;
    uint64_t readCount = 0;
    for (uint64_t index = 0; readAll && index < pipe.spanCount; index++) {
        // Reads ahead as far as there are free slots, so that the other
        // thread has the next spans at hand.
        while (readAll && readCount < pipe.spanCount && readCount - index < slots) {
            size_t n = SpanBytes(pipe, readCount);
            readAll = TheFileOps.read(f, SpanAt(pipe, readCount, slots), n) == n;
            if (!readAll) break;
            readCount++;
            if (worker != nullptr) Raise(&pipe.read);
        }
        if (!readAll) break;
        if (worker != nullptr) {
            Await(&pipe.decrypted);
        } else {
            DecryptSpan(&pipe, index, slots);
        }
        uint64_t at = index * PipeSpanSize;
        if (feed != nullptr && !pipe.failed.load(std::memory_order_relaxed) && at < textBytes) {
            uint64_t text = textBytes - at;
            size_t n = SpanBytes(pipe, index);
            feed(feedContext, (const char*)SpanAt(pipe, index, slots), (size_t)(text < n ? text : n));
        }
    }
    if (worker != nullptr) {
        // A span that could not be read: the other thread is handed the
        // rest as empty, so that it ends.
        if (readCount < pipe.spanCount) pipe.failed.store(true, std::memory_order_relaxed);
        for (; readCount < pipe.spanCount; readCount++) Raise(&pipe.read);
        JoinWorker(worker);
    }
    FreeWorkerSignal(pipe.read.sleeper);
    FreeWorkerSignal(pipe.decrypted.sleeper);
    WipeAndFree(pipe.spans, room);
    return readAll && !pipe.failed.load();
}
