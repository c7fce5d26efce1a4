// The bump arena behind expat's memory calls during one parse.

#include "svg/xml/expat_arena.hpp"

#include <cstdint>
#include <cstring>
#include <new>

namespace tarnel {

namespace {

// The memory callbacks carry no context, so they reach the installed arena through this per-thread
// pointer; constructors chain through previous.
thread_local ExpatArena* current = nullptr;

// Slot value marking a block carved from a chunk.
constexpr std::size_t IN_CHUNK = SIZE_MAX;

// Every block starts with this header; it keeps the payload 16-byte aligned.
struct alignas(16) Header {
    std::size_t size;
    std::size_t slot;  // index in ExpatArena::blocks, or IN_CHUNK
};

Header* header_of(void* p) {
    return reinterpret_cast<Header*>(static_cast<unsigned char*>(p) - sizeof(Header));
}

void* own_block(ExpatArena& arena, std::size_t size) {
    // Keeps sizeof(Header) + size from overflowing.
    if (size > SIZE_MAX / 2) return nullptr;
    auto* raw = new (std::nothrow) unsigned char[sizeof(Header) + size];
    if (raw == nullptr) return nullptr;
    try {
        arena.blocks.emplace_back(raw);
    } catch (const std::bad_alloc&) {
        delete[] raw;
        return nullptr;
    }
    // The header sits at the start and the caller gets the bytes after it; the slot is the index
    // just pushed, so free can release it.
    return new (raw) Header{size, arena.blocks.size() - 1} + 1;
}

void* arena_malloc(std::size_t size) {
    ExpatArena& arena = *current;
    // Rounded to 16: a request of 20 needs 32 plus the 16-byte header, 48.
    const std::size_t need = sizeof(Header) + ((size + 15) & ~std::size_t{15});
    if (size >= ExpatArena::LARGE || arena.chunked + need > ExpatArena::CHUNK_LIMIT) {
        return own_block(arena, size);
    }
    // The rest of the current chunk is abandoned; the new chunk lives in blocks.
    if (arena.used + need > arena.chunk_size) {
        void* chunk = own_block(arena, ExpatArena::CHUNK);
        if (chunk == nullptr) return nullptr;
        arena.chunk = static_cast<unsigned char*>(chunk);
        arena.chunk_size = ExpatArena::CHUNK;
        arena.used = 0;
    }
    void* p = new (arena.chunk + arena.used) Header{size, IN_CHUNK} + 1;
    arena.used += need;
    arena.chunked += need;
    return p;
}

// Small blocks stay until the arena ends; blocks of their own go at once.
void arena_free(void* p) {
    if (p == nullptr) return;
    const Header* header = header_of(p);
    // Chunk-carved blocks stay until the arena is destroyed.
    if (header->slot != IN_CHUNK) current->blocks[header->slot].reset();
}

void* arena_realloc(void* p, std::size_t size) {
    if (p == nullptr) return arena_malloc(size);
    const Header* header = header_of(p);
    // Shrinking returns the same block with its recorded size unchanged.
    if (size <= header->size) return p;
    void* grown = arena_malloc(size);
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, p, header->size);
    arena_free(p);
    return grown;
}

const XML_Memory_Handling_Suite SUITE{arena_malloc, arena_realloc, arena_free};

}  // namespace

ExpatArena::ExpatArena() : previous(current) {
    current = this;
}

ExpatArena::~ExpatArena() {
    current = previous;
}

const XML_Memory_Handling_Suite& expat_arena_suite() {
    return SUITE;
}

}  // namespace tarnel
