#pragma once
/* A fixed-capacity circular queue of equal-sized elements that wipes what it
 * hands out or clears. A full queue keeps the newest `capacity` elements. Not
 * locked: its owner guards it. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zorm_queue {
    uint32_t element_size;
    uint32_t slots;        /* capacity + 1 */
    uint32_t head;
    uint32_t tail;
    uint64_t storage_size; /* slots × element_size */
    uint8_t* storage;
} zorm_queue;

/* Null when capacity + 1 does not fit in 32 bits (an "overflow" line is
 * printed) or when the record or its storage cannot be allocated. */
zorm_queue* zorm_queue_create(uint32_t capacity, uint32_t element_size);
uint32_t zorm_queue_count(const zorm_queue* queue);
int zorm_queue_push(zorm_queue* queue, const void* element);
int zorm_queue_pop(zorm_queue* queue, void* out);
int zorm_queue_peek(const zorm_queue* queue, void* out);
/* Hands out every element, oldest first, in a new buffer the caller frees,
 * and empties the queue; -1 when the copy cannot be made (queue unchanged). */
int zorm_queue_drain(zorm_queue* queue, uint8_t** out, uint32_t* out_length);
void zorm_queue_clear(zorm_queue* queue);
void zorm_queue_free(zorm_queue* queue);

#ifdef __cplusplus
}
#endif
