/*
 * Adds an OpenDML index to a finished single-RIFF AVI file, in place. It walks the chunk tree,
 * reads the old idx1 index into memory and groups its entries by stream. One chunk index per
 * stream is written where idx1 began, idx1 follows them again, and the enclosing sizes are
 * corrected. Placeholder chunks in the header then become the super indexes that point to the new
 * chunks. Media data does not move, so the offsets in idx1 stay valid.
 */
#include "platform/avi_writer_odml.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace platform {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    Put32(out, std::uint32_t(v));
    Put32(out, std::uint32_t(v >> 32));
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

bool ReadAt(std::FILE* f, std::uint64_t at, void* to, std::size_t bytes) {
    return std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(to, 1, bytes, f) == bytes;
}
bool WriteAt(std::FILE* f, std::uint64_t at, const void* from, std::size_t bytes) {
    return std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fwrite(from, 1, bytes, f) == bytes;
}
bool WriteLe32At(std::FILE* f, std::uint64_t at, std::uint32_t v) {
    std::vector<std::uint8_t> b;
    Put32(b, v);
    return WriteAt(f, at, b.data(), b.size());
}

struct Chunk {
    char tag[5] = {};
    char list[5] = {};  // form type of RIFF and LIST chunks
    // File position of the chunk's tag; the data starts 8 bytes later.
    std::uint64_t at = 0;
    // Data bytes as stored in the file, without the 8-byte header and the pad byte.
    std::uint32_t size = 0;
};

// The chunks directly inside [begin, end).
std::vector<Chunk> Children(std::FILE* f, std::uint64_t begin, std::uint64_t end) {
    std::vector<Chunk> out;
    for (std::uint64_t at = begin; at + 8 <= end;) {
        // Twelve bytes take in the tag, the size and, for RIFF and LIST, the form type. A failed
        // read ends the walk with the chunks found so far.
        std::uint8_t head[12] = {};
        if (!ReadAt(f, at, head, 12)) break;
        Chunk c;
        std::memcpy(c.tag, head, 4);
        c.at = at;
        c.size = Le32(head + 4);
        if (!std::strcmp(c.tag, "RIFF") || !std::strcmp(c.tag, "LIST"))
            std::memcpy(c.list, head + 8, 4);
        out.push_back(c);
        // Chunks start at even positions, so odd data has a pad byte: size 5 advances by 8 + 5 + 1
        // = 14. Even an empty chunk advances by 8, so the loop ends.
        at += 8 + std::uint64_t(c.size) + (c.size & 1);
    }
    return out;
}

// Without a form type this matches plain chunks; a LIST is found by giving its form. The result
// points into the vector and is valid as long as that is left alone.
const Chunk* Find(const std::vector<Chunk>& chunks, const char* tag, const char* list = "") {
    for (const Chunk& c : chunks)
        if (!std::strcmp(c.tag, tag) && !std::strcmp(c.list, list)) return &c;
    return nullptr;
}

struct IndexEntry {
    std::uint32_t dataAt;  // absolute position of the chunk's data
    std::uint32_t size;
    bool key;
};

struct StreamIndex {
    char chunkId[4];
    std::vector<IndexEntry> entries;
    std::uint64_t totalBytes = 0;
};

// "ix##" chunk index of one stream, offsets from base 0.
std::vector<std::uint8_t> ChunkIndex(int stream, const StreamIndex& index) {
    std::vector<std::uint8_t> out;
    const char tag[4] = {'i', 'x', char('0' + stream / 10 % 10), char('0' + stream % 10)};
    PutTag(out, tag);
    // The fixed part after tag and size is 24 bytes and each entry takes 8, so ten entries give a
    // size of 104 and a chunk of 112 bytes. The size is even, so no pad byte is needed.
    Put32(out, 24 + 8 * std::uint32_t(index.entries.size()));
    Put16(out, 2);     // longs per entry
    out.push_back(0);  // sub type
    out.push_back(1);  // index of chunks
    Put32(out, std::uint32_t(index.entries.size()));
    out.insert(out.end(), index.chunkId, index.chunkId + 4);
    // A zero base makes the 32-bit entry offsets absolute file positions.
    Put64(out, 0);  // base offset
    Put32(out, 0);
    for (const IndexEntry& e : index.entries) {
        Put32(out, e.dataAt);
        // The top bit of the size marks a chunk that is not a key frame.
        Put32(out, e.size | (e.key ? 0u : 0x80000000u));
    }
    return out;
}

