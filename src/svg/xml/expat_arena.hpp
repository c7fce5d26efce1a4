#pragma once
// Memory for expat parsers: creating and freeing a parser costs a score of heap calls and a walk
// over its hash tables, more than reading a small icon. While an ExpatArena is installed on a
// thread, every block expat asks for comes from it, and the arena releases them all at once, so
// a parser made with expat_arena_suite() is dropped with its arena instead of XML_ParserFree.

#include <cstddef>
#include <memory>
#include <vector>

// The entity amplification limits are declared only for builds with DTD support, which every
// expat package has; the reader relies on them.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

namespace tarnel {

// A bump arena for one parse. Small requests come from its chunks; large ones, and all once the
// chunks hold CHUNK_LIMIT bytes, get blocks of their own that free() gives back at once, so what
// the arena holds stays within what expat holds plus CHUNK_LIMIT.
struct ExpatArena {
    // Installs the arena on this thread for its lifetime.
    ExpatArena();
    ~ExpatArena();
    ExpatArena(const ExpatArena&) = delete;
    ExpatArena& operator=(const ExpatArena&) = delete;

    static constexpr std::size_t FIRST_CHUNK = 16 * 1024;
    static constexpr std::size_t CHUNK = 32 * 1024;
    static constexpr std::size_t LARGE = 4 * 1024;
    static constexpr std::size_t CHUNK_LIMIT = 1024 * 1024;

    alignas(16) unsigned char first[FIRST_CHUNK];
    unsigned char* chunk = first;
    std::size_t chunk_size = FIRST_CHUNK;
    std::size_t used = 0;
    std::size_t chunked = 0;
    // Further chunks and the blocks of their own (a freed block leaves an empty slot).
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    ExpatArena* previous;
};

// The memory functions for XML_ParserCreate_MM; they need an installed ExpatArena.
const XML_Memory_Handling_Suite& expat_arena_suite();

}  // namespace tarnel
