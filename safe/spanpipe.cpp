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

// Spans in flight: enough that either thread seldom waits for the other,
// about as many bytes as a core's own cache holds.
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
    SafeFile* file;
    std::atomic<bool> failed{false};  // a span could not be read or decrypted
    Handoff free;       // slots handed on and free for the next span
    Handoff decrypted;  // spans read and decrypted and not yet handed on
};

size_t SpanBytes(const Pipe& pipe, uint64_t index) {
    uint64_t left = pipe.bytes - index * PipeSpanSize;
    return (size_t)(left < PipeSpanSize ? left : PipeSpanSize);
}

uint8_t* SpanAt(const Pipe& pipe, uint64_t index, unsigned slots) {
    return pipe.spans + (size_t)(index % slots) * PipeSpanSize;
}

// Reads span index from the file into its slot and decrypts it there; after
// a failure the spans are passed over.
void ReadAndDecryptSpan(Pipe* pipe, uint64_t index, unsigned slots) {
    if (pipe->failed.load(std::memory_order_relaxed)) return;
    bool last = index + 1 == pipe->spanCount;
    uint8_t* span = SpanAt(*pipe, index, slots);
    size_t n = SpanBytes(*pipe, index);
    if (TheFileOps.read(pipe->file, span, n) != n || !pipe->decrypt(pipe->decryptContext, span, n, last))
        pipe->failed.store(true, std::memory_order_relaxed);
}

void DecryptSpans(void* context) {
    Pipe* pipe = static_cast<Pipe*>(context);
    for (uint64_t index = 0; index < pipe->spanCount; index++) {
        Await(&pipe->free);
        ReadAndDecryptSpan(pipe, index, Slots);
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
    pipe.file = f;
    pipe.bytes = bytes;
    pipe.spanCount = (bytes + PipeSpanSize - 1) / PipeSpanSize;
    if (overlap && pipe.spanCount > 1) {
        pipe.free.sleeper = NewWorkerSignal(0);
        pipe.decrypted.sleeper = NewWorkerSignal(0);
    }
    unsigned slots = pipe.free.sleeper != nullptr && pipe.decrypted.sleeper != nullptr ? Slots : 1;
    const size_t room = slots * PipeSpanSize;
    pipe.spans = (uint8_t*)malloc(room);
    if (pipe.spans == nullptr) pipe.failed.store(true);
    // The other thread reads and decrypts as far ahead as there are free
    // slots, so that this one only hands the text on.
    pipe.free.count.store((int)slots);
    JoinableWorker* worker = slots > 1 && pipe.spans != nullptr ? StartJoinableWorker(DecryptSpans, &pipe) : nullptr;
    if (worker == nullptr) slots = 1;

    for (uint64_t index = 0; pipe.spans != nullptr && index < pipe.spanCount; index++) {
        if (worker != nullptr) {
            Await(&pipe.decrypted);
        } else {
            ReadAndDecryptSpan(&pipe, index, slots);
        }
        uint64_t at = index * PipeSpanSize;
        if (feed != nullptr && !pipe.failed.load(std::memory_order_relaxed) && at < textBytes) {
            uint64_t text = textBytes - at;
            size_t n = SpanBytes(pipe, index);
            feed(feedContext, (const char*)SpanAt(pipe, index, slots), (size_t)(text < n ? text : n));
        }
        if (worker != nullptr) Raise(&pipe.free);
    }
    if (worker != nullptr) JoinWorker(worker);
    FreeWorkerSignal(pipe.free.sleeper);
    FreeWorkerSignal(pipe.decrypted.sleeper);
    WipeAndFree(pipe.spans, room);
    return !pipe.failed.load();
}