// The body of an "indx" super index with one entry, padded to the placeholder's size.
std::vector<std::uint8_t> SuperIndex(const StreamIndex& index, std::uint64_t ixAt,
                                     std::uint32_t ixBytes, std::uint32_t duration,
                                     std::uint32_t room) {
    std::vector<std::uint8_t> out;
    Put16(out, 4);  // longs per entry
    out.push_back(0);
    out.push_back(0);  // index of indexes
    Put32(out, 1);
    out.insert(out.end(), index.chunkId, index.chunkId + 4);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, ixAt);
    Put32(out, ixBytes);
    Put32(out, duration);
    // The fields above fill 40 bytes. A smaller room is left unmatched, and the caller's size
    // comparison then skips the write.
    if (out.size() < room) out.resize(room, 0);
    return out;
}

}  // namespace

bool AddOpenDmlIndex(const std::string& pathUtf8) {
    File f(std::fopen(pathUtf8.c_str(), "r+b"));
    if (!f) return false;
    std::fseek(f.get(), 0, SEEK_END);
    long fileEnd = std::ftell(f.get());
    if (fileEnd < 12) return false;
    auto top = Children(f.get(), 0, std::uint64_t(fileEnd));
    const Chunk* riff = Find(top, "RIFF", "AVI ");
    if (!riff || top.size() != 1) return true;  // several RIFFs: the muxer wrote OpenDML itself
    // A list's children start after tag, size and form type (12 bytes), while its size counts from
    // byte 8.
    auto body = Children(f.get(), riff->at + 12, riff->at + 8 + riff->size);
    const Chunk* hdrl = Find(body, "LIST", "hdrl");
    const Chunk* movi = Find(body, "LIST", "movi");
    const Chunk* idx1 = Find(body, "idx1");
    if (!hdrl || !movi) return false;
    if (!idx1) return true;  // no chunk to index
    if (idx1->at < movi->at) return false;
    auto header = Children(f.get(), hdrl->at + 12, hdrl->at + 8 + hdrl->size);
    if (Find(header, "indx")) return true;

    // The chunk list of idx1: offsets count from the "movi" form type.
    std::vector<std::uint8_t> idx(idx1->size);
    if (!ReadAt(f.get(), idx1->at + 8, idx.data(), idx.size())) return false;
    std::map<int, StreamIndex> streams;
    // Points at the "movi" form type. For a list at 2000 this is 2008, so an idx1 offset of 4
    // means a chunk at 2012 with its data at 2020.
    const std::uint64_t moviData = movi->at + 8;
    for (std::size_t at = 0; at + 16 <= idx.size(); at += 16) {
        const std::uint8_t* e = idx.data() + at;
        // Entries whose id does not start with two digits belong to no stream.
        if (e[0] < '0' || e[0] > '9' || e[1] < '0' || e[1] > '9') continue;
        int stream = (e[0] - '0') * 10 + (e[1] - '0');
        StreamIndex& s = streams[stream];
        std::memcpy(s.chunkId, e, 4);
        std::uint64_t dataAt = moviData + Le32(e + 8) + 8;
        // Index entries hold 32-bit positions, so data beyond that cannot be described.
        if (dataAt > 0xFFFFFFFFu) return false;
        s.entries.push_back({std::uint32_t(dataAt), Le32(e + 12), (Le32(e + 4) & 0x10) != 0});
        s.totalBytes += Le32(e + 12);
    }

    // The chunk indexes go at the end of the movi list, in front of idx1.
    std::uint64_t at = idx1->at;
    std::map<int, std::pair<std::uint64_t, std::uint32_t>> placed;
    for (auto& [stream, index] : streams) {
        auto ix = ChunkIndex(stream, index);
        if (!WriteAt(f.get(), at, ix.data(), ix.size())) return false;
        // Position and full size, header included, are kept for the super index written further
        // down.
        placed[stream] = {at, std::uint32_t(ix.size())};
        at += ix.size();
    }
    std::vector<std::uint8_t> idx1Chunk;
    PutTag(idx1Chunk, "idx1");
    Put32(idx1Chunk, idx1->size);
    idx1Chunk.insert(idx1Chunk.end(), idx.begin(), idx.end());
    std::uint64_t moviEnd = at;
    if (!WriteAt(f.get(), at, idx1Chunk.data(), idx1Chunk.size())) return false;
    at += idx1Chunk.size();
    if (at - 8 > 0xFFFFFFFFu) return false;
    // The movi list now also covers the new chunks: a list at 2000 that ends at 10112 gets size
    // 10112 - 2000 - 8 = 8104. The RIFF size at byte 4 counts everything after its own 8-byte
    // header.
    if (!WriteLe32At(f.get(), movi->at + 4, std::uint32_t(moviEnd - movi->at - 8)) ||
        !WriteLe32At(f.get(), 4, std::uint32_t(at - 8)))
        return false;

    // Each stream list's placeholder becomes its super index; the odml placeholder its list.
    int streamNo = 0;
    std::uint32_t videoFrames = 0;
    for (const Chunk& strl : header) {
        // Other header chunks are passed over without counting, so that streamNo matches the two
        // digits in the chunk ids.
        if (std::strcmp(strl.list, "strl")) continue;
        auto parts = Children(f.get(), strl.at + 12, strl.at + 8 + strl.size);
        const Chunk* junk = Find(parts, "JUNK");
        auto index = streams.find(streamNo);
        if (junk && index != streams.end()) {
            const StreamIndex& s = index->second;
            // Duration in frames for video, in samples (blocks) for audio.
            std::uint32_t duration = std::uint32_t(s.entries.size());
            const Chunk* strf = Find(parts, "strf");
            std::uint8_t blockAlign[2] = {};
            // The third character of the id tells the kinds apart: "00dc" is video, "01wb" is
            // audio.
            if (s.chunkId[2] == 'd') {
                videoFrames = duration;
            } else if (strf && strf->size >= 14 && ReadAt(f.get(), strf->at + 20, blockAlign, 2) &&
                       (blockAlign[0] | blockAlign[1])) {
                duration = std::uint32_t(s.totalBytes / (blockAlign[0] | blockAlign[1] << 8));
            }
            auto indx = SuperIndex(s, placed[streamNo].first, placed[streamNo].second, duration,
                                   junk->size);
            // The index must fill the placeholder exactly, because the chunk's size field is kept
            // and what follows must not move.
            if (indx.size() == junk->size &&
                (!WriteAt(f.get(), junk->at, "indx", 4) ||
                 !WriteAt(f.get(), junk->at + 8, indx.data(), indx.size())))
                return false;
        }
        // Streams without index entries or a placeholder count too; otherwise later streams would
        // get the wrong index.
        ++streamNo;
    }
    for (const Chunk& c : header) {
        char form[8] = {};
        if (std::strcmp(c.tag, "JUNK") || c.size < 12 || !ReadAt(f.get(), c.at + 8, form, 8) ||
            std::memcmp(form, "odmldmlh", 8))
            continue;
        // Retagging turns the placeholder into a LIST whose form type, "odml", is already in
        // place. The frame count goes to byte 20, behind the tag and size of the inner "dmlh"
        // chunk.
        if (!WriteAt(f.get(), c.at, "LIST", 4) || !WriteLe32At(f.get(), c.at + 20, videoFrames))
            return false;
    }
    // Flushing here brings out errors of buffered writes, since FileCloser drops the result of
    // fclose.
    return std::fflush(f.get()) == 0;
}

}  // namespace platform
