/*
 * Keeps elements in a ring of capacity + 1 slots, where `head` is the oldest element and `tail`
 * the next slot to write. One slot stays unused, so head equal to tail can only mean empty. Push
 * overwrites the oldest element when the ring is full, pop and drain wipe what they remove, and
 * peek leaves the queue as it was.
 */
#include "CorvaneKeyStore_libs/ZormQueue.h"

#include "CorvaneKeyStore_libs/ZormLogLine.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Widened to 64 bits first, since index times element size can exceed 32 bits.
uint8_t* slot(const zorm_queue* q, uint32_t index) {
    return q->storage + static_cast<uint64_t>(index) * q->element_size;
}

// Elements of size 0 need no storage; every other queue has its storage.
bool usable(const zorm_queue* q) {
    return q && q->slots > 0 && (q->storage || q->element_size == 0);
}

}  // namespace

extern "C" {

zorm_queue* zorm_queue_create(uint32_t capacity, uint32_t element_size) {
    // Capacity + 1 would wrap to 0 slots, and every index step divides by the slot count.
    if (capacity == std::numeric_limits<uint32_t>::max()) {
        zorm::printLine("circular_queue_init", 385, "overflow");
        return nullptr;
    }
    auto* q = static_cast<zorm_queue*>(std::calloc(1, sizeof(zorm_queue)));
    if (!q) return nullptr;
    q->element_size = element_size;
    q->slots = capacity + 1;
    q->storage_size = static_cast<uint64_t>(q->slots) * element_size;
    q->storage = q->storage_size ? static_cast<uint8_t*>(std::calloc(q->storage_size, 1)) : nullptr;
    if (q->storage_size && !q->storage) {
        // A queue without storage is of no use to anyone: not handed out.
        zorm::wipeAndFree(q, sizeof(zorm_queue));
        return nullptr;
    }
    return q;
}

uint32_t zorm_queue_count(const zorm_queue* queue) {
    if (!queue || queue->slots == 0) return 0;
    const uint64_t slots = queue->slots;
    // Adding the slot count first keeps the difference from going below zero: with 4 slots, head 3
    // and tail 1, (1 + 4 - 3) % 4 is 2.
    return static_cast<uint32_t>((queue->tail + slots - queue->head) % slots);
}

int zorm_queue_push(zorm_queue* queue, const void* element) {
    if (!usable(queue) || (!element && queue->element_size)) return -1;
    if (queue->element_size) std::memcpy(slot(queue, queue->tail), element, queue->element_size);
    queue->tail = static_cast<uint32_t>((static_cast<uint64_t>(queue->tail) + 1) % queue->slots);
    // Tail catching head means the ring was full, so the oldest element is dropped. With 4 slots,
    // head 0 and tail 3, a push moves tail to 0 and head to 1.
    if (queue->tail == queue->head)
        queue->head = static_cast<uint32_t>((static_cast<uint64_t>(queue->head) + 1) % queue->slots);
    return 0;
}

// A null `out` discards the oldest element; it is wiped either way.
int zorm_queue_pop(zorm_queue* queue, void* out) {
    if (!usable(queue) || queue->head == queue->tail) return -1;
    uint8_t* s = slot(queue, queue->head);
    if (out && queue->element_size) std::memcpy(out, s, queue->element_size);
    zorm::wipe(s, queue->element_size);
    queue->head = static_cast<uint32_t>((static_cast<uint64_t>(queue->head) + 1) % queue->slots);
    return 0;
}

int zorm_queue_peek(const zorm_queue* queue, void* out) {
    if (!usable(queue) || !out || queue->head == queue->tail) return -1;
    if (queue->element_size) std::memcpy(out, slot(queue, queue->head), queue->element_size);
    return 0;
}

int zorm_queue_drain(zorm_queue* queue, uint8_t** out, uint32_t* out_length) {
    if (!usable(queue) || !out || !out_length) return -1;
    const uint32_t count = zorm_queue_count(queue);
    // An empty queue is a success that leaves both outputs untouched, so the caller must set them
    // beforehand.
    if (count == 0) return 0;
    const uint64_t size = static_cast<uint64_t>(count) * queue->element_size;
    // The size is handed out as 32 bits; a larger copy cannot be described.
    if (size > std::numeric_limits<uint32_t>::max()) return -1;
    // Elements of size 0 still get a one-byte buffer, so a non-empty drain hands out a real
    // pointer.
    auto* copy = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!copy) return -1;
    if (size == 0) {
        // Nothing to copy.
    } else if (queue->tail > queue->head) {
        std::memcpy(copy, slot(queue, queue->head), size);
    } else {
        // The run wraps. With 4 slots of 8 bytes, head 3 and tail 1, 8 bytes come from the end and
        // 8 from the start.
        const uint64_t first = static_cast<uint64_t>(queue->slots - queue->head) * queue->element_size;
        std::memcpy(copy, slot(queue, queue->head), first);
        std::memcpy(copy + first, queue->storage, size - first);
    }
    // Advancing by the count lands head on tail, which empties the queue.
    queue->head = static_cast<uint32_t>((static_cast<uint64_t>(queue->head) + count) % queue->slots);
    zorm::wipe(queue->storage, queue->storage_size);
    *out = copy;
    *out_length = static_cast<uint32_t>(size);
    return 0;
}

void zorm_queue_clear(zorm_queue* queue) {
    if (!queue) return;
    queue->head = 0;
    queue->tail = 0;
    zorm::wipe(queue->storage, queue->storage_size);
}

void zorm_queue_free(zorm_queue* queue) {
    if (!queue) return;
    zorm_queue_clear(queue);
    zorm::wipeAndFree(queue->storage, queue->storage_size);
    zorm::wipeAndFree(queue, sizeof(zorm_queue));
}

}  // extern "C"
